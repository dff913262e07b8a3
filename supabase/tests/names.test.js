// Names a person or device chooses, and the limits on what one person can
// flood, from the table the development backend's tests run too
// (Tests/BackendCases/names.json): the same names are refused and the same
// limits answer 429 in both backends. A display name reaches the database
// through the platform's sign-up, which adds the account's row.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Cluster } from './cluster.js';
import { caseText, loadCases } from './cases.js';
import { handleDevice } from '../functions/_shared/device.js';
import { handlePair } from '../functions/_shared/pair.js';

const KEY = 'sb_publishable_test';
const table = loadCases('names');
let cluster;
let owner; // { id, token }
const byToken = new Map();

before(async () => {
  cluster = await Cluster.start();
  const r = await cluster.pool.query(
    "insert into auth.users (email, email_confirmed_at) values ('jordan@example.org', now()) returning id");
  owner = { id: r.rows[0].id, token: 'token-of-jordan' };
  byToken.set(owner.token, { id: owner.id, email: 'jordan@example.org' });
});
after(async () => cluster?.stop());

const deps = () => ({
  pool: cluster.pool,
  verifyUser: async (token) => byToken.get(token) ?? null,
  issueSession: async () => ({}),
  codeTtlSeconds: 120,
});

// Each name comes from an address of its own, so the per-address limits of
// earlier names never answer for it.
let calls = 0;
async function call(handler, body, { token = KEY, address } = {}) {
  calls += 1;
  const request = new Request('http://functions.test/fn', {
    method: 'POST',
    headers: {
      Authorization: `Bearer ${token}`, apikey: KEY, 'Content-Type': 'application/json',
      'x-real-ip': address ?? `198.18.${calls >> 8 & 255}.${calls & 255}`,
    },
    body: JSON.stringify(body),
  });
  const response = await handler(request, deps());
  return { status: response.status, json: await response.json() };
}

function outcome(r) {
  if (r.status === 200) return 'accepted';
  if (r.status === 400) {
    assert.equal(typeof r.json.error, 'string');
    return 'refused';
  }
  return `status ${r.status} ${JSON.stringify(r.json)}`;
}

let accounts = 0;
// A new account shows a sign-in code, which a phone claims naming itself.
async function phoneClaim(field, text) {
  accounts += 1;
  const r = await cluster.pool.query(
    'insert into auth.users (email, email_confirmed_at) values ($1, now()) returning id',
    [`holder${accounts}@example.org`]);
  const token = `token-of-holder${accounts}`;
  byToken.set(token, { id: r.rows[0].id, email: `holder${accounts}@example.org` });
  const minted = await call(handlePair, { op: 'mint', kind: 'signin', access_token: token }, { token });
  return outcome(await call(handlePair, { op: 'claim', code: minted.json.code, [field]: text }));
}

// How the hosted backend answers naming field ("label", "platform",
// "display_name" or "address") with text: "accepted", "refused", or the
// unexpected status. again: the label of an enrolled device; phone: the
// label or platform of a phone claiming a sign-in code.
async function answer(field, text, again = false, phone = false) {
  if (phone) return phoneClaim(field, text);
  if (field === 'display_name') {
    accounts += 1;
    try {
      const r = await cluster.pool.query(
        `insert into auth.users (email, email_confirmed_at, raw_user_meta_data)
         values ($1, now(), jsonb_build_object('display_name', $2::text)) returning id`,
        [`name${accounts}@example.org`, text]);
      const profile = await cluster.pool.query('select display_name from public.profiles where id = $1',
        [r.rows[0].id]);
      assert.equal(profile.rows[0].display_name, text);
      return 'accepted';
    } catch (e) {
      // The sign-up fails as a whole: no account, no profile.
      const left = await cluster.pool.query('select 1 from auth.users where email = $1',
        [`name${accounts}@example.org`]);
      assert.equal(left.rows.length, 0);
      return ['22023', '23514', '22021'].includes(e.code) ? 'refused' : `error ${e.code} ${e.message}`;
    }
  }
  if (again) {
    const enrolled = await call(handleDevice, { op: 'enroll', label: 'Before', platform: 'linux' });
    const { device_id: id, device_secret: secret } = enrolled.json;
    const result = outcome(await call(handleDevice,
      { op: 'enroll', device_id: id, device_secret: secret, label: text }));
    const stored = await cluster.pool.query('select label from public.devices where id = $1', [id]);
    assert.equal(stored.rows[0].label, result === 'accepted' ? text : 'Before');
    return result;
  }
  const body = { op: 'enroll', label: 'Laptop', platform: 'linux' };
  if (field === 'address') body.stewards = [text];
  else body[field] = text;
  return outcome(await call(handleDevice, body));
}

