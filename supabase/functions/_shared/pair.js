// The "pair" function. The account holder (signed in, with the same access
// token in the header and the body) mints sign-in and device codes, sees the
// sign-in waiting for approval, approves, denies or withdraws. A phone, with
// the publishable key alone, claims a sign-in code and polls for the outcome;
// a set-up device claims a device code with its own credentials and waits,
// like a phone, until the account holder has seen and approved it.
//
// A code is found by its first half; a wrong second half counts against that
// code, which is spent after a handful of wrong guesses, and every wrong
// guess counts against the address it came from. A claim lives no longer
// than its code, and a new code withdraws the claims still waiting on older
// ones, so only a claim on a code the account holder just showed waits for
// them. A device's claim is shown with the addresses it names.
//
// An approved sign-in is handed over only while the account holder's session
// that approved it lasts: signing out there, or everywhere, withdraws it.
//
// deps: { pool, verifyUser(token) → {id, email, session} | null,
//         issueSession(userId) → a sign-in reply, now() → Date,
//         codeTtlSeconds (default 120, at most 600) }
import {
  addressField, bearer, clientAddress, failure, guarded, MAX_LABEL, MAX_PLATFORM, nameField, plainName, plausibleEmail, randomFrom,
  randomToken, rateFull, readObject,
  reply, sameText, sha256Hex, takeRate, text, transaction,
} from './common.js';
import { checkDevice, NOT_PLAIN, UUID } from './device.js';

const CODE_ALPHABET = 'ABCDEFGHJKMNPQRSTVWXYZ23456789'; // no look-alikes

function newCode() {
  const raw = randomFrom(CODE_ALPHABET, 8);
  return `${raw.slice(0, 4)}-${raw.slice(4)}`;
}

export const MAX_CODE_TTL_SECONDS = 600;
export const WRONG_GUESSES_PER_CODE = 5;
export const WRONG_GUESSES_PER_ADDRESS = 10;
export const GUESS_WINDOW_SECONDS = 900;
export const CODES_PER_ACCOUNT = 20;
export const CODE_WINDOW_SECONDS = 3600;
const TOO_MANY_CODES = 'Too many new codes. Wait a while, then try again.';

// A code's lifetime in seconds: a whole number from 1 to 600; 120 when not given.
export function codeTtl(value) {
  const seconds = Number(value ?? 120);
  if (!Number.isInteger(seconds) || seconds < 1) return 120;
  return Math.min(seconds, MAX_CODE_TTL_SECONDS);
}

const prefix = (code) => code.slice(0, 4);

function normalizeCode(value) {
  const out = value.replace(/[ -]/g, '').toUpperCase();
  return out.length === 8 ? `${out.slice(0, 4)}-${out.slice(4)}` : out;
}

const NOT_SIGNED_IN =
  'Sign in to Steward first — pairing attaches the new device to your account.';

