// The circle's access table (Tests/AccessTable/access-table.json), which the
// development backend's tests also run, against PostgreSQL with the
// migrations applied: each viewer reads and writes as the platform's client
// role with their own claims.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Cluster, supabaseDir } from './cluster.js';
import { handleDevice } from '../functions/_shared/device.js';
import { handlePair } from '../functions/_shared/pair.js';

const table = JSON.parse(
  readFileSync(join(supabaseDir, '..', 'Tests', 'AccessTable', 'access-table.json'), 'utf8'),
);

let cluster;
const ids = {}; // person → user id
const deviceIds = {}; // label → device id
const secrets = {}; // label → device secret
const linkCodes = {}; // label → the device code a device linked by code used
const photo = (person) => `${ids[person]}/photo-1.jpg`;
const tokenOf = (person) => (person === 'anonymous' ? 'sb_publishable_test' : `token-of-${person}`);

// The edge functions over pool, with each person's token standing for them.
async function callFunction(handler, pool, body, person = 'anonymous', address = '198.51.100.1') {
  const request = new Request('http://functions.test/fn', {
    method: 'POST',
    headers: { Authorization: `Bearer ${tokenOf(person)}`, 'Content-Type': 'application/json', 'x-real-ip': address },
    body: JSON.stringify(person === 'anonymous' ? body : { ...body, access_token: tokenOf(person) }),
  });
  const verifyUser = async (token) => {
    const who = Object.keys(ids).find((p) => tokenOf(p) === token);
    return who ? { id: ids[who], email: table.people[who].email } : null;
  };
  // Codes live their longest, so the device linked by code still waits however long the run.
  const response = await handler(request, { pool, verifyUser, now: () => new Date(), codeTtlSeconds: 600 });
  return { status: response.status, json: await response.json() };
}

// A pool whose transactions are savepoints of db's own, so that what the
// functions do is rolled back with the case.
function poolOver(db) {
  let depth = 0;
  const client = {
    async query(sql, params) {
      if (sql === 'begin') return db.query(`savepoint fn_${++depth}`);
      if (sql === 'commit') return db.query(`release savepoint fn_${depth--}`);
      if (sql === 'rollback') {
        await db.query(`rollback to savepoint fn_${depth}`);
        return db.query(`release savepoint fn_${depth--}`);
      }
      return db.query(sql, params);
    },
    release() {},
  };
  return { query: (sql, params) => db.query(sql, params), connect: async () => client };
}

async function buildFixture(db) {
  for (const [person, p] of Object.entries(table.people)) {
    const r = await db.query(
      `insert into auth.users (email, email_confirmed_at, raw_user_meta_data)
       values ($1, now(), $2) returning id`,
      [p.email, { display_name: p.name }],
    );
    ids[person] = r.rows[0].id;
    if (p.photo) {
      await db.query(
        `insert into storage.objects (bucket_id, name, owner, metadata)
         values ('avatars', $1, $2, '{"mimetype":"image/jpeg"}')`,
        [photo(person), ids[person]],
      );
    }
  }
  for (const d of table.devices.filter((device) => !device.linked_by_code)) {
    const r = await db.query(
      `insert into public.devices (label, platform, owner_id, share_reports_with_circle)
       values ($1, 'linux', $2, $3) returning id`,
      [d.label, ids[d.owner], d.shares],
    );
    const id = (deviceIds[d.label] = r.rows[0].id);
    secrets[d.label] = `secret-of-${id}`;
    await db.query(
      "insert into private.device_secrets (device_id, secret_hash) values ($1, encode(sha256(convert_to($2, 'UTF8')), 'hex'))",
      [id, secrets[d.label]],
    );
    for (const [role, people] of [['steward', d.stewards], ['member', d.members]]) {
      for (const person of people) {
        await db.query(
          'insert into private.circle_members (device_id, email, role) values ($1, $2, $3)',
          [id, table.people[person].email, role],
        );
      }
    }
    await db.query(
      `insert into public.events (device_id, category, event_key, severity)
       values ($1, 'protection', $2, 'info')`,
      [id, d.event],
    );
    await db.query('insert into public.site_reports (device_id, domain) values ($1, $2)', [
      id,
      d.report,
    ]);
  }
  for (const [owner, person] of table.accepted) {
    await db.query(
      'insert into private.circle_acceptances (owner_id, user_id) values ($1, $2)',
      [ids[owner], ids[person]],
    );
  }
  for (const m of table.messages) {
    await db.query(
      `insert into public.messages (owner_id, author_id, author_role, body)
       values ($1, $2, $3, $4)`,
      [ids[m.conversation], ids[m.author], m.author === m.conversation ? 'owner' : 'partner', m.body],
    );
  }
}

