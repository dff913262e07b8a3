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

// Each request comes from this address, as the gateway sets it (none when null).
let address = '192.0.2.1';

async function call(handler, body, token = KEY, method = 'POST', query = '', extra = {}, headers = {}) {
  const request = new Request(`http://functions.test/fn${query}`, {
    method,
    headers: {
      Authorization: `Bearer ${token}`, apikey: KEY, 'Content-Type': 'application/json',
      ...(address === null ? {} : { 'x-real-ip': address }),
      ...headers,
    },
    body: method === 'POST' ? (typeof body === 'string' ? body : JSON.stringify(body)) : undefined,
  });
  const response = await handler(request, { ...deps(), ...extra });
  return { status: response.status, json: await response.json() };
}
const pair = (body, token, extra) => call(handlePair, body, token, 'POST', '', extra);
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
  test('one address enrols twenty new devices an hour', async () => {
    address = '198.51.100.77';
    for (let i = 0; i < 20; i++) {
      assert.equal((await device({ op: 'enroll', label: `Mac ${i}`, platform: 'linux' })).status, 200, `${i}`);
    }
    const refused = await device({ op: 'enroll', label: 'One more', platform: 'linux' });
    assert.equal(refused.status, 429);
    assert.equal(typeof refused.json.error, 'string');
    address = '198.51.100.78';
    assert.equal((await device({ op: 'enroll', label: 'Elsewhere', platform: 'linux' })).status, 200);
    address = '192.0.2.1';
  });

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
      kind: 'signin', label: 'Pixel', platform: 'android',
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

  test('a device code attaches a set-up device once the account holder approves it', async () => {
    address = '192.0.2.10';
    const enrolled = await device({
      op: 'enroll', label: 'Spare Mac', platform: 'linux', stewards: ['sam@example.org'],
    });
    const o = users.olive.token;
    const owner = async () =>
      (await cluster.pool.query('select owner_id from public.devices where id = $1', [
        enrolled.json.device_id,
      ])).rows[0].owner_id;
    const mint = async () => (await pair({ op: 'mint', kind: 'device', access_token: o }, o)).json.code;
    const claim = (code, secret = enrolled.json.device_secret) =>
      pair({ op: 'claim', code, device_id: enrolled.json.device_id, device_secret: secret });

    const refused = await mint();
    assert.equal((await claim(refused, 'wrong')).status, 401);
    const denied = await claim(refused);
    assert.equal(denied.status, 200);
    await pair({ op: 'deny', code: refused, access_token: o }, o);
    assert.equal((await pair({ op: 'claim_status', claim_token: denied.json.claim_token })).json.status, 'denied');
    assert.equal(await owner(), null);

    const code = await mint();
    const waiting = await claim(code);
    assert.equal(waiting.json.status, 'pending');
    assert.match(waiting.json.verification_code, /^\d{6}$/);
    // Until the account holder approves, the device is nobody's and the
    // address it names is invited to no circle.
    assert.equal(await owner(), null);
    const named = await cluster.try(users.sam.id, 'select public.accept_circle_invitation($1)', [users.olive.id]);
    assert.equal(named.ok, false);
    const pending = await pair({ op: 'pending', access_token: o }, o);
    assert.deepEqual(pending.json.pending, {
      code, verification_code: waiting.json.verification_code, kind: 'device',
      label: 'Spare Mac', platform: 'linux',
      addresses: [{ email: 'sam@example.org', role: 'steward' }],
    });

    assert.equal((await pair({ op: 'approve', code, access_token: o }, o)).status, 200);
    assert.equal(await owner(), users.olive.id);
    assert.deepEqual((await pair({ op: 'claim_status', claim_token: waiting.json.claim_token })).json, {
      status: 'attached', device_id: enrolled.json.device_id,
    });
    // Now the named person is invited, and joins with their own acceptance.
    const invited = await cluster.try(users.sam.id, 'select public.accept_circle_invitation($1)', [users.olive.id]);
    assert.equal(invited.ok, true, invited.error?.message);
  });

  test('wrong guesses spend the code they came near and stop the address', async () => {
    const j = users.jordan.token;
    const mint = async () => (await pair({ op: 'mint', kind: 'signin', access_token: j }, j)).json.code;
    const claim = (code) => pair({ op: 'claim', code });
    const near = (code) => `${code.slice(0, 5)}${code.slice(5) === 'AAAA' ? 'BBBB' : 'AAAA'}`;

    // A handful of wrong second halves, from anywhere, and the code is spent.
    const code = await mint();
    for (let i = 0; i < 5; i++) {
      address = `198.51.100.${i}`;
      assert.equal((await claim(near(code))).status, 404);
    }
    assert.equal((await claim(code)).status, 404);

    // Four are forgiven.
    const kept = await mint();
    for (let i = 0; i < 4; i++) {
      address = `198.51.100.${10 + i}`;
      await claim(near(kept));
    }
    assert.equal((await claim(kept)).status, 200);

    // One address gets ten wrong codes a quarter of an hour, then nothing.
    address = '203.0.113.7';
    for (let i = 0; i < 10; i++) assert.equal((await claim(`ZZZ${i}-ZZZZ`)).status, 404);
    const right = await mint();
    const stopped = await claim(right);
    assert.equal(stopped.status, 429);
    assert.equal(typeof stopped.json.error, 'string');
    address = '203.0.113.8';
    assert.equal((await claim(right)).status, 200);
    clock = new Date(clock.getTime() + 15 * 60 * 1000);
    address = '203.0.113.7';
    assert.equal((await claim(await mint())).status, 200);
  });

  test('a code lives at most ten minutes, whatever the setting', async () => {
    const j = users.jordan.token;
    for (const [setting, seconds] of [[99999, 600], ['600', 600], ['45', 45], ['soon', 120], [undefined, 120], [0, 120]]) {
      const minted = await pair({ op: 'mint', kind: 'signin', access_token: j }, j, { codeTtlSeconds: setting });
      assert.equal(minted.json.expires_in_seconds, seconds, String(setting));
    }
  });
});