export function handlePair(request, deps) {
  return guarded(async () => {
    if (request.method !== 'POST') return failure(405, 'Use POST.');
    const body = await readObject(request);
    if (body instanceof Response) return body;
    const op = text(body, 'op', 32);
    if (!op) return failure(400, 'Say which operation: "op" is missing.');
    const token = bearer(request);
    const now = deps.now?.() ?? new Date();
    const { pool } = deps;

    if (op === 'claim') return claim(pool, body, now, clientAddress(request));
    if (op === 'claim_status') return claimStatus(deps, body, now);

    const caller = token ? await deps.verifyUser(token) : null;
    if (!caller || body.access_token !== token) return failure(401, NOT_SIGNED_IN);
    const me = caller.id;

    if (op === 'mint') {
      const kind = text(body, 'kind', 16);
      if (kind !== 'signin' && kind !== 'device') {
        return failure(400, '"kind" must be "signin" or "device".');
      }
      const ttl = codeTtl(deps.codeTtlSeconds);
      const code = await transaction(pool, async (db) => {
        if (!(await takeRate(db, 'pair_mint', `user:${me}`, CODES_PER_ACCOUNT, CODE_WINDOW_SECONDS, now))) {
          return null;
        }
        await db.query(
          `update private.pair_codes set state = 'replaced'
           where owner_id = $1 and kind = $2 and state = 'live'`,
          [me, kind],
        );
        // Whoever claimed an older code is not who the holder shows this one to.
        // A claim whose code ran out stays expired, as revoke leaves it.
        await db.query(
          `update private.pair_claims set status = 'denied'
           where owner_id = $1 and status = 'pending' and expires_at > $2`,
          [me, now],
        );
        // No two live codes share a first half, so a guess names one code.
        for (;;) {
          const candidate = newCode();
          const taken = await db.query(
            `select 1 from private.pair_codes
             where left(code, 4) = $1 and state = 'live' and expires_at > $2`,
            [prefix(candidate), now],
          );
          if (taken.rows.length > 0) continue;
          await db.query(
            `insert into private.pair_codes (code, owner_id, kind, expires_at)
             values ($1, $2, $3, $4)`,
            [candidate, me, kind, new Date(now.getTime() + ttl * 1000)],
          );
          return candidate;
        }
      });
      if (code === null) return failure(429, TOO_MANY_CODES);
      return reply(200, {
        code,
        url: `steward://pair?kind=${kind}&code=${code}`,
        expires_in_seconds: ttl,
      });
    }
    if (op === 'pending') {
      const r = await pool.query(
        `select code, verification_code, label, platform, device_id from private.pair_claims
         where owner_id = $1 and status = 'pending' and expires_at > $2
         order by created_at desc limit 1`,
        [me, now],
      );
      if (r.rows.length === 0) return reply(200, { pending: null });
      const row = r.rows[0];
      const pending = {
        code: row.code,
        verification_code: row.verification_code,
        kind: row.device_id === null ? 'signin' : 'device',
      };
      if (row.label !== null) pending.label = row.label;
      if (row.platform !== null) pending.platform = row.platform;
      if (row.device_id !== null) {
        // Approving makes each of these an invitation: the holder sees them first.
        const named = await pool.query(
          `select email, role from private.circle_members where device_id = $1
           order by role = 'steward' desc, email`,
          [row.device_id],
        );
        pending.addresses = named.rows.map(({ email, role }) => ({ email, role }));
      }
      return reply(200, { pending });
    }
    if (op === 'approve' || op === 'deny') {
      const code = text(body, 'code', 64);
      if (!code) return failure(400, '"code" is missing.');
      // A phone's approved sign-in can still be denied until the phone picks it up.
      const from = op === 'approve' ? ['pending'] : ['pending', 'approved'];
      return transaction(pool, async (db) => {
        // A phone is handed its session only while the one approving it lasts.
        const r = await db.query(
          `update private.pair_claims set status = $1, approved_session = $6
           where owner_id = $2 and code = $3 and status = any($5) and expires_at > $4
           returning id, device_id`,
          [op === 'approve' ? 'approved' : 'denied', me, normalizeCode(code), now, from,
            op === 'approve' ? caller.session ?? null : null],
        );
        if (r.rowCount === 0) return failure(404, 'That sign-in request is no longer waiting.');
        const { id, device_id: device } = r.rows[0];
        if (op === 'approve' && device !== null) {
          // Only now does the device count, and with it the addresses it names.
          const d = await db.query('select owner_id from public.devices where id = $1 for update', [
            device,
          ]);
          if (d.rows[0].owner_id !== null && d.rows[0].owner_id !== me) {
            await db.query("update private.pair_claims set status = 'denied' where id = $1", [id]);
            return failure(409, 'This device is linked to another account.');
          }
          await db.query('update public.devices set owner_id = $1 where id = $2', [me, device]);
          await db.query("update private.pair_claims set status = 'attached' where id = $1", [id]);
        }
        return reply(200, { ok: true });
      });
    }
    if (op === 'approve_address' || op === 'remove_address') {
      return decideAddress(pool, me, op === 'approve_address', body);
    }
    if (op === 'revoke') {
      await transaction(pool, async (db) => {
        await db.query(
          "update private.pair_codes set state = 'revoked' where owner_id = $1 and state = 'live'",
          [me],
        );
        // An approved sign-in the phone has not picked up yet is withdrawn too;
        // one whose code ran out stays expired.
        await db.query(
          `update private.pair_claims set status = 'denied'
           where owner_id = $1 and status in ('pending', 'approved') and expires_at > $2`,
          [me, now],
        );
      });
      return reply(200, { ok: true });
    }
    return failure(400, `Unknown operation "${op}".`);
  });
}

