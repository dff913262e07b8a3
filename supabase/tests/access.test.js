// The circle's access table (Tests/AccessTable/access-table.json), which the
// development backend's tests also run, against PostgreSQL with the
// migrations applied: each viewer reads and writes as the platform's client
// role with their own claims.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Cluster, supabaseDir } from './cluster.js';

const table = JSON.parse(
  readFileSync(join(supabaseDir, '..', 'Tests', 'AccessTable', 'access-table.json'), 'utf8'),
);

let cluster;
const ids = {}; // person → user id
const deviceIds = {}; // label → device id
const photo = (person) => `${ids[person]}/photo-1.jpg`;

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
  for (const d of table.devices) {
    const r = await db.query(
      `insert into public.devices (label, platform, owner_id, share_reports_with_circle)
       values ($1, 'linux', $2, $3) returning id`,
      [d.label, ids[d.owner], d.shares],
    );
    const id = (deviceIds[d.label] = r.rows[0].id);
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
    op: (db) => db.query("select public.record_cycle_wins('macos', $1)", [args.wins]),
    check: async (db) =>
      (await one(db, 'select coalesce(sum(wins), 0)::int n from private.cycle_wins')).n === args.wins,
  }),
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
