// Fields both backends answer alike although a runtime could take them
// either way (Tests/BackendCases/requests.json, which the development
// backend's tests run too): a display name that is no text, a message
// holding control characters, an event or report with empty or unstorable
// fields. A sign-up and a message reach the database as the platform passes
// them; its errors of data (class 22) and of a check (23) are the 400s of
// the platform's interface.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Cluster } from './cluster.js';
import { loadCases } from './cases.js';
import { handleDevice } from '../functions/_shared/device.js';

const table = loadCases('requests');
let cluster;
let owner;
let device;

before(async () => {
  cluster = await Cluster.start();
  const r = await cluster.pool.query(
    "insert into auth.users (email, email_confirmed_at) values ('jordan@example.org', now()) returning id");
  owner = r.rows[0].id;
  device = (await call({ op: 'enroll', label: 'Laptop', platform: 'linux' })).json;
});
after(async () => cluster?.stop());

async function call(body) {
  const request = new Request('http://functions.test/device', {
    method: 'POST',
    headers: { Authorization: 'Bearer sb_publishable_test', 'Content-Type': 'application/json',
      'x-real-ip': '192.0.2.9' },
    body: JSON.stringify(body),
  });
  const response = await handleDevice(request, { pool: cluster.pool });
  return { status: response.status, json: await response.json() };
}

const refusedByDatabase = (e) => e.code?.startsWith('22') || e.code?.startsWith('23');

let signups = 0;
// "accepted", "refused", or what came instead.
async function answer(c) {
  if (c.request === 'signup') {
    signups += 1;
    try {
      await cluster.pool.query(
        `insert into auth.users (email, email_confirmed_at, raw_user_meta_data)
         values ($1, now(), $2::jsonb)`,
        [c.email ?? `signup${signups}@example.org`, JSON.stringify(c.data)]);
      return 'accepted';
    } catch (e) {
      return refusedByDatabase(e) ? 'refused' : `error ${e.code} ${e.message}`;
    }
  }
  if (c.request === 'message') {
    const r = await cluster.try(owner, 'insert into public.messages (owner_id, body) values ($1, $2)',
      [owner, c.body]);
    if (r.ok) return 'accepted';
    return refusedByDatabase(r.error) ? 'refused' : `error ${r.error.code} ${r.error.message}`;
  }
  const r = await call({ op: c.request, device_id: device.device_id, device_secret: device.device_secret,
    ...c.fields });
  if (r.status === 201) return 'accepted';
  if (r.status === 400) return 'refused';
  return `status ${r.status} ${JSON.stringify(r.json)}`;
}

describe('requests', () => {
  test('every case of the table answers as it says', async () => {
    for (const c of table.cases) assert.equal(await answer(c), c.answer, c.name);
  });

  test('a refused sign-up leaves no account and a refused message nothing stored', async () => {
    const before = await cluster.pool.query('select (select count(*) from auth.users) users, ' +
      '(select count(*) from public.messages) messages');
    for (const c of table.cases.filter((row) => row.answer === 'refused')) await answer(c);
    const after = await cluster.pool.query('select (select count(*) from auth.users) users, ' +
      '(select count(*) from public.messages) messages');
    assert.deepEqual(after.rows, before.rows);
  });
});