const around = (field, ch) => (field === 'platform' ? `lin${ch}ux` : `Jordan${ch}Laptop`);

describe('names', () => {
  test('every listed character is refused in labels, platforms and display names', async () => {
    for (const c of table.refused_characters) {
      const ch = caseText(c.text);
      for (const field of ['label', 'platform', 'display_name']) {
        assert.equal(await answer(field, around(field, ch)), 'refused', `${c.name} in ${field}`);
      }
      assert.equal(await answer('label', around('label', ch), true), 'refused', `${c.name} again`);
      for (const field of ['label', 'platform']) {
        assert.equal(await answer(field, around(field, ch), false, true), 'refused', `${c.name}: a phone's ${field}`);
      }
      assert.equal(await answer('label', ch), 'refused', `${c.name} alone`);
    }
  });

  test('the database itself refuses them in names written from now on', async () => {
    for (const c of table.refused_characters) {
      const ch = caseText(c.text);
      if (ch === '\u0000') continue;
      await assert.rejects(
        cluster.pool.query("insert into public.devices (label, platform) values ($1, 'linux')",
          [around('label', ch)]),
        (e) => e.code === '23514', c.name);
    }
  });

  test('the pieces of emoji sequences are refused outside them', async () => {
    for (const c of table.refused_names) {
      const text = caseText(c.text);
      for (const field of ['label', 'platform', 'display_name']) {
        assert.equal(await answer(field, text), 'refused', `${c.name} in ${field}`);
      }
      assert.equal(await answer('label', text, true), 'refused', `${c.name} again`);
      assert.equal(await answer('label', text, false, true), 'refused', `${c.name}: a phone's label`);
    }
  });

  test('plain names are accepted as they are', async () => {
    for (const c of table.accepted_names) {
      const text = caseText(c.text);
      for (const field of ['label', 'platform', 'display_name']) {
        assert.equal(await answer(field, text), 'accepted', `${c.name} in ${field}`);
      }
      assert.equal(await answer('label', text, true), 'accepted', `${c.name} again`);
      for (const field of ['label', 'platform']) {
        assert.equal(await answer(field, text, false, true), 'accepted', `${c.name}: a phone's ${field}`);
      }
    }
  });

  test('lengths and empty names answer as in the table', async () => {
    for (const c of table.cases) {
      assert.equal(await answer(c.field, caseText(c.text), c.again ?? false, c.phone ?? false), c.answer,
        c.name);
    }
  });
});

describe('limits', () => {
  test('every limit of the table answers 429 past its number', async () => {
    for (const [index, limit] of table.limits.entries()) {
      const address = `203.0.113.${index + 1}`;
      const once = async (i) => {
        if (limit.request === 'mint') {
          return call(handlePair, { op: 'mint', kind: 'signin', access_token: owner.token },
            { token: owner.token, address });
        }
        if (limit.request === 'message') {
          const r = await cluster.try(owner.id,
            'insert into public.messages (owner_id, body) values ($1, $2)', [owner.id, `note ${i}`]);
          if (r.ok) return { status: 201, json: {} };
          const status = r.error.code === 'PT429' ? 429 : `error ${r.error.code}`;
          return { status, json: { error: r.error.message } };
        }
        return call(handleDevice, { op: 'enroll', label: `Laptop ${i}`, platform: 'linux' }, { address });
      };
      for (let i = 0; i < limit.allowed; i++) {
        const r = await once(i);
        assert.ok(r.status === 200 || r.status === 201, `${limit.name}: ${i} ${JSON.stringify(r)}`);
      }
      const refused = await once(limit.allowed);
      assert.equal(refused.status, 429, limit.name);
      assert.equal(typeof refused.json.error, 'string');
    }
  });
});