// The devices that enrolled themselves and used their owner's device code,
// through the functions, and the acceptances merely tried.
async function linkByCode(pool) {
  for (const d of table.devices.filter((device) => device.linked_by_code)) {
    const email = (person) => table.people[person].email;
    const enrolled = await callFunction(handleDevice, pool, {
      op: 'enroll', label: d.label, platform: 'linux',
      stewards: d.stewards.map(email), members: d.members.map(email),
    });
    const id = (deviceIds[d.label] = enrolled.json.device_id);
    secrets[d.label] = enrolled.json.device_secret;
    const code = (linkCodes[d.label] = (await callFunction(handlePair, pool, { op: 'mint', kind: 'device' }, d.owner)).json.code);
    const claim = await callFunction(handlePair, pool, { op: 'claim', code, device_id: id, device_secret: secrets[d.label] });
    assert.equal(claim.status, 200);
    await pool.query(
      "insert into public.events (device_id, category, event_key, severity) values ($1, 'protection', $2, 'info')",
      [id, d.event],
    );
    await pool.query('insert into public.site_reports (device_id, domain) values ($1, $2)', [id, d.report]);
  }
  for (const [owner, person] of table.tries) {
    await cluster.try(ids[person], 'select public.accept_circle_invitation($1)', [ids[owner]]);
  }
}

// Runs op as viewer, then check as the database owner, in one transaction
// that is rolled back: every case starts from the same circle.
async function inRolledBack(viewer, op, check) {
  const db = await cluster.pool.connect();
  try {
    await db.query('begin');
    const userId = viewer === 'anonymous' ? null : ids[viewer];
    const role = userId ? 'authenticated' : 'anon';
    await db.query('savepoint before_op');
    await db.query(`set local role ${role}`);
    await db.query("select set_config('request.jwt.claims', $1, true)", [
      JSON.stringify(userId ? { sub: userId, role } : { role }),
    ]);
    // And the address the gateway names, as on every request.
    await db.query("select set_config('request.headers', $1, true)", [
      JSON.stringify({ 'x-real-ip': '198.51.100.1' }),
    ]);
    let result;
    try {
      result = await op(db, userId);
      await db.query('release savepoint before_op');
    } catch (error) {
      await db.query('rollback to savepoint before_op');
      result = { error };
    }
    await db.query('reset role');
    return { result, effect: await check(db) };
  } finally {
    await db.query('rollback').catch(() => {});
    db.release();
  }
}

const one = async (db, sql, params) => (await db.query(sql, params)).rows[0];

