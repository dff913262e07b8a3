// The "device" function: the protection service's side of the circle. A new
// device enrols with its label, platform and the addresses of its stewards
// and members and gets an id and a secret; with those it is claimed by a
// signed-in account, and posts events, site reports and heartbeats.
//
// New devices are enrolled anonymously, so each address may enrol only so
// many an hour. While a device's claim of a device code waits for the
// account holder, who is shown the addresses it names, it names no new one.
// Once it has an owner it repeats what the owner approved: an address it
// names afterwards, or a member it names steward, waits for the owner's
// approval, and it never demotes a steward.
//
// deps: { pool, verifyUser(token) → {id, email} | null, now() → Date }
import {
  clientAddress, failure, guarded, MAX_LABEL, MAX_PLATFORM, nameField, normalizeEmail, plausibleEmail,
  randomToken, readObject, reply, sameText, sha256Hex, takeRate, text, transaction,
} from './common.js';

export const NEW_DEVICES_PER_ADDRESS = 20;
export const NEW_DEVICE_WINDOW_SECONDS = 3600;

export const NOT_PLAIN =
  'A device\'s name and platform must be short plain text on one line, without hidden or reordering characters.';
const WAITING =
  'This device waits for its owner\'s approval; it can name nobody new until then.';

// The owner answers each address waiting for them by hand, and a circle is a
// few people: twenty is more than a circle gathers between two answers, and
// a list the owner can still read through. A device that would leave more
// waiting names nobody new until the owner has answered.
export const MAX_WAITING_ADDRESSES = 20;
const TOO_MANY_WAITING =
  'Too many addresses wait for the owner\'s approval; this device can name nobody new until the owner has answered.';

export const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

// The device's id when "device_id" and "device_secret" match, else null.
export async function checkDevice(db, body) {
  const id = text(body, 'device_id', 64);
  const secret = text(body, 'device_secret', 128);
  if (!id || !secret || !UUID.test(id)) return null;
  const r = await db.query('select secret_hash from private.device_secrets where device_id = $1', [id]);
  if (r.rows.length === 0) return null;
  return sameText(await sha256Hex(secret), r.rows[0].secret_hash) ? id : null;
}

function people(body) {
  const out = [];
  for (const [list, role] of [['stewards', 'steward'], ['members', 'member']]) {
    if (!(list in body)) continue;
    const arr = body[list];
    if (!Array.isArray(arr) || arr.length > 50) return `${list} must be a list of addresses.`;
    for (const entry of arr) {
      const email = normalizeEmail(entry);
      if (!plausibleEmail(email)) return `Not an e-mail address in ${list}.`;
      out.push([email, role]);
    }
  }
  return out;
}

// Whether the device waits for its owner's approval and named holds an
// address, or a role, it has not named before.
async function namesSomeoneNew(db, device, named, now) {
  const waiting = await db.query(
    "select 1 from private.pair_claims where device_id = $1 and status = 'pending' and expires_at > $2",
    [device, now],
  );
  if (waiting.rows.length === 0) return false;
  const known = await db.query('select email, role from private.circle_members where device_id = $1', [
    device,
  ]);
  const has = new Set(known.rows.map(({ email, role }) => `${role} ${email}`));
  return named.some(([email, role]) => !has.has(`${role} ${email}`));
}

// Whether naming named would leave more than MAX_WAITING_ADDRESSES addresses
// of the device waiting for its owner: those waiting already, and those it
// names anew (an address not yet waiting, unless the device named it before
// in that role or as steward).
async function tooManyWaiting(db, device, named) {
  const r = await db.query(
    `select (select count(*) from private.waiting_addresses where device_id = $1)
          + (select count(distinct n.email) from unnest($2::text[], $3::text[]) n (email, role)
             where not exists (select 1 from private.waiting_addresses w
                               where w.device_id = $1 and w.email = n.email)
               and not exists (select 1 from private.circle_members c
                               where c.device_id = $1 and c.email = n.email
                                 and c.role in (n.role, 'steward'))) > $4 as over`,
    [device, named.map(([email]) => email), named.map(([, role]) => role), MAX_WAITING_ADDRESSES],
  );
  return r.rows[0].over;
}

function optionalText(body, key, maxBytes) {
  if (body[key] === undefined || body[key] === null) return { value: null };
  const value = text(body, key, maxBytes);
  return value === undefined ? { bad: true } : { value };
}

