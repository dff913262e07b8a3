// The edge functions' logic, as the hosted runtime runs it (web Request and
// Response), against PostgreSQL with the migrations applied. Who a token
// belongs to and the handed-over session come from small stand-ins; the
// platform's own side of those is checked on loopback at the end.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { Cluster } from './cluster.js';
import { handlePair } from '../functions/_shared/pair.js';
import { handleDevice } from '../functions/_shared/device.js';
import { handleLatestRelease } from '../functions/_shared/latest-release.js';
import { platformAuth } from '../functions/_shared/platform.js';

const KEY = 'sb_publishable_test';
let cluster;
let clock = new Date('2026-12-16T12:00:00Z');
const users = {}; // name → { id, email, token }
const byToken = new Map();

function deps() {
  return {
    pool: cluster.pool,
    verifyUser: async (token) => byToken.get(token) ?? null,
    issueSession: async (userId) => ({ access_token: `session-for-${userId}` }),
    now: () => clock,
    codeTtlSeconds: 120,
  };
}

async function call(handler, body, token = KEY, method = 'POST', query = '') {
  const request = new Request(`http://functions.test/fn${query}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, apikey: KEY, 'Content-Type': 'application/json' },
    body: method === 'POST' ? (typeof body === 'string' ? body : JSON.stringify(body)) : undefined,
  });
  const response = await handler(request, deps());
  return { status: response.status, json: await response.json() };
}
const pair = (body, token) => call(handlePair, body, token);
const device = (body) => call(handleDevice, body);

async function addUser(name) {
  const email = `${name}@example.org`;
  const r = await cluster.pool.query(
    'insert into auth.users (email, email_confirmed_at) values ($1, now()) returning id',
    [email],
  );
  const user = { id: r.rows[0].id, email, token: `token-of-${name}` };
  users[name] = user;
  byToken.set(user.token, { id: user.id, email });
  return user;
}

before(async () => {
  cluster = await Cluster.start();
  for (const name of ['jordan', 'sam', 'olive']) await addUser(name);
});
after(async () => cluster?.stop());

describe('device', () => {
  test('a device enrols, is claimed and reports into its owner\'s circle', async () => {
    const enrolled = await device({
      op: 'enroll', label: "Jordan's Laptop", platform: 'linux',
      stewards: ['Sam@Example.org'], members: [],
    });
    assert.equal(enrolled.status, 200);
    const creds = { device_id: enrolled.json.device_id, device_secret: enrolled.json.device_secret };
    assert.equal((await device({ op: 'claim', ...creds, access_token: users.jordan.token })).status, 200);
    assert.equal((await device({ op: 'event', ...creds, category: 'protection', event_key: 'armed', severity: 'info' })).status, 201);
    assert.equal((await device({ op: 'report', ...creds, domain: 'docs.example.com' })).status, 201);
    assert.equal((await device({ op: 'heartbeat', ...creds })).status, 200);

    const d = await cluster.pool.query('select owner_id, last_heartbeat_at from public.devices where id = $1', [creds.device_id]);
    assert.equal(d.rows[0].owner_id, users.jordan.id);
    assert.ok(d.rows[0].last_heartbeat_at);
    const named = await cluster.pool.query('select email, role from private.circle_members where device_id = $1', [creds.device_id]);
    assert.deepEqual(named.rows, [{ email: 'sam@example.org', role: 'steward' }]);
    const secrets = await cluster.pool.query('select secret_hash from private.device_secrets where device_id = $1', [creds.device_id]);
    assert.notEqual(secrets.rows[0].secret_hash, creds.device_secret); // only a digest is kept

    // Sam is named but has not accepted: nothing of Jordan's is visible yet.
    const before = await cluster.try(users.sam.id, 'select * from public.events');
    assert.equal(before.rows.length, 0);
    assert.ok((await cluster.try(users.sam.id, 'select public.accept_circle_invitation($1)', [users.jordan.id])).ok);
    const afterAccept = await cluster.try(users.sam.id, 'select event_key from public.events');
    assert.deepEqual(afterAccept.rows, [{ event_key: 'armed' }]);
    // A message that names only its conversation gets its author and role from the token.
    const posted = await cluster.try(
      users.sam.id,
      'insert into public.messages (owner_id, body) values ($1, $2) returning author_id, author_role',
      [users.jordan.id, 'How are you?'],
    );
    assert.deepEqual(posted.rows, [{ author_id: users.sam.id, author_role: 'partner' }]);
  });

  test('refusals', async () => {
    const enrolled = await device({ op: 'enroll', label: 'Mac', platform: 'linux' });
    const creds = { device_id: enrolled.json.device_id, device_secret: enrolled.json.device_secret };
    await device({ op: 'claim', ...creds, access_token: users.jordan.token });
    const cases = [
      ['wrong secret', { op: 'heartbeat', device_id: creds.device_id, device_secret: 'nope' }, 401],
      ['not a device id', { op: 'heartbeat', device_id: "x' or 1=1 --", device_secret: 'nope' }, 401],
      ['another account claims it', { op: 'claim', ...creds, access_token: users.olive.token }, 409],
      ['a forged token claims it', { op: 'claim', ...creds, access_token: 'forged' }, 401],
      ['new device without a label', { op: 'enroll', platform: 'linux' }, 400],
      ['a hidden character in an address', { op: 'enroll', label: 'Mac', platform: 'linux', stewards: ['sam\u200b@example.org'] }, 400],
      ['a reordering character in an address', { op: 'enroll', label: 'Mac', platform: 'linux', members: ['ann\u202e@example.org'] }, 400],
      ['an event without a key', { op: 'event', ...creds, category: 'protection', severity: 'info' }, 400],
      ['an oversized note', { op: 'report', ...creds, domain: 'x.example', note: 'n'.repeat(2001) }, 400],
      ['an unknown operation', { op: 'explode', ...creds }, 400],
    ];
    for (const [name, body, status] of cases) {
      assert.equal((await device(body)).status, status, name);
    }
    assert.equal((await call(handleDevice, '{"op": "enroll", ')).status, 400);
    assert.equal((await call(handleDevice, '[]')).status, 400);
  });
});

describe('pair', () => {
  test('a phone signs in once the account holder approves', async () => {
    const j = users.jordan.token;
    const minted = await pair({ op: 'mint', kind: 'signin', access_token: j }, j);
    assert.equal(minted.status, 200);
    assert.match(minted.json.code, /^[A-Z2-9]{4}-[A-Z2-9]{4}$/);
    assert.equal(minted.json.expires_in_seconds, 120);
    assert.equal(minted.json.url, `steward://pair?kind=signin&code=${minted.json.code}`);

    const claimed = await pair({ op: 'claim', code: minted.json.code.toLowerCase().replace('-', ' '), label: 'Pixel', platform: 'android' });
    assert.equal(claimed.status, 200);
    assert.match(claimed.json.verification_code, /^\d{6}$/);
    // The code is used up.
    assert.equal((await pair({ op: 'claim', code: minted.json.code })).status, 404);

    const pending = await pair({ op: 'pending', access_token: j }, j);
    assert.deepEqual(pending.json.pending, {
      code: minted.json.code, verification_code: claimed.json.verification_code,
      label: 'Pixel', platform: 'android',
    });
    // Nobody else sees or decides it.
    const o = users.olive.token;
    assert.equal((await pair({ op: 'pending', access_token: o }, o)).json.pending, null);
    assert.equal((await pair({ op: 'approve', code: minted.json.code, access_token: o }, o)).status, 404);
    assert.equal((await pair({ op: 'claim_status', claim_token: claimed.json.claim_token })).json.status, 'pending');

    assert.equal((await pair({ op: 'approve', code: minted.json.code, access_token: j }, j)).status, 200);
    const first = await pair({ op: 'claim_status', claim_token: claimed.json.claim_token });
    assert.deepEqual(first.json, { status: 'approved', session: { access_token: `session-for-${users.jordan.id}` } });
    const second = await pair({ op: 'claim_status', claim_token: claimed.json.claim_token });
    assert.deepEqual(second.json, { status: 'approved' }); // handed over once
  });

  test('denied, withdrawn and expired codes sign nobody in', async () => {
    const j = users.jordan.token;
    const mint = async () => (await pair({ op: 'mint', kind: 'signin', access_token: j }, j)).json.code;

    const denied = await mint();
    const c1 = await pair({ op: 'claim', code: denied });
    await pair({ op: 'deny', code: denied, access_token: j }, j);
    assert.equal((await pair({ op: 'claim_status', claim_token: c1.json.claim_token })).json.status, 'denied');

    const revoked = await mint();
    const c2 = await pair({ op: 'claim', code: revoked });
    const unused = await mint();
    await pair({ op: 'revoke', access_token: j }, j);
    assert.equal((await pair({ op: 'claim_status', claim_token: c2.json.claim_token })).json.status, 'denied');
    assert.equal((await pair({ op: 'claim', code: unused })).status, 404);

    const expiring = await mint();
    clock = new Date(clock.getTime() + 121 * 1000);
    assert.equal((await pair({ op: 'claim', code: expiring })).status, 404);

    const replaced = await mint();
    await mint(); // a new code of the same kind replaces the old one
    assert.equal((await pair({ op: 'claim', code: replaced })).status, 404);
  });

  test('the account holder\'s operations need the same token in header and body', async () => {
    const j = users.jordan.token;
    const cases = [
      ['publishable key only', { op: 'mint', kind: 'signin' }, KEY, 401],
      ['body token differs', { op: 'mint', kind: 'signin', access_token: users.olive.token }, j, 401],
      ['forged token', { op: 'mint', kind: 'signin', access_token: 'forged' }, 'forged', 401],
      ['unknown kind', { op: 'mint', kind: 'admin', access_token: j }, j, 400],
      ['no op', { access_token: j }, j, 400],
    ];
    for (const [name, body, token, status] of cases) {
      const r = await pair(body, token);
      assert.equal(r.status, status, name);
      assert.equal(typeof r.json.error, 'string', name);
    }
  });

  test('a device code attaches a set-up device to the account', async () => {
    const enrolled = await device({ op: 'enroll', label: 'Spare Mac', platform: 'linux' });
    const o = users.olive.token;
    const code = (await pair({ op: 'mint', kind: 'device', access_token: o }, o)).json.code;
    assert.equal((await pair({ op: 'claim', code, device_id: enrolled.json.device_id, device_secret: 'wrong' })).status, 401);
    const attached = await pair({ op: 'claim', code, device_id: enrolled.json.device_id, device_secret: enrolled.json.device_secret });
    assert.deepEqual(attached.json, { status: 'attached', device_id: enrolled.json.device_id });
    const r = await cluster.pool.query('select owner_id from public.devices where id = $1', [enrolled.json.device_id]);
    assert.equal(r.rows[0].owner_id, users.olive.id);
  });
});

