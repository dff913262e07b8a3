// The consent cases (Tests/BackendCases/consent.json), which the development
// backend's tests also run over HTTP, against PostgreSQL with the migrations
// applied: what a paired device and a phone's sign-in may change without the
// consent of the people it touches. Each case has its own people (their
// addresses carry the case's number), so the cases share one database.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { caseText, loadCases } from './cases.js';
import { Cluster } from './cluster.js';
import { handleDevice } from '../functions/_shared/device.js';
import { handlePair } from '../functions/_shared/pair.js';

const table = loadCases('consent');
const KEY = 'sb_publishable_test';

let cluster;
before(async () => {
  cluster = await Cluster.start();
});
after(async () => cluster?.stop());

const sorted = (pairs) => pairs.map(([email, role]) => `${role} ${email}`).sort();

// One case's people, clock, and the laptop or the phone it plays.
class Run {
  ids = {};
  tokens = {};
  users = new Map(); // token → user
  clock = new Date('2026-12-18T10:00:00Z');
  device = null;
  secret = null;
  code = null;
  claimToken = null;

  constructor(number) {
    this.number = number;
  }

  // A person's address; one of the "others" is named by that word.
  email(person) {
    const name = person in table.people ? caseText(table.people[person]) : person;
    return `${name}.${this.number}@example.org`;
  }

  // The addresses of a list of people, or of { others: N }: other1 … otherN.
  emails(people) {
    if (!Array.isArray(people)) {
      return Array.from({ length: people.others }, (_, k) => this.email(`other${k + 1}`));
    }
    return people.map((p) => this.email(p));
  }

  async call(handler, body, person = null, pool = cluster.pool) {
    const token = person ? this.tokens[person] : KEY;
    const request = new Request('http://functions.test/fn', {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, apikey: KEY, 'Content-Type': 'application/json',
        'x-real-ip': '192.0.2.7' },
      body: JSON.stringify(person ? { ...body, access_token: token } : body),
    });
    const response = await handler(request, {
      pool,
      verifyUser: async (t) => this.users.get(t) ?? null,
      issueSession: async (userId) => ({ access_token: `session-for-${userId}` }),
      now: () => this.clock,
      codeTtlSeconds: table.code_seconds,
    });
    return { status: response.status, json: await response.json() };
  }

  async start(setup) {
    for (const person of Object.keys(table.people)) {
      const r = await cluster.pool.query(
        `insert into auth.users (email, email_confirmed_at, raw_user_meta_data)
         values ($1, now(), $2) returning id`,
        [this.email(person), { display_name: caseText(table.people[person]) }],
      );
      this.ids[person] = r.rows[0].id;
      this.tokens[person] = `token-of-${person}-${this.number}`;
      const session = await cluster.pool.query('insert into auth.sessions (user_id) values ($1) returning id',
        [this.ids[person]]);
      this.users.set(this.tokens[person],
        { id: this.ids[person], email: this.email(person), session: session.rows[0].id });
    }
    if (setup === 'approved device') await this.approveLaptop();
  }

  async approveLaptop() {
    const enrolled = await this.call(handleDevice, {
      op: 'enroll', label: "Jordan's Laptop", platform: 'linux',
      stewards: this.emails(['steward']), members: this.emails(['member']),
    });
    assert.equal(enrolled.status, 200);
    this.device = enrolled.json.device_id;
    this.secret = enrolled.json.device_secret;
    const code = (await this.call(handlePair, { op: 'mint', kind: 'device' }, 'owner')).json.code;
    const claimed = await this.call(handlePair, {
      op: 'claim', code, device_id: this.device, device_secret: this.secret,
    });
    assert.equal(claimed.status, 200);
    assert.equal((await this.call(handlePair, { op: 'approve', code }, 'owner')).status, 200);
    for (const person of ['steward', 'member']) assert.equal(await this.accept(person), 204);
    assert.equal((await this.call(handleDevice, {
      op: 'report', device_id: this.device, device_secret: this.secret, domain: 'laptop.example',
    })).status, 201);
    assert.ok((await cluster.try(this.ids.owner,
      'insert into public.messages (owner_id, body) values ($1, $2)', [this.ids.owner, "Jordan's note"])).ok);
  }

  // The answer the REST interface would give: 204, or 404 for no invitation.
  async accept(person) {
    const r = await cluster.try(this.ids[person], 'select public.accept_circle_invitation($1)', [this.ids.owner]);
    if (r.ok) return 204;
    return r.error.code === 'P0002' ? 404 : `error ${r.error.code}`;
  }

  async rows(sql, params = [], reader = 'owner') {
    const r = await cluster.try(this.ids[reader], sql, params);
    assert.ok(r.ok, r.error?.message);
    return sorted(r.rows.map(({ email, role }) => [email, role]));
  }

  expected(list) {
    return sorted(list.map(([person, role]) => [this.email(person), role]));
  }

  async count(person, sql, params = []) {
    const r = await cluster.try(this.ids[person], sql, params);
    assert.ok(r.ok, r.error?.message);
    return r.rows[0].n;
  }

  async step(s) {
    const where = JSON.stringify(s);
    if ('enroll' in s) {
      const body = { op: 'enroll', device_id: this.device, device_secret: this.secret };
      for (const list of ['stewards', 'members']) {
        if (list in s.enroll) body[list] = this.emails(s.enroll[list]);
      }
      assert.equal((await this.call(handleDevice, body)).status, s.status, where);
    } else if ('accept' in s) {
      assert.equal(await this.accept(s.accept), s.status, where);
    } else if ('circle' in s) {
      assert.deepEqual(
        await this.rows('select email, role from public.circle_members where owner_id = $1', [this.ids.owner]),
        this.expected(s.circle), where);
    } else if ('waiting' in s) {
      assert.deepEqual(await this.rows('select email, role from public.waiting_addresses', [], s.as ?? 'owner'),
        this.expected(s.waiting), where);
    } else if ('waiting_count' in s) {
      assert.equal(await this.count('owner', 'select count(*)::int n from public.waiting_addresses'),
        s.waiting_count, where);
    } else if ('reads' in s) {
      assert.equal(await this.count(s.reads,
        'select count(*)::int n from public.messages where owner_id = $1', [this.ids.owner]), s.messages, where);
      assert.equal(await this.count(s.reads, 'select count(*)::int n from public.site_reports'), s.reports, where);
    } else if ('approve_address' in s || 'remove_address' in s) {
      const approve = 'approve_address' in s;
      const body = approve
        ? { op: 'approve_address', device_id: this.device, email: this.email(s.approve_address[0]),
          role: s.approve_address[1] }
        : { op: 'remove_address', device_id: this.device, email: this.email(s.remove_address) };
      assert.equal((await this.call(handlePair, body, s.by)).status, s.status, where);
    } else if ('mint' in s) {
      this.code = (await this.call(handlePair, { op: 'mint', kind: s.mint }, 'owner')).json.code;
    } else if ('phone_claims' in s) {
      const claimed = await this.call(handlePair, { op: 'claim', code: this.code, label: 'Phone', platform: 'ios' });
      assert.equal(claimed.status, 200, where);
      this.claimToken = claimed.json.claim_token;
    } else if ('decide' in s) {
      assert.equal((await this.call(handlePair, { op: s.decide, code: this.code }, 'owner')).status, s.status, where);
    } else if ('revoke' in s) {
      assert.equal((await this.call(handlePair, { op: 'revoke' }, 'owner')).status, 200, where);
    } else if ('signs_out_everywhere' in s) {
      // As the platform's sign-out with scope "global": the account's sessions end.
      await cluster.pool.query('delete from auth.sessions where user_id = $1', [this.ids[s.signs_out_everywhere]]);
    } else if ('advance_seconds' in s) {
      this.clock = new Date(this.clock.getTime() + s.advance_seconds * 1000);
    } else if ('claim_status' in s) {
      const told = (await this.call(handlePair, { op: 'claim_status', claim_token: this.claimToken })).json;
      assert.equal(told.status, s.claim_status, `${where} → ${JSON.stringify(told)}`);
      assert.equal('session' in told, s.session, where);
    } else {
      assert.fail(`unknown step ${where}`);
    }
  }
}