export function handleDevice(request, deps) {
  return guarded(async () => {
    if (request.method !== 'POST') return failure(405, 'Use POST.');
    const body = await readObject(request);
    if (body instanceof Response) return body;
    const op = text(body, 'op', 32);
    if (!op) return failure(400, 'Say which operation: "op" is missing.');
    const { pool } = deps;

    if (op === 'enroll') {
      const named = people(body);
      if (typeof named === 'string') return failure(400, named);
      const chosenLabel = nameField(body, 'label', MAX_LABEL);
      const chosenPlatform = nameField(body, 'platform', MAX_PLATFORM);
      if (chosenLabel.bad || chosenPlatform.bad) return failure(400, NOT_PLAIN);
      const label = chosenLabel.value;
      const platform = chosenPlatform.value;
      const now = deps.now?.() ?? new Date();
      return transaction(pool, async (db) => {
        let id;
        let answer;
        let owned = false;
        if ('device_id' in body) {
          id = await checkDevice(db, body);
          if (!id) return failure(401, 'Unknown device or wrong device secret.');
          // Locked, as a claim locks it, so a claim and new names never cross.
          await db.query('select 1 from public.devices where id = $1 for update', [id]);
          if (named.length > 0 && (await namesSomeoneNew(db, id, named, now))) {
            return failure(409, WAITING);
          }
          const d = await db.query('select owner_id from public.devices where id = $1', [id]);
          owned = d.rows[0].owner_id !== null;
          if (owned && named.length > 0 && (await tooManyWaiting(db, id, named))) {
            return failure(409, TOO_MANY_WAITING);
          }
          if (label) await db.query('update public.devices set label = $1 where id = $2', [label, id]);
          answer = { device_id: id };
        } else {
          if (!label || !platform) return failure(400, 'A new device needs "label" and "platform".');
          const address = clientAddress(request);
          const allowed = address === null || await takeRate(db, 'enroll', address,
            NEW_DEVICES_PER_ADDRESS, NEW_DEVICE_WINDOW_SECONDS, now);
          if (!allowed) return failure(429, 'Too many new devices from this address. Try again later.');
          const secret = randomToken(32);
          const r = await db.query(
            'insert into public.devices (label, platform) values ($1, $2) returning id',
            [label, platform],
          );
          id = r.rows[0].id;
          await db.query('insert into private.device_secrets (device_id, secret_hash) values ($1, $2)', [
            id,
            await sha256Hex(secret),
          ]);
          answer = { device_id: id, device_secret: secret };
        }
        for (const [email, role] of named) {
          const known = await db.query(
            'select role from private.circle_members where device_id = $1 and email = $2',
            [id, email],
          );
          const was = known.rows[0]?.role;
          if (was === role || was === 'steward') continue;
          await db.query(
            `insert into private.${owned ? 'waiting_addresses' : 'circle_members'} (device_id, email, role)
             values ($1, $2, $3)
             on conflict (device_id, email) do update set role = excluded.role`,
            [id, email, role],
          );
        }
        return reply(200, answer);
      });
    }

    const device = await checkDevice(pool, body);
    if (!device) return failure(401, 'Unknown device or wrong device secret.');

    if (op === 'claim') {
      // The account comes from the user's access token, passed in the body
      // so that it never appears on a command line.
      const token = text(body, 'access_token', 4096);
      const user = token ? await deps.verifyUser(token) : null;
      if (!user) return failure(401, 'The access token is not valid: sign in again.');
      return transaction(pool, async (db) => {
        const r = await db.query('select owner_id from public.devices where id = $1 for update', [device]);
        if (r.rows[0].owner_id !== null && r.rows[0].owner_id !== user.id) {
          return failure(409, 'This device is linked to another account.');
        }
        await db.query('update public.devices set owner_id = $1, disenrolled_at = null where id = $2', [
          user.id,
          device,
        ]);
        return reply(200, { device_id: device, owner_id: user.id });
      });
    }
    if (op === 'event') {
      const category = text(body, 'category', 64);
      const key = text(body, 'event_key', 64);
      const severity = text(body, 'severity', 32);
      const message = optionalText(body, 'message', 2000);
      if (message.bad) return failure(400, '"message" must be a text of at most 2000 bytes.');
      if (!category || !key || !severity) {
        return failure(400, 'An event needs "category", "event_key" and "severity".');
      }
      return transaction(pool, async (db) => {
        const r = await db.query(
          `insert into public.events (device_id, category, event_key, severity, message)
           values ($1, $2, $3, $4, $5) returning id`,
          [device, category, key, severity, message.value],
        );
        await db.query('update public.devices set last_heartbeat_at = now() where id = $1', [device]);
        return reply(201, { id: r.rows[0].id });
      });
    }
    if (op === 'report') {
      const domain = text(body, 'domain', 253);
      const note = optionalText(body, 'note', 2000);
      if (note.bad) return failure(400, '"note" must be a text of at most 2000 bytes.');
      const source = 'source' in body ? text(body, 'source', 64) : 'user';
      if (!domain || !source) return failure(400, 'A report needs "domain" (and a short "source").');
      const r = await pool.query(
        'insert into public.site_reports (device_id, domain, note, source) values ($1, $2, $3, $4) returning id',
        [device, domain, note.value, source],
      );
      return reply(201, { id: r.rows[0].id });
    }
    if (op === 'heartbeat') {
      await pool.query('update public.devices set last_heartbeat_at = now() where id = $1', [device]);
      return reply(200, { ok: true });
    }
    return failure(400, `Unknown operation "${op}".`);
  });
}
