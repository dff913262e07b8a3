// The "latest-release" edge function: the hosted runtime's entry. The logic is in
// ../_shared/latest-release.js, which the tests run under Node against PostgreSQL.
import pg from 'npm:pg@8.13.1';
import { handleLatestRelease } from '../_shared/latest-release.js';
import { platformDeps } from '../_shared/platform.js';

const pool = new pg.Pool({ connectionString: Deno.env.get('SUPABASE_DB_URL'), max: 3 });
const deps = platformDeps(pool, Deno.env.toObject());

Deno.serve((request: Request) => handleLatestRelease(request, deps));
