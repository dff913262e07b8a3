// The migrations themselves: each applies whole or not at all, a project
// migrated by any form the first one had upgrades to the same schema without
// losing anyone, and the private helpers that answer about any account are
// no client's to call.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { caseText, loadCases } from './cases.js';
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
      // The first is kept as it was applied, before it had a transaction of
      // its own; every later one brings its own.
      const alone = index > 0;
      if (alone) assert.match(readFileSync(join(migrationsDir, file), 'utf8'), /^begin;$/m, file);
      for (const [form, options] of [['file alone', []], ['single transaction', ['--single-transaction']]]) {
        if (form === 'file alone' && !alone) continue;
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

describe('upgrades', () => {
  const read = (file) => readFileSync(join(migrationsDir, file), 'utf8');
  const [first, second, ...later] = migrationFiles();
  // The first migration as it was applied, and as it was later edited: the
  // same statements inside a transaction of their own.
  const firstForms = [
    ['first as applied', read(first)],
    ['first as later edited', `begin;\n\n${read(first)}\ncommit;\n`],
  ];
  // The second as it was applied, and as it was later edited: the address
  // check left unvalidated for rows named earlier.
  const checked = 'and private.clean_address(email));\n';
  assert.ok(read(second).includes(checked));
  const secondForms = [
    ['second as applied', read(second)],
    ['second as later edited', read(second).replace(checked, 'and private.clean_address(email)) not valid;\n')],
  ];
  const forms = firstForms.flatMap(([a, one]) =>
    secondForms.map(([b, two]) => [`${a}, ${b}`, one, two]));

  // An owner, a supporter who signed up as "ZOË@example.org" and was named
  // and accepted while addresses were stored with lower(), and one named the
  // same way who never signed up.
  const circle = `
    insert into auth.users (id, email, email_confirmed_at) values
      ('00000000-0000-4000-8000-00000000000a', 'jordan@example.org', now()),
      ('00000000-0000-4000-8000-00000000000b', 'ZOË@example.org', now()),
      ('00000000-0000-4000-8000-00000000000c', 'ÅSA@example.org', now());
    insert into public.devices (id, label, platform, owner_id) values
      ('00000000-0000-4000-8000-0000000000d1', 'Laptop', 'linux', '00000000-0000-4000-8000-00000000000a');
    insert into private.circle_members (device_id, email, role) values
      ('00000000-0000-4000-8000-0000000000d1', lower('ZOË@example.org'), 'steward'),
      ('00000000-0000-4000-8000-0000000000d1', lower('Åsa@example.org'), 'member'),
      ('00000000-0000-4000-8000-0000000000d1', lower('PÉTER@example.org'), 'member');
    insert into private.circle_acceptances (owner_id, user_id) values
      ('00000000-0000-4000-8000-00000000000a', '00000000-0000-4000-8000-00000000000b');`;
  const ZOE = '00000000-0000-4000-8000-00000000000b';
  const OWNER = '00000000-0000-4000-8000-00000000000a';

  test('from any form of the first two migrations, the fresh schema and an accepted ZOË@ still supporting', async () => {
    await cluster.freshDatabase('upgrade_fresh');
    for (const file of migrationFiles()) {
      const applied = cluster.psql('upgrade_fresh', read(file));
      assert.ok(applied.ok, `fresh ${file}: ${applied.output}`);
    }
    const fresh = cluster.schemaDump('upgrade_fresh');
    for (const [index, [form, sql, secondSql]] of forms.entries()) {
      const database = `upgrade_${index}`;
      await cluster.freshDatabase(database);
      for (const script of [sql, circle]) {
        const applied = cluster.psql(database, script);
        assert.ok(applied.ok, `${form}: ${applied.output}`);
      }
      // What Zoë's own requests see, asking through a policy's helper (a psql
      // script, so the role and claims hold for the query that follows).
      const asZoe = (helper) => cluster.psql(database, `begin; set local role authenticated;
        select from set_config('request.jwt.claims', '{"sub": "${ZOE}", "role": "authenticated"}', true);
        select ${helper}; commit;`, ['-t', '-A']).output.trim();
      assert.equal(asZoe(`private.supports(auth.uid(), '${OWNER}')`), 't', `${form}: as it was`);
      const applied = cluster.psql(database, secondSql);
      assert.ok(applied.ok, `${form}: ${applied.output}`);
      for (const file of later) {
        const applied = cluster.psql(database, read(file));
        assert.ok(applied.ok, `${form} then ${file}: ${applied.output}`);
      }
      assert.equal(asZoe(`private.caller_supports('${OWNER}')`), 't', `${form}: Zoë still supports`);
      const named = await cluster.query(database,
        'select email, role from private.circle_members order by email');
      assert.deepEqual(named, [
        { email: 'péter@example.org', role: 'member' }, // nobody to match yet: kept as stored
        { email: 'zoË@example.org', role: 'steward' },
        { email: 'Åsa@example.org', role: 'member' }, // invited, to be accepted as before
      ], form);
      const profiles = await cluster.query(database, 'select email from public.profiles order by email');
      assert.deepEqual(profiles.map((p) => p.email).sort(),
        ['jordan@example.org', 'zoË@example.org', 'Åsa@example.org'].sort(), form);
      assert.equal(cluster.schemaDump(database), fresh, form);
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
      'caller_supports', 'fold_address', 'folder_owner', 'plain_name',
    ]);
    const mine = await cluster.try(sam, 'select private.caller_email() email');
    assert.deepEqual(mine.rows, [{ email: 'sam@example.org' }]);
    const anonymous = await cluster.try(null, 'select private.caller_email() email');
    assert.deepEqual(anonymous.rows, [{ email: null }]);
  });

  test('none is callable by a role nobody granted it to', async () => {
    await cluster.pool.query('create role someone_else nologin');
    const callable = await cluster.pool.query(`
      select p.proname from pg_proc p join pg_namespace n on n.oid = p.pronamespace
      where n.nspname = 'private' and has_function_privilege('someone_else', p.oid, 'execute')`);
    assert.deepEqual(callable.rows, []);
  });

  test('functions made later elsewhere keep the usual rights: an extension\'s anyone\'s, public ones the clients\'', async () => {
    await cluster.pool.query('create extension pgcrypto');
    await cluster.pool.query('create function public.made_later() returns integer language sql as $$ select 1 $$');
    await cluster.pool.query('create role someone_else_too nologin');
    for (const [fn, role, callable] of [
      ['public.digest(text, text)', 'someone_else_too', true],
      ['public.digest(text, text)', 'authenticated', true],
      ['public.made_later()', 'authenticated', true],
      ['public.made_later()', 'anon', true],
    ]) {
      const r = await cluster.pool.query('select has_function_privilege($1, $2, \'execute\') ok', [role, fn]);
      assert.equal(r.rows[0].ok, callable, `${fn} as ${role}`);
    }
    const hashed = await cluster.try(sam, "select encode(public.digest('steward', 'sha256'), 'hex') h");
    assert.ok(hashed.ok, hashed.error?.message);
    assert.match(hashed.rows[0].h, /^[0-9a-f]{64}$/);
  });
});

