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

describe('names stored before the name rule', () => {
  // Rows as the functions and the sign-up trigger wrote them before names
  // were checked: three devices of Jordan's with labels the rule refuses
  // (an emoji with its presentation selector, a private-use character, a
  // soft hyphen), Kim's display name with a presentation selector, and a
  // phone's sign-in claim waiting with a line separator in its label, next
  // to one whose code ran out.
  const CLOCK = new Date('2026-12-18T12:00:00Z');
  const JORDAN = '00000000-0000-4000-8000-0000000000a1';
  const KIM = '00000000-0000-4000-8000-0000000000a2';
  const labels = ['Sam’s 🖥️ desk', '\uF8FF MacBook', 'Lap\u00adtop'];
  const devices = labels.map((_, i) => `00000000-0000-4000-8000-0000000000d${i + 1}`);
  const secret = (i) => `secret-of-device-${i}`;

  async function writeOldRows(database) {
    await cluster.query(database, `
      insert into auth.users (id, email, email_confirmed_at, raw_user_meta_data) values
        ($1, 'jordan@example.org', now(), '{"display_name": "Jordan"}'),
        ($2, 'kim@example.org', now(), '{"display_name": "Kim ☕️"}')`, [JORDAN, KIM]);
    const { sha256Hex } = await import('../functions/_shared/common.js');
    for (const [i, label] of labels.entries()) {
      await cluster.query(database,
        "insert into public.devices (id, label, platform) values ($1, $2, 'linux')", [devices[i], label]);
      await cluster.query(database,
        'insert into private.device_secrets (device_id, secret_hash) values ($1, $2)',
        [devices[i], await sha256Hex(secret(i))]);
      await cluster.query(database, 'update public.devices set owner_id = $1 where id = $2',
        [JORDAN, devices[i]]);
    }
    const minutes = (n) => new Date(CLOCK.getTime() + n * 60000);
    for (const [code, expires] of [['ABCD-EFGH', minutes(-60)], ['HJKM-NPQR', minutes(2)]]) {
      await cluster.query(database, `
        insert into private.pair_codes (code, owner_id, kind, expires_at, state)
        values ($1, $2, 'signin', $3, 'used')`, [code, JORDAN, expires]);
      await cluster.query(database, `
        insert into private.pair_claims
          (code, owner_id, label, platform, verification_code, token_hash, status, expires_at)
        values ($1, $2, 'Phone\u2028Sam', 'ios', '123456', $3, 'pending', $4)`,
      [code, JORDAN, `hash-of-${code}`, expires]);
    }
  }

  test('keep every write that does not change them after the upgrade', async () => {
    const database = 'upgrade_names';
    const read = (file) => readFileSync(join(migrationsDir, file), 'utf8');
    const files = migrationFiles();
    const rule = files.indexOf('20261218110000_names_and_limits.sql');
    assert.ok(rule > 0);
    await cluster.freshDatabase(database);
    for (const file of files.slice(0, rule)) {
      const applied = cluster.psql(database, read(file));
      assert.ok(applied.ok, `${file}: ${applied.output}`);
    }
    await writeOldRows(database);
    for (const file of files.slice(rule)) {
      const applied = cluster.psql(database, read(file));
      assert.ok(applied.ok, `${file}: ${applied.output}`);
    }

    const { handleDevice } = await import('../functions/_shared/device.js');
    const { handlePair } = await import('../functions/_shared/pair.js');
    const pool = cluster.newPool(3, database);
    try {
      const deps = {
        pool,
        verifyUser: async (token) => (token === 'token-of-jordan' ? { id: JORDAN } : null),
        issueSession: async () => ({}),
        now: () => CLOCK,
        codeTtlSeconds: 120,
      };
      const call = async (handler, body, token = 'sb_publishable_test') => {
        const response = await handler(new Request('http://functions.test/fn', {
          method: 'POST',
          headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
          body: JSON.stringify(body),
        }), deps);
        return { status: response.status, json: await response.json() };
      };
      for (const [i, id] of devices.entries()) {
        const creds = { device_id: id, device_secret: secret(i) };
        const turnedOff = await call(handleDevice, {
          op: 'event', ...creds, category: 'protection', event_key: 'protection_off',
          severity: 'critical', message: 'Protection was turned off',
        });
        assert.equal(turnedOff.status, 201, `event of ${labels[i]}: ${JSON.stringify(turnedOff.json)}`);
        assert.equal((await call(handleDevice, { op: 'heartbeat', ...creds })).status, 200, labels[i]);
        assert.equal((await call(handleDevice, { op: 'report', ...creds, domain: 'docs.example.com' })).status,
          201, labels[i]);
        assert.equal((await call(handleDevice, {
          op: 'enroll', ...creds, stewards: ['sam@example.org'],
        })).status, 200, labels[i]);
      }
      const stored = await pool.query(
        `select count(*)::int n from public.events
         where severity = 'critical' and message = 'Protection was turned off'`);
      assert.equal(stored.rows[0].n, 3);

      // As the REST interface runs them for the owner and for Kim.
      const shared = await cluster.as(JORDAN, (client) => client.query(
        'update public.devices set share_reports_with_circle = true where owner_id = $1', [JORDAN]), { pool });
      assert.equal(shared.rowCount, 3);
      const photo = await cluster.as(KIM, (client) => client.query(
        'update public.profiles set avatar_path = $1 where id = $2', [`${KIM}/photo.jpg`, KIM]), { pool });
      assert.equal(photo.rowCount, 1);

      for (let i = 0; i < 3; i++) {
        const minted = await call(handlePair, { op: 'mint', kind: 'signin', access_token: 'token-of-jordan' },
          'token-of-jordan');
        assert.equal(minted.status, 200, `mint ${i}: ${JSON.stringify(minted.json)}`);
      }
      // The claim still waiting was withdrawn by the new code; the one whose
      // code had run out stays as it was, read as expired.
      const claims = await pool.query('select code, label, status from private.pair_claims order by code');
      assert.deepEqual(claims.rows, [
        { code: 'ABCD-EFGH', label: 'Phone\u2028Sam', status: 'pending' },
        { code: 'HJKM-NPQR', label: 'Phone\u2028Sam', status: 'denied' },
      ]);

      // The names are kept as they were chosen, and the rule holds for a
      // name written now, to an old row too.
      const kept = await pool.query('select label from public.devices order by id');
      assert.deepEqual(kept.rows.map((r) => r.label), labels);
      const kim = await pool.query('select display_name, avatar_path from public.profiles where id = $1', [KIM]);
      assert.deepEqual(kim.rows, [{ display_name: 'Kim ☕️', avatar_path: `${KIM}/photo.jpg` }]);
      await assert.rejects(
        pool.query('update public.devices set label = $1 where id = $2', ['Desk\u2028two', devices[0]]),
        (e) => e.code === '23514');
      await assert.rejects(
        pool.query('update public.profiles set display_name = $1 where id = $2', ['', KIM]),
        (e) => e.code === '23514');
      await assert.rejects(
        pool.query("update private.pair_claims set platform = 'i\u00adOS' where code = 'ABCD-EFGH'"),
        (e) => e.code === '23514');
      assert.equal((await pool.query('update public.devices set label = $1 where id = $2',
        ['Sam’s desk', devices[0]])).rowCount, 1);
    } finally {
      await pool.end();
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