describe('latest-release', () => {
  test('serves the newest manifest of the platform', async () => {
    const get = (platform) => call(handleLatestRelease, undefined, KEY, 'GET', `?platform=${platform}`);
    assert.equal((await get('linux')).status, 404);
    const manifest = (version) => ({
      version, version_code: Number(version.replace(/\./g, '')), sha256: 'a'.repeat(64),
      ed25519_sig: 'c2ln', mandatory: false, min_supported_version_code: 100,
      download_url: 'https://downloads.example/steward.zip',
    });
    await cluster.pool.query(
      `insert into private.releases (platform, manifest, published_at) values
       ('linux', $1, now() - interval '1 day'), ('linux', $2, now()), ('macos', $3, now())`,
      [manifest('1.1.0'), manifest('1.2.0'), manifest('9.9.9')],
    );
    assert.deepEqual((await get('linux')).json, manifest('1.2.0'));
    assert.equal((await get('windows')).status, 400);
  });
});

describe('record_cycle_wins', () => {
  test('counts 1 to 20 wins from anyone, with the account when signed in', async () => {
    assert.ok((await cluster.try(null, "select public.record_cycle_wins('macos', 20)")).ok);
    assert.ok((await cluster.try(users.sam.id, "select public.record_cycle_wins('linux', 1)")).ok);
    for (const [platform, wins] of [['macos', 0], ['macos', 21], ['amiga', 2], [null, 2], ['macos', null]]) {
      const r = await cluster.try(users.sam.id, 'select public.record_cycle_wins($1, $2)', [platform, wins]);
      assert.equal(r.ok, false, `${platform} ${wins}`);
    }
    const rows = await cluster.pool.query('select user_id, platform, wins from private.cycle_wins order by id');
    assert.deepEqual(rows.rows, [
      { user_id: null, platform: 'macos', wins: 20 },
      { user_id: users.sam.id, platform: 'linux', wins: 1 },
    ]);
    // The counter itself is nobody's to read or change.
    assert.equal((await cluster.try(users.sam.id, 'select * from private.cycle_wins')).ok, false);
    assert.equal((await cluster.try(users.sam.id, 'delete from private.cycle_wins')).ok, false);
  });
});