describe('names and addresses', () => {
  test('the tables are what tools/text-rules.js writes from the pinned Unicode data', async () => {
    const { expected, OUTPUTS } = await import('../tools/text-rules.js');
    const want = await expected();
    for (const [name, path] of Object.entries(OUTPUTS)) {
      assert.ok(readFileSync(path, 'utf8') === want[name], `${path} differs: run node tools/text-rules.js`);
    }
  });

  // Each code point but U+0000 (which the database cannot hold) and the
  // surrogates, alone and between the halves of a text, through the
  // database's rule (sql: its select list over code points cp) and the
  // functions' (js); the code points one of them refuses.
  async function compared(sql, js) {
    const rows = await cluster.pool.query(`
      select array_agg(cp order by cp) refused from generate_series(1, 1114111) cp
      where (cp < 55296 or cp > 57343) and not (${sql})`);
    const expected = [];
    for (let cp = 1; cp <= 0x10ffff; cp++) {
      if ((cp < 0xd800 || cp > 0xdfff) && !js(String.fromCodePoint(cp))) expected.push(cp);
    }
    assert.equal(rows.rows[0].refused.length, expected.length);
    assert.deepEqual(rows.rows[0].refused, expected);
    return expected;
  }

  test('the database refuses in a name exactly the characters the functions refuse', async () => {
    const { plainName } = await import('../functions/_shared/common.js');
    const refused = await compared("private.plain_name('Jordan' || chr(cp) || 'Laptop')",
      (ch) => plainName(`Jordan${ch}Laptop`, 200));
    assert.ok(refused.includes(0x200d) && refused.includes(0xfe0f) && refused.includes(0xad));
  });

  test('the database refuses in an address exactly the characters the functions refuse', async () => {
    const { plausibleEmail } = await import('../functions/_shared/common.js');
    const refused = await compared("private.plain_address('zed' || chr(cp) || '@example.org')",
      (ch) => plausibleEmail(`zed${ch}@example.org`));
    assert.ok(refused.includes(0xa0) && refused.includes(0x2028) && !refused.includes(0xe9));
  });

  test('the database and the functions take the same emoji sequences and no other use of their pieces', async () => {
    const { plainName, plausibleEmail } = await import('../functions/_shared/common.js');
    const table = loadCases('names');
    for (const c of [...table.accepted_names, ...table.refused_names]) {
      const text = caseText(c.text);
      const r = await cluster.pool.query('select private.plain_name($1) ok', [text]);
      assert.equal(r.rows[0].ok, plainName(text, 200), c.name);
    }
    for (const c of table.cases.filter((row) => row.field === 'address')) {
      const text = caseText(c.text);
      const r = await cluster.pool.query('select private.plain_address($1) ok', [text]);
      assert.equal(r.rows[0].ok, plausibleEmail(text), c.name);
    }
  });
});