// Each write operation: what the viewer does, and whether it took effect.
const operations = {
  post_message: (args, viewer) => {
    const body = `${args.conversation}-${args.role}-${viewer}`;
    return {
      op: (db, me) =>
        db.query(
          `insert into public.messages (owner_id, author_id, author_role, body)
           values ($1, $2, $3, $4)`,
          [
            ids[args.conversation],
            args.author ? ids[args.author] : me,
            args.role === 'natural' ? (viewer === args.conversation ? 'owner' : 'partner') : args.role,
            body,
          ],
        ),
      check: async (db) =>
        (await one(db, 'select count(*)::int n from public.messages where body = $1', [body])).n === 1,
    };
  },
  share_reports: (args) => ({
    op: (db) =>
      db.query('update public.devices set share_reports_with_circle = true where owner_id = $1', [
        ids[args.owner],
      ]),
    check: async (db) =>
      (await one(db, 'select bool_and(share_reports_with_circle) s from public.devices where owner_id = $1', [
        ids[args.owner],
      ])).s === true,
  }),
  set_device_owner: (args) => ({
    op: (db, me) =>
      db.query('update public.devices set owner_id = $2 where id = $1', [deviceIds[args.device], me]),
    check: async (db) =>
      (await one(db, 'select owner_id from public.devices where id = $1', [deviceIds[args.device]]))
        .owner_id !== ids[table.devices.find((d) => d.label === args.device).owner],
  }),
  set_avatar_path: (args, viewer) => {
    const profile = args.profile === 'viewer' ? ids[viewer] ?? null : ids[args.profile];
    const path = `${args.folder === 'viewer' ? ids[viewer] ?? 'x' : ids[args.folder]}/photo-9.jpg`;
    return {
      op: (db) => db.query('update public.profiles set avatar_path = $2 where id = $1', [profile, path]),
      check: async (db) =>
        profile !== null &&
        (await one(db, 'select avatar_path from public.profiles where id = $1', [profile]))
          .avatar_path === path,
    };
  },
  upload_avatar: (args) => {
    const name = `${ids[args.folder]}/photo-2.jpg`;
    return {
      op: (db, me) =>
        db.query(
          `insert into storage.objects (bucket_id, name, owner, metadata)
           values ('avatars', $1, $2, '{"mimetype":"image/jpeg"}')`,
          [name, me],
        ),
      check: async (db) =>
        (await one(db, 'select count(*)::int n from storage.objects where name = $1', [name])).n === 1,
    };
  },
  delete_avatar: (args) => ({
    op: (db) =>
      db.query("delete from storage.objects where bucket_id = 'avatars' and name = $1", [
        photo(args.folder),
      ]),
    check: async (db) =>
      (await one(db, 'select count(*)::int n from storage.objects where name = $1', [photo(args.folder)]))
        .n === 0,
  }),
  edit_message: (args) => ({
    op: (db) =>
      db.query("update public.messages set body = 'rewritten' where owner_id = $1", [
        ids[args.conversation],
      ]),
    check: async (db) =>
      (await one(db, "select count(*)::int n from public.messages where body = 'rewritten'")).n > 0,
  }),
  delete_message: (args) => ({
    op: (db) => db.query('delete from public.messages where owner_id = $1', [ids[args.conversation]]),
    check: async (db) =>
      (await one(db, 'select count(*)::int n from public.messages where owner_id = $1', [
        ids[args.conversation],
      ])).n !==
      table.messages.filter((m) => m.conversation === args.conversation).length,
  }),
  insert_row: (args) => {
    const sql = {
      devices: [
        "insert into public.devices (label, platform, owner_id) values ('Forged', 'linux', $1)",
        "select count(*)::int n from public.devices where label = 'Forged'",
      ],
      events: [
        `insert into public.events (device_id, category, event_key, severity)
         values ((select id from public.devices limit 1), 'protection', 'forged', 'critical')`,
        "select count(*)::int n from public.events where event_key = 'forged'",
      ],
      site_reports: [
        `insert into public.site_reports (device_id, domain)
         values ((select id from public.devices limit 1), 'forged.example')`,
        "select count(*)::int n from public.site_reports where domain = 'forged.example'",
      ],
      profiles: [
        "insert into public.profiles (id, display_name) values (gen_random_uuid(), 'Forged')",
        "select count(*)::int n from public.profiles where display_name = 'Forged'",
      ],
    }[args.table];
    return {
      op: (db, me) => db.query(sql[0], args.table === 'devices' ? [me] : []),
      check: async (db) => (await one(db, sql[1])).n > 0,
    };
  },
  accept_invitation: (args, viewer) => ({
    op: (db) => db.query('select public.accept_circle_invitation($1)', [ids[args.owner]]),
    check: async (db) =>
      viewer !== 'anonymous' &&
      (await one(db, 'select private.shares_circle($1, $2) s', [ids[args.owner], ids[viewer]])).s,
  }),
  record_cycle_wins: (args) => ({
    op: async (db) => {
      for (let i = 0; i < (args.times ?? 1); i++) {
        await db.query("select public.record_cycle_wins('macos', $1)", [args.wins]);
      }
    },
    check: async (db) =>
      (await one(db, 'select coalesce(sum(wins), 0)::int n from private.cycle_wins')).n ===
      args.wins * (args.times ?? 1),
  }),
  // The functions run as their own database role, whoever calls them.
  approve_device_link: (args, viewer) => ({
    op: async (db) => {
      await db.query('reset role');
      await callFunction(handlePair, poolOver(db), { op: 'approve', code: linkCodes[args.device] }, viewer);
    },
    check: async (db) =>
      (await one(db, 'select owner_id from public.devices where id = $1', [deviceIds[args.device]]))
        .owner_id === ids[table.devices.find((d) => d.label === args.device).owner],
  }),
  // Sign-up is the platform's authentication service writing auth.users.
  sign_up: (args) => ({
    op: async (db) => {
      await db.query('reset role');
      await db.query('insert into auth.users (email, email_confirmed_at) values ($1, now())', [args.email]);
    },
    check: async (db) =>
      (await one(db, 'select count(*)::int n from auth.users where email = $1', [args.email])).n > 0,
  }),
  // The addresses the device names: as its owner's circle lists them, or, for
  // a device waiting for approval, as the owner is shown them.
  invite: (args) => {
    const device = table.devices.find((d) => d.label === args.device);
    const named = async (db) => {
      if (device.linked_by_code) {
        const { pending } = (await callFunction(handlePair, poolOver(db), { op: 'pending' }, device.owner)).json;
        return pending.addresses.map((a) => a.email).sort();
      }
      // An owned device's circle, and the addresses it named since, which
      // wait for the owner's approval.
      return (await db.query(
        `select email from (
           select cm.email from private.circle_members cm where cm.device_id in (
             select id from public.devices where owner_id = $1)
           union
           select w.email from private.waiting_addresses w where w.device_id in (
             select id from public.devices where owner_id = $1)) named
         order by 1`,
        [ids[device.owner]],
      )).rows.map((r) => r.email);
    };
    let before;
    return {
      op: async (db) => {
        await db.query('reset role');
        before = await named(db);
        await callFunction(handleDevice, poolOver(db), {
          op: 'enroll', device_id: deviceIds[args.device], device_secret: secrets[args.device],
          stewards: [args.email],
        });
      },
      // Any new address counts; taken, it must read as typed with only its
      // ASCII letters lower-cased.
      check: async (db) => {
        const after = JSON.stringify(await named(db));
        if (after === JSON.stringify(before)) return false;
        const folded = args.email.replace(/[A-Z]/g, (c) => c.toLowerCase());
        return after === JSON.stringify([...before, folded].sort()) || `named as ${after}`;
      },
    };
  },
  guess_code: (args) => {
    let status;
    return {
      op: async (db) => {
        await db.query('reset role');
        const pool = poolOver(db);
        const code = (await callFunction(handlePair, pool, { op: 'mint', kind: 'signin' }, 'owner')).json.code;
        for (let i = 0; i < args.wrong; i++) {
          const guess = args.scattered
            ? `ZZZ${i}-ZZZZ`
            : `${code.slice(0, 5)}${code.slice(5) === 'AAAA' ? 'BBBB' : 'AAAA'}`;
          await callFunction(handlePair, pool, { op: 'claim', code: guess });
        }
        status = (await callFunction(handlePair, pool, { op: 'claim', code })).status;
      },
      check: async () => status === 200,
    };
  },
  enroll_devices: (args) => {
    let enrolled = 0;
    return {
      op: async (db) => {
        await db.query('reset role');
        const pool = poolOver(db);
        for (let i = 0; i < args.count; i++) {
          const r = await callFunction(handleDevice, pool, { op: 'enroll', label: `Extra ${i}`, platform: 'linux' });
          if (r.status === 200) enrolled += 1;
        }
      },
      check: async () => enrolled === args.count,
    };
  },
};