describe('pair: what the account holder approves', () => {
  const mint = async (name, kind = 'signin') => {
    const t = users[name].token;
    return (await pair({ op: 'mint', kind, access_token: t }, t)).json.code;
  };
  const pending = async (name) => {
    const t = users[name].token;
    return (await pair({ op: 'pending', access_token: t }, t)).json.pending;
  };
  const decide = (name, op, code) => {
    const t = users[name].token;
    return pair({ op, code, access_token: t }, t);
  };
  const status = async (claimed) =>
    (await pair({ op: 'claim_status', claim_token: claimed.json.claim_token })).json;

  test('a day-old claim is never shown nor approved, and its claimant gets no session', async () => {
    const staleCode = await mint('sam');
    const stale = await pair({ op: 'claim', code: staleCode, label: 'Not Sam', platform: 'ios' });
    assert.equal(stale.status, 200);
    clock = new Date(clock.getTime() + 24 * 3600 * 1000);
    assert.equal(await pending('sam'), null);
    assert.equal((await decide('sam', 'approve', staleCode)).status, 404);
    assert.deepEqual(await status(stale), { status: 'expired' });

    const code = await mint('sam');
    const own = await pair({ op: 'claim', code, label: "Sam's phone", platform: 'ios' });
    assert.deepEqual(await pending('sam'), {
      code, verification_code: own.json.verification_code, kind: 'signin',
      label: "Sam's phone", platform: 'ios',
    });
    assert.equal((await decide('sam', 'approve', code)).status, 200);
    assert.equal((await decide('sam', 'approve', staleCode)).status, 404);
    // It ran out before the new code came: it stays expired, as revoking leaves it.
    assert.deepEqual(await status(stale), { status: 'expired' });
    assert.equal((await status(own)).status, 'approved');
  });

  test('a claim expires with its code', async () => {
    const code = await mint('sam');
    clock = new Date(clock.getTime() + 100 * 1000);
    const late = await pair({ op: 'claim', code, label: 'Phone', platform: 'ios' });
    assert.equal((await pending('sam')).code, code);
    clock = new Date(clock.getTime() + 21 * 1000); // the code's 120 seconds are over
    assert.equal(await pending('sam'), null);
    assert.equal((await decide('sam', 'approve', code)).status, 404);
    assert.deepEqual(await status(late), { status: 'expired' });
  });

  test('a new code withdraws the claims waiting on older ones; the newest live claim is shown', async () => {
    const firstCode = await mint('sam');
    const first = await pair({ op: 'claim', code: firstCode, label: 'First' });
    const device = await mint('sam', 'device'); // a code of either kind withdraws it
    assert.equal(await pending('sam'), null);
    assert.deepEqual(await status(first), { status: 'denied' });
    assert.equal((await decide('sam', 'approve', firstCode)).status, 404);

    // Two live codes of different kinds, claimed one after the other.
    const signin = await mint('sam');
    const phone = await pair({ op: 'claim', code: signin, label: 'Older' });
    clock = new Date(clock.getTime() + 1000);
    const enrolled = await call(handleDevice, { op: 'enroll', label: 'Newer', platform: 'linux' });
    const linked = await pair({
      op: 'claim', code: device, device_id: enrolled.json.device_id, device_secret: enrolled.json.device_secret,
    });
    assert.equal(linked.status, 200, JSON.stringify(linked.json));
    assert.equal((await pending('sam')).label, 'Newer');
    assert.equal((await decide('sam', 'deny', device)).status, 200);
    assert.equal((await pending('sam')).verification_code, phone.json.verification_code);
    await decide('sam', 'deny', signin);
  });

  test('a device waiting for approval names nobody new; what pending lists is what approval invites', async () => {
    const enrolled = await device({
      op: 'enroll', label: 'Shared Mac', platform: 'linux',
      stewards: ['Olive@Example.org'], members: ['zed@example.org', 'amy@example.org'],
    });
    const creds = { device_id: enrolled.json.device_id, device_secret: enrolled.json.device_secret };
    const code = await mint('sam', 'device');
    assert.equal((await pair({ op: 'claim', code, ...creds })).status, 200);
    const expected = [
      { email: 'olive@example.org', role: 'steward' },
      { email: 'amy@example.org', role: 'member' },
      { email: 'zed@example.org', role: 'member' },
    ];
    assert.deepEqual((await pending('sam')).addresses, expected);

    const cases = [
      ['a new steward', { stewards: ['mallory@example.org'] }, 409],
      ['a member made steward', { stewards: ['zed@example.org'] }, 409],
      ['the same people again', { stewards: ['olive@example.org'], members: ['ZED@example.org'] }, 200],
      ['a new name for itself', { label: 'Renamed Mac' }, 200],
    ];
    for (const [name, extra, expectedStatus] of cases) {
      const r = await device({ op: 'enroll', ...creds, ...extra });
      assert.equal(r.status, expectedStatus, name);
      if (expectedStatus !== 200) assert.equal(typeof r.json.error, 'string', name);
    }
    assert.deepEqual((await pending('sam')).addresses, expected);
    assert.equal((await decide('sam', 'approve', code)).status, 200);
    // Linked, it names whom it likes again.
    assert.equal((await device({ op: 'enroll', ...creds, members: ['new@example.org'] })).status, 200);
  });

  test('names a person reads on the approval refuse hidden and reordering characters', async () => {
    const cases = [
      ['a right-to-left override', 'Sam\u202e enohp'],
      ['a zero-width space', 'Sam\u200b'],
      ['an escape', 'Mac\u001b[2J'],
      ['a first strong isolate', 'Mac\u2068'],
      ['a lone surrogate', 'Mac\ud800'],
    ];
    const enrolled = await device({ op: 'enroll', label: 'Plain', platform: 'linux' });
    const creds = { device_id: enrolled.json.device_id, device_secret: enrolled.json.device_secret };
    for (const [name, value] of cases) {
      assert.equal((await device({ op: 'enroll', label: value, platform: 'linux' })).status, 400, `new ${name}`);
      assert.equal((await device({ op: 'enroll', label: 'Mac', platform: value })).status, 400, `platform ${name}`);
      assert.equal((await device({ op: 'enroll', ...creds, label: value })).status, 400, `renamed ${name}`);
      const code = await mint('sam');
      assert.equal((await pair({ op: 'claim', code, label: value })).status, 400, `phone ${name}`);
      assert.equal((await pair({ op: 'claim', code, platform: value })).status, 400, `phone platform ${name}`);
    }
    assert.equal((await pair({ op: 'claim', code: await mint('sam'), label: 'Zoë’s phone (new)' })).status, 200);
    await pair({ op: 'revoke', access_token: users.sam.token }, users.sam.token);
  });

  test('an address that waited since before the address rule is removed, never approved', async () => {
    const enrolled = await device({ op: 'enroll', label: 'Den Mac', platform: 'linux' });
    const creds = { device_id: enrolled.json.device_id, device_secret: enrolled.json.device_secret };
    const code = await mint('sam', 'device');
    assert.equal((await pair({ op: 'claim', code, ...creds })).status, 200);
    assert.equal((await decide('sam', 'approve', code)).status, 200);
    // Written as the functions wrote it before: the rule's trigger is not run.
    const client = await cluster.pool.connect();
    try {
      await client.query('begin');
      await client.query('set local session_replication_role = replica');
      await client.query("insert into private.waiting_addresses (device_id, email, role) values ($1, $2, 'steward')",
        [creds.device_id, 'zed\u00ad@example.org']);
      await client.query('commit');
    } finally {
      client.release();
    }
    const t = users.sam.token;
    const decideAddress = (op, extra = {}) => pair({
      op, device_id: creds.device_id, email: 'zed\u00ad@example.org', access_token: t, ...extra,
    }, t);
    const approved = await decideAddress('approve_address', { role: 'steward' });
    assert.equal(approved.status, 400);
    assert.equal(typeof approved.json.error, 'string');
    const circle = await cluster.pool.query('select email from private.circle_members where device_id = $1',
      [creds.device_id]);
    assert.deepEqual(circle.rows, []);
    assert.equal((await decideAddress('remove_address')).status, 200);
    const waiting = await cluster.pool.query('select 1 from private.waiting_addresses where device_id = $1',
      [creds.device_id]);
    assert.equal(waiting.rows.length, 0);
  });
});