describe('accounts', () => {
  test('sign-up refuses addresses that hide or reorder characters', async () => {
    const cases = [
      ['escape', 'ann\u001b[2J@example.org', false],
      ['zero-width space', 'ann\u200b@example.org', false],
      ['right-to-left override', 'ann\u202egro.elpmaxe@evil.example', false],
      ['first strong isolate', 'ann\u2068@example.org', false],
      ['byte order mark', '\ufeffann@example.org', false],
      ['C1 control', 'ann\u0085@example.org', false],
      ['internationalised', 'zoë@example.org', true],
    ];
    for (const [name, email, accepted] of cases) {
      const r = await cluster.pool
        .query('insert into auth.users (email) values ($1)', [email])
        .then(() => true, () => false);
      assert.equal(r, accepted, name);
    }
    const profile = await cluster.pool.query("select email from public.profiles where email = 'zoë@example.org'");
    assert.equal(profile.rows.length, 1); // a profile for each account
  });
});

describe('the platform\'s side', () => {
  test('a token is checked with the authentication service, the key never is', async () => {
    const seen = [];
    const server = createServer((req, res) => {
      seen.push({ url: req.url, apikey: req.headers.apikey, auth: req.headers.authorization });
      const ok = req.headers.authorization === 'Bearer a.b.c';
      res.writeHead(ok ? 200 : 401, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(ok ? { id: users.sam.id, email: users.sam.email } : { msg: 'bad' }));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const auth = platformAuth({
        SUPABASE_URL: `http://127.0.0.1:${server.address().port}/`,
        SUPABASE_ANON_KEY: KEY,
      });
      assert.deepEqual(await auth.verifyUser('a.b.c'), { id: users.sam.id, email: users.sam.email });
      assert.equal(await auth.verifyUser('x.y.z'), null);
      assert.equal(await auth.verifyUser(KEY), null);
      assert.equal(await auth.verifyUser(''), null);
      assert.deepEqual(seen, [
        { url: '/auth/v1/user', apikey: KEY, auth: 'Bearer a.b.c' },
        { url: '/auth/v1/user', apikey: KEY, auth: 'Bearer x.y.z' },
      ]);
      await assert.rejects(() => auth.issueSession('sam@example.org')); // no secret key set
    } finally {
      server.close();
    }
  });
});

describe('avatars', () => {
  test('a private bucket of JPEG photos, each account writing only its own folder', async () => {
    const bucket = await cluster.pool.query(
      "select public, file_size_limit, allowed_mime_types from storage.buckets where id = 'avatars'",
    );
    assert.deepEqual(bucket.rows, [
      { public: false, file_size_limit: '5242880', allowed_mime_types: ['image/jpeg'] },
    ]);
    const me = users.olive.id;
    const upload = (name) =>
      cluster.try(me, `insert into storage.objects (bucket_id, name, owner) values ('avatars', $1, $2)`, [name, me]);
    const cases = [
      ['own folder', `${me}/photo-1.jpg`, true],
      ['another account\'s folder', `${users.sam.id}/photo-1.jpg`, false],
      ['not a JPEG name', `${me}/photo-1.png`, false],
      ['a folder inside the folder', `${me}/x/photo-1.jpg`, false],
      ['climbing out', `${me}/../${users.sam.id}/photo-1.jpg`, false],
      ['a hidden name', `${me}/.photo.jpg`, false],
      ['no folder', 'photo-1.jpg', false],
    ];
    for (const [name, path, ok] of cases) assert.equal((await upload(path)).ok, ok, name);
    // Nothing is ever overwritten: there is no way to change an object.
    const moved = await cluster.try(me, "update storage.objects set name = name || '.jpg' where bucket_id = 'avatars'");
    assert.equal(moved.rowCount, 0);
  });
});
