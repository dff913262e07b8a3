// The "latest-release" function: the newest published manifest for a
// platform, as the updater reads it.
//
// deps: { pool }
import { failure, guarded, reply } from './common.js';

export function handleLatestRelease(request, deps) {
  return guarded(async () => {
    if (request.method !== 'GET') return failure(405, 'Use GET.');
    const platform = new URL(request.url).searchParams.get('platform');
    if (platform !== 'macos' && platform !== 'linux') {
      return failure(400, 'platform must be macos or linux.');
    }
    const r = await deps.pool.query(
      `select manifest from private.releases where platform = $1
       order by published_at desc, id desc limit 1`,
      [platform],
    );
    if (r.rows.length === 0) return failure(404, 'No release has been published.');
    return reply(200, r.rows[0].manifest);
  });
}