const NOT_WAITING = 'That address is no longer waiting for your approval.';
const NOT_AN_ADDRESS =
  'That address holds characters that hide or pass for others, so it cannot be approved; remove it.';

// The owner's answer to an address one of their devices named after it was
// approved: approving makes it an invitation, in the role the owner was
// shown; removing forgets it. Only a waiting address is decided here: a
// device's approved stewards stay until they consent to leave.
async function decideAddress(pool, me, approve, body) {
  const device = text(body, 'device_id', 64);
  const email = addressField(body, 'email');
  const role = approve ? text(body, 'role', 16) : '';
  if (device === undefined || email === undefined || role === undefined) {
    return failure(400, approve
      ? 'Say which address: "device_id", "email" and "role".'
      : 'Say which address: "device_id" and "email".');
  }
  if (!UUID.test(device)) return failure(404, NOT_WAITING);
  // One stored before the address rule waits still; it is removed, never approved.
  if (approve && !plausibleEmail(email)) return failure(400, NOT_AN_ADDRESS);
  return transaction(pool, async (db) => {
    // The device first, then its waiting address: the order enrolling takes
    // them in, so the two never wait for each other.
    const d = await db.query(
      `select 1 from public.devices
       where id = $1 and owner_id = $2 and disenrolled_at is null for update`,
      [device, me],
    );
    if (d.rows.length === 0) return failure(404, NOT_WAITING);
    const r = await db.query(
      'select role from private.waiting_addresses where device_id = $1 and email = $2 for update',
      [device, email],
    );
    if (r.rows.length === 0 || (approve && r.rows[0].role !== role)) return failure(404, NOT_WAITING);
    if (approve) {
      await db.query(
        `insert into private.circle_members (device_id, email, role) values ($1, $2, $3)
         on conflict (device_id, email) do update set role = excluded.role`,
        [device, email, role],
      );
    }
    await db.query('delete from private.waiting_addresses where device_id = $1 and email = $2', [
      device,
      email,
    ]);
    return reply(200, { ok: true });
  });
}

const NOT_VALID = 'That code is not valid any more. Ask for a new one.';
const TOO_MANY_GUESSES = 'Too many wrong codes. Wait a few minutes, then ask for a new one.';

// A label or platform the phone chose, as it will be shown: a plain name or
// nothing; undefined when it is not one.
function shownText(body, key, max) {
  const field = nameField(body, key, max);
  if (field.bad) return undefined;
  return field.absent ? null : field.value;
}

