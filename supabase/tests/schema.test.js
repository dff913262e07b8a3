// The migrations themselves: each applies whole or not at all, and the
// private helpers that answer about any account are no client's to call.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Cluster, migrationFiles, migrationsDir } from './cluster.js';

let cluster;
before(async () => {
  cluster = await Cluster.start();
});
after(async () => cluster?.stop());

const FAILURE = "do $$ begin raise exception 'forced failure'; end $$;\n";

// The migration's text with a failing statement between two of its
// statements, about half-way through.
function brokenHalfWay(sql) {
  const ends = [...sql.matchAll(/;\n(?=\n)/g)].map((m) => m.index + 2);
  const middle = ends[Math.floor(ends.length / 2)];
  return `${sql.slice(0, middle)}${FAILURE}${sql.slice(middle)}`;
}

// Everything a database holds beyond what the platform itself made: schemas,
// relations, functions, policies, columns and constraints.
async function footprint(database) {
  const [row] = await cluster.query(database, `
    select
      (select count(*) from pg_namespace where nspname = 'private')::int schemas,
      (select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace
        where n.nspname in ('public', 'private'))::int relations,
      (select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace
        where n.nspname in ('public', 'private'))::int functions,
      (select count(*) from pg_policy)::int policies,
      (select count(*) from pg_attribute)::int columns,
      (select count(*) from pg_constraint)::int constraints,
      (select count(*) from storage.buckets)::int buckets`);
  return row;
}

describe('migrations', () => {
  const files = migrationFiles();

  test('each migration broken half-way leaves the database as it found it', async () => {
    for (const [index, file] of files.entries()) {
      for (const [form, options] of [['file alone', []], ['single transaction', ['--single-transaction']]]) {
        const database = `broken_${index}_${form === 'file alone' ? 'a' : 'b'}`;
        await cluster.freshDatabase(database);
        for (const earlier of files.slice(0, index)) {
          const applied = cluster.psql(database, readFileSync(join(migrationsDir, earlier), 'utf8'), options);
          assert.ok(applied.ok, applied.output);
        }
        const before = await footprint(database);
        const sql = readFileSync(join(migrationsDir, file), 'utf8');
        const broken = cluster.psql(database, brokenHalfWay(sql), options);
        assert.equal(broken.ok, false, `${file} (${form}) should have failed`);
        assert.match(broken.output, /forced failure/);
        assert.deepEqual(await footprint(database), before, `${file} (${form})`);
        // And the same file unbroken applies.
        const whole = cluster.psql(database, sql, options);
        assert.ok(whole.ok, `${file} (${form}): ${whole.output}`);
      }
    }
  });
});

describe('private helpers', () => {
  let jordan;
  let sam;
  before(async () => {
    const add = async (email) =>
      (await cluster.pool.query(
        'insert into auth.users (email, email_confirmed_at) values ($1, now()) returning id', [email],
      )).rows[0].id;
    jordan = await add('jordan@example.org');
    sam = await add('sam@example.org');
  });

  test('no client role reads an address or a circle through them', async () => {
    const calls = [
      ['select private.confirmed_email($1)', [jordan]],
      ['select private.supports($1, $2)', [sam, jordan]],
      ['select * from private.supported_owners($1)', [sam]],
      ['select private.shares_circle($1, $2)', [sam, jordan]],
      ['select private.can_read_device($1, gen_random_uuid())', [jordan]],
      ['select private.can_read_reports($1, gen_random_uuid())', [jordan]],
      ["select private.take_rate('enroll', 'x', 1, 60)", []],
    ];
    for (const viewer of [sam, null]) {
      for (const [sql, params] of calls) {
        const r = await cluster.try(viewer, sql, params);
        assert.equal(r.ok, false, `${sql} as ${viewer ? 'a user' : 'anonymous'}`);
        assert.equal(r.error.code, '42501', sql);
      }
    }
  });

  test('the ones policies call answer only about the caller', async () => {
    const callable = await cluster.pool.query(`
      select p.proname from pg_proc p join pg_namespace n on n.oid = p.pronamespace
      where n.nspname = 'private'
        and (has_function_privilege('anon', p.oid, 'execute')
             or has_function_privilege('authenticated', p.oid, 'execute'))
      order by 1`);
    assert.deepEqual(callable.rows.map((r) => r.proname), [
      'caller_email', 'caller_reads_device', 'caller_reads_reports', 'caller_shares_circle',
      'caller_supports', 'fold_address', 'folder_owner',
    ]);
    const mine = await cluster.try(sam, 'select private.caller_email() email');
    assert.deepEqual(mine.rows, [{ email: 'sam@example.org' }]);
    const anonymous = await cluster.try(null, 'select private.caller_email() email');
    assert.deepEqual(anonymous.rows, [{ email: null }]);
  });
});