describe('consent cases', () => {
  table.cases.forEach((c, number) => {
    test(c.name, async () => {
      const run = new Run(number);
      await run.start(c.setup);
      for (const s of c.steps) await run.step(s);
    });
  });
});

describe('concurrency', () => {
  test('enrolling and approving the same waiting addresses at once never fail', async () => {
    const run = new Run(table.cases.length);
    await run.start('approved device');
    // As many connections as requests in flight, as separate function
    // instances have.
    const pool = cluster.newPool(40);
    try {
      const device = { device_id: run.device, device_secret: run.secret };
      for (let round = 0; round < 10; round++) {
        const addresses = Array.from({ length: 20 }, (_, i) => `new${round}-${i}.${run.number}@example.org`);
        const named = await run.call(handleDevice, { op: 'enroll', ...device, members: addresses });
        assert.equal(named.status, 200);
        // Each address named again (now as steward) while the owner approves it as a member.
        const answers = await Promise.all(addresses.flatMap((email) => [
          run.call(handleDevice, { op: 'enroll', ...device, stewards: [email] }, null, pool),
          run.call(handlePair, { op: 'approve_address', device_id: run.device, email, role: 'member' },
            'owner', pool),
        ]));
        answers.forEach((answer, i) => {
          const allowed = i % 2 === 0 ? [200] : [200, 404];
          assert.ok(allowed.includes(answer.status), `round ${round}: ${i} ${JSON.stringify(answer)}`);
        });
        // The owner clears what is left waiting, so the next round names its
        // addresses under the bound on waiting addresses.
        // Each row reads "role address".
        const left = new Set((await run.rows('select email, role from public.waiting_addresses'))
          .map((row) => row.slice(row.indexOf(' ') + 1)));
        for (const email of left) {
          const removed = await run.call(handlePair, { op: 'remove_address', device_id: run.device, email }, 'owner');
          assert.equal(removed.status, 200, `${email}: ${JSON.stringify(removed)}`);
        }
      }
    } finally {
      await pool.end();
    }
  });
});