async function claim(pool, body, now, address) {
  const given = text(body, 'code', 64);
  if (!given) return failure(400, '"code" is missing.');
  const code = normalizeCode(given);
  return transaction(pool, async (db) => {
    const guessRate = ['pair_guess', address, WRONG_GUESSES_PER_ADDRESS, GUESS_WINDOW_SECONDS, now];
    if (address !== null) {
      // One guess from an address at a time, counted before the next one
      // looks: the window is read and filled under this lock, whichever
      // function instance the guesses reach.
      await db.query('select pg_advisory_xact_lock(hashtext($1))', [`pair_guess:${address}`]);
      if (await rateFull(db, ...guessRate)) return failure(429, TOO_MANY_GUESSES);
    }
    // Locked, so two phones racing for one code cannot both get it.
    const r = await db.query(
      `select code, owner_id, kind, expires_at from private.pair_codes
       where left(code, 4) = $1 and state = 'live' and expires_at > $2 for update`,
      [prefix(code), now],
    );
    const found = r.rows.find((row) => sameText(row.code, code));
    // A wrong guess (or a right code with a wrong device secret) costs the
    // codes it came near and the address it came from.
    const wrongGuess = async (status, message) => {
      for (const row of found ? [found] : r.rows) {
        await db.query(
          `update private.pair_codes set wrong_guesses = wrong_guesses + 1,
             state = case when wrong_guesses + 1 >= $2 then 'spent' else state end
           where code = $1`,
          [row.code, WRONG_GUESSES_PER_CODE],
        );
      }
      if (address !== null) await takeRate(db, ...guessRate);
      return failure(status, message);
    };
    if (!found) return wrongGuess(404, NOT_VALID);
    const { owner_id: owner, kind, expires_at: expires } = found;
    let claimed = {
      label: shownText(body, 'label', MAX_LABEL),
      platform: shownText(body, 'platform', MAX_PLATFORM),
    };
    if (claimed.label === undefined || claimed.platform === undefined) return failure(400, NOT_PLAIN);
    let device = null;
    if (kind === 'device') {
      device = await checkDevice(db, body);
      if (!device) return wrongGuess(401, 'Unknown device or wrong device secret.');
      const d = await db.query(
        'select owner_id, label, platform from public.devices where id = $1 for update',
        [device],
      );
      if (d.rows[0].owner_id !== null && d.rows[0].owner_id !== owner) {
        return failure(409, 'This device is linked to another account.');
      }
      claimed = { label: d.rows[0].label, platform: d.rows[0].platform };
      if (!plainName(claimed.label, MAX_LABEL) || !plainName(claimed.platform, MAX_PLATFORM)) {
        return failure(400, NOT_PLAIN);
      }
    }
    const claimToken = randomToken(32);
    const verification = randomFrom('0123456789', 6);
    await db.query("update private.pair_codes set state = 'used' where code = $1", [code]);
    await db.query(
      `insert into private.pair_claims
         (code, owner_id, label, platform, verification_code, token_hash, status, device_id,
          expires_at)
       values ($1, $2, $3, $4, $5, $6, 'pending', $7, $8)`,
      [code, owner, claimed.label, claimed.platform, verification, await sha256Hex(claimToken), device,
        expires],
    );
    return reply(200, { status: 'pending', claim_token: claimToken, verification_code: verification });
  });
}

async function claimStatus(deps, body, now) {
  const token = text(body, 'claim_token', 128);
  if (!token) return failure(400, '"claim_token" is missing.');
  const hash = await sha256Hex(token);
  return transaction(deps.pool, async (db) => {
    const r = await db.query(
      `select id, owner_id, status, device_id, expires_at,
         approved_session is null or exists (select 1 from auth.sessions s
                                             where s.id = approved_session) approver_signed_in
       from private.pair_claims where token_hash = $1 for update`,
      [hash],
    );
    if (r.rows.length === 0) return failure(404, 'No such sign-in request.');
    const { id, owner_id: owner, status, device_id: device, expires_at: expires } = r.rows[0];
    // Not approved while its code lived, or approved but not picked up then:
    // it never will be.
    if ((status === 'pending' || status === 'approved') && expires <= now) {
      return reply(200, { status: 'expired' });
    }
    if (status === 'approved' && !r.rows[0].approver_signed_in) {
      // The account holder signed out of the session that approved it (or
      // out of every session) before the phone picked it up.
      await db.query("update private.pair_claims set status = 'denied' where id = $1", [id]);
      return reply(200, { status: 'denied' });
    }
    if (status === 'attached') return reply(200, { status, device_id: device });
    if (status === 'approved') {
      // The session is handed over once; a second poll only learns the outcome.
      await db.query("update private.pair_claims set status = 'delivered' where id = $1", [id]);
      const session = await deps.issueSession(owner);
      return reply(200, { status: 'approved', session });
    }
    return reply(200, { status: status === 'delivered' ? 'approved' : status });
  });
}