describe('limits keyed on the caller\'s address', () => {
  const wrong = (i) => `ZZZ${i % 10}-Z${String(i).padStart(3, 'Z')}`;
  const mint = async (name) => {
    const t = users[name].token;
    return (await pair({ op: 'mint', kind: 'signin', access_token: t }, t)).json.code;
  };

  test('headers a client writes move no limit', async () => {
    address = '203.0.113.50';
    const spoofed = (i) => ({
      'cf-connecting-ip': `10.0.${i}.1`, 'x-forwarded-for': `10.1.${i}.1, 10.2.${i}.1`,
    });
    const answers = [];
    for (let i = 0; i < 30; i++) {
      answers.push((await call(handlePair, { op: 'claim', code: wrong(i) }, KEY, 'POST', '', {}, spoofed(i))).status);
    }
    assert.deepEqual(answers, [...Array(10).fill(404), ...Array(20).fill(429)]);

    address = '203.0.113.51';
    let made = 0;
    for (let i = 0; i < 25; i++) {
      const r = await call(handleDevice, { op: 'enroll', label: `Mac ${i}`, platform: 'linux' }, KEY, 'POST', '', {}, spoofed(i));
      if (r.status === 200) made++;
    }
    assert.equal(made, 20);

    const record = (from) => cluster.try(null,
      `select set_config('request.headers', $1, true), public.record_cycle_wins('linux', 1)`,
      [JSON.stringify({ 'x-real-ip': '203.0.113.52', 'cf-connecting-ip': from, 'x-forwarded-for': from })]);
    let recorded = 0;
    for (let i = 0; i < 35; i++) if ((await record(`10.3.${i}.1`)).ok) recorded++;
    assert.equal(recorded, 30);
    address = '192.0.2.1';
  });

  test('callers the gateway names no address for share no bucket; the code\'s own limit holds', async () => {
    address = null;
    for (let i = 0; i < 12; i++) assert.equal((await pair({ op: 'claim', code: wrong(i) })).status, 404, `${i}`);
    const code = await mint('jordan');
    const near = `${code.slice(0, 5)}${code.slice(5) === 'AAAA' ? 'BBBB' : 'AAAA'}`;
    for (let i = 0; i < 5; i++) await pair({ op: 'claim', code: near });
    assert.equal((await pair({ op: 'claim', code })).status, 404); // spent by its wrong guesses
    assert.equal((await pair({ op: 'claim', code: await mint('jordan') })).status, 200);
    const buckets = await cluster.pool.query(
      "select subject from private.rate_counts where subject is null or subject in ('', 'unknown')");
    assert.deepEqual(buckets.rows, []);
    address = '192.0.2.1';
  });

  test('eighty wrong guesses at once through four instances get at most ten answers', async () => {
    address = '203.0.113.60';
    const instances = Array.from({ length: 4 }, () => cluster.newPool(3));
    try {
      const statuses = await Promise.all(Array.from({ length: 80 }, (_, i) =>
        call(handlePair, { op: 'claim', code: wrong(i) }, KEY, 'POST', '', { pool: instances[i % 4] })
          .then((r) => r.status)));
      const answered = statuses.filter((s) => s !== 429);
      assert.ok(answered.every((s) => s === 404), statuses.join());
      assert.equal(answered.length, 10);
    } finally {
      await Promise.all(instances.map((p) => p.end()));
      address = '192.0.2.1';
    }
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
  test('thirty requests an hour per account, and per address without one', async () => {
    const record = (userId, from) => cluster.try(userId,
      `select set_config('request.headers', $1, true), public.record_cycle_wins('linux', 1)`,
      [JSON.stringify({ 'x-real-ip': from })]);
    for (let i = 0; i < 30; i++) assert.ok((await record(users.olive.id, '198.51.100.1')).ok, `olive ${i}`);
    const refused = await record(users.olive.id, '198.51.100.2');
    assert.equal(refused.ok, false);
    assert.equal(refused.error.code, 'PT429');
    for (let i = 0; i < 30; i++) assert.ok((await record(null, '198.51.100.3')).ok, `anonymous ${i}`);
    assert.equal((await record(null, '198.51.100.3')).ok, false);
    assert.ok((await record(null, '198.51.100.4')).ok); // another address
    assert.ok((await record(users.jordan.id, '198.51.100.3')).ok); // another account
    await cluster.pool.query("delete from private.rate_counts where bucket = 'cycle_wins'");
    await cluster.pool.query('delete from private.cycle_wins');
  });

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
  test('addresses fold in ASCII only, and letters that fold onto ASCII are refused', async () => {
    // U+212A KELVIN SIGN, U+0130 and U+0131 (dotted and dotless i), U+017F
    // (long s), U+00DF (sharp s) and a ligature each have a case that is ASCII.
    const lookalikes = ['\u212aim@example.org', 'k\u0130m@example.org', 'k\u0131m@example.org',
      'kim@\u017fample.org', 'ki\u00df@example.org', 'kim@\ufb01ne.example'];
    for (const email of lookalikes) {
      const signUp = await cluster.pool
        .query('insert into auth.users (email) values ($1)', [email])
        .then(() => true, () => false);
      assert.equal(signUp, false, `sign-up ${email}`);
      const invited = await device({ op: 'enroll', label: 'Mac', platform: 'linux', stewards: [email] });
      assert.equal(invited.status, 400, `invitation ${email}`);
    }
    // ASCII letters fold; other letters are kept as typed.
    const enrolled = await device({
      op: 'enroll', label: 'Mac', platform: 'linux', stewards: ['KIM@Example.ORG', 'ZOË@example.org'],
    });
    const named = await cluster.pool.query(
      'select email from private.circle_members where device_id = $1 order by email', [enrolled.json.device_id]);
    assert.deepEqual(named.rows.map((r) => r.email), ['kim@example.org', 'zoË@example.org']);
    const kim = await cluster.pool.query(
      "insert into auth.users (email, email_confirmed_at) values ('Kim@Example.org', now()) returning id");
    const profile = await cluster.pool.query('select email from public.profiles where id = $1', [kim.rows[0].id]);
    assert.equal(profile.rows[0].email, 'kim@example.org');
  });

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
    // A token whose claims name its session, as the service's tokens do.
    const SESSION = '4f0c2a8e-6b1d-4c3e-9a7f-2d5b8e1c0a93';
    const claims = Buffer.from(JSON.stringify({ sub: users.sam.id, session_id: SESSION, name: 'Zoë' }))
      .toString('base64url');
    const withSession = `e30.${claims}.signature`;
    const server = createServer((req, res) => {
      seen.push({ url: req.url, apikey: req.headers.apikey, auth: req.headers.authorization });
      const ok = ['Bearer a.b.c', `Bearer ${withSession}`].includes(req.headers.authorization);
      res.writeHead(ok ? 200 : 401, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(ok ? { id: users.sam.id, email: users.sam.email } : { msg: 'bad' }));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const auth = platformAuth({
        SUPABASE_URL: `http://127.0.0.1:${server.address().port}/`,
        SUPABASE_ANON_KEY: KEY,
      });
      assert.deepEqual(await auth.verifyUser('a.b.c'),
        { id: users.sam.id, email: users.sam.email, session: null });
      assert.deepEqual(await auth.verifyUser(withSession),
        { id: users.sam.id, email: users.sam.email, session: SESSION });
      assert.equal(await auth.verifyUser('x.y.z'), null);
      assert.equal(await auth.verifyUser(KEY), null);
      assert.equal(await auth.verifyUser(''), null);
      assert.deepEqual(seen, [
        { url: '/auth/v1/user', apikey: KEY, auth: 'Bearer a.b.c' },
        { url: '/auth/v1/user', apikey: KEY, auth: `Bearer ${withSession}` },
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