async function readAs(viewer, read) {
  const { result } = await inRolledBack(
    viewer,
    async (db) => {
      if (read.table === 'avatars') {
        const r = await db.query("select name from storage.objects where bucket_id = 'avatars'");
        return r.rows.map((row) =>
          Object.keys(ids).find((person) => row.name.startsWith(`${ids[person]}/`)),
        );
      }
      const r = await db.query(`select * from public.${read.table}`);
      const columns = read.key.split(',');
      return r.rows.map((row) => columns.map((c) => String(row[c])).join(','));
    },
    async () => null,
  );
  if (result?.error) return { error: result.error.message };
  return result;
}

describe('access table on PostgreSQL', () => {
  before(async () => {
    cluster = await Cluster.start();
    const db = await cluster.pool.connect();
    try {
      await db.query('begin');
      await buildFixture(db);
      await db.query('commit');
    } finally {
      db.release();
    }
    await linkByCode(cluster.pool);
  });
  after(async () => cluster?.stop());

  for (const read of table.reads) {
    test(`read ${read.name}`, async () => {
      for (const viewer of table.viewers) {
        const seen = await readAs(viewer, read);
        assert.deepEqual(
          Array.isArray(seen) ? [...seen].sort() : seen,
          [...read.visible[viewer]].sort(),
          `${read.name} as ${viewer}`,
        );
      }
    });
  }

  for (const write of table.writes) {
    test(`write ${write.name}`, async () => {
      for (const viewer of table.viewers) {
        const { op, check } = operations[write.op](write.args, viewer);
        const { effect } = await inRolledBack(viewer, op, check);
        assert.equal(effect, write.takes_effect.includes(viewer), `${write.name} as ${viewer}`);
      }
    });
  }
});
