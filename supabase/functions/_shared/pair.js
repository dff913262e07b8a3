// The "pair" function. The account holder (signed in, with the same access
// token in the header and the body) mints sign-in and device codes, sees the
// sign-in waiting for approval, approves, denies or withdraws. A phone, with
// the publishable key alone, claims a sign-in code and polls for the outcome;
// a set-up device claims a device code with its own credentials.
//
// deps: { pool, verifyUser(token) → {id, email} | null,
//         issueSession(userId) → a sign-in reply, now() → Date,
//         codeTtlSeconds (default 120) }
import {
  bearer, failure, guarded, randomFrom, randomToken, readObject, reply, sha256Hex, text,
  transaction,
} from './common.js';
import { checkDevice } from './device.js';

const CODE_ALPHABET = 'ABCDEFGHJKMNPQRSTVWXYZ23456789'; // no look-alikes

function newCode() {
  const raw = randomFrom(CODE_ALPHABET, 8);
  return `${raw.slice(0, 4)}-${raw.slice(4)}`;
}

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

    if (op === 'claim') return claim(pool, body, now);
    if (op === 'claim_status') return claimStatus(deps, body);

    const caller = token ? await deps.verifyUser(token) : null;
    if (!caller || body.access_token !== token) return failure(401, NOT_SIGNED_IN);
    const me = caller.id;

    if (op === 'mint') {
      const kind = text(body, 'kind', 16);
      if (kind !== 'signin' && kind !== 'device') {
        return failure(400, '"kind" must be "signin" or "device".');
      }
      const ttl = deps.codeTtlSeconds ?? 120;
      const code = newCode();
      await transaction(pool, async (db) => {
        await db.query(
          `update private.pair_codes set state = 'replaced'
           where owner_id = $1 and kind = $2 and state = 'live'`,
          [me, kind],
        );
        await db.query(
          `insert into private.pair_codes (code, owner_id, kind, expires_at)
           values ($1, $2, $3, $4)`,
          [code, me, kind, new Date(now.getTime() + ttl * 1000)],
        );
      });
      return reply(200, {
        code,
        url: `steward://pair?kind=${kind}&code=${code}`,
        expires_in_seconds: ttl,
      });
    }
    if (op === 'pending') {
      const r = await pool.query(
        `select code, verification_code, label, platform from private.pair_claims
         where owner_id = $1 and status = 'pending' order by created_at limit 1`,
        [me],
      );
      if (r.rows.length === 0) return reply(200, { pending: null });
      const row = r.rows[0];
      const pending = { code: row.code, verification_code: row.verification_code };
      if (row.label !== null) pending.label = row.label;
      if (row.platform !== null) pending.platform = row.platform;
      return reply(200, { pending });
    }
    if (op === 'approve' || op === 'deny') {
      const code = text(body, 'code', 64);
      if (!code) return failure(400, '"code" is missing.');
      const r = await pool.query(
        `update private.pair_claims set status = $1
         where owner_id = $2 and code = $3 and status = 'pending'`,
        [op === 'approve' ? 'approved' : 'denied', me, normalizeCode(code)],
      );
      if (r.rowCount === 0) return failure(404, 'That sign-in request is no longer waiting.');
      return reply(200, { ok: true });
    }
    if (op === 'revoke') {
      await transaction(pool, async (db) => {
        await db.query(
          "update private.pair_codes set state = 'revoked' where owner_id = $1 and state = 'live'",
          [me],
        );
        await db.query(
          "update private.pair_claims set status = 'denied' where owner_id = $1 and status = 'pending'",
          [me],
        );
      });
      return reply(200, { ok: true });
    }
    return failure(400, `Unknown operation "${op}".`);
  });
}

async function claim(pool, body, now) {
  const given = text(body, 'code', 64);
  if (!given) return failure(400, '"code" is missing.');
  const code = normalizeCode(given);
  return transaction(pool, async (db) => {
    // Locked, so two phones racing for one code cannot both get it.
    const r = await db.query(
      `select owner_id, kind from private.pair_codes
       where code = $1 and state = 'live' and expires_at > $2 for update`,
      [code, now],
    );
    if (r.rows.length === 0) return failure(404, 'That code is not valid any more. Ask for a new one.');
    const { owner_id: owner, kind } = r.rows[0];
    if (kind === 'device') {
      const device = await checkDevice(db, body);
      if (!device) return failure(401, 'Unknown device or wrong device secret.');
      const d = await db.query('select owner_id from public.devices where id = $1 for update', [device]);
      if (d.rows[0].owner_id !== null && d.rows[0].owner_id !== owner) {
        return failure(409, 'This device is linked to another account.');
      }
      await db.query('update public.devices set owner_id = $1 where id = $2', [owner, device]);
      await db.query("update private.pair_codes set state = 'used' where code = $1", [code]);
      return reply(200, { status: 'attached', device_id: device });
    }
    const claimToken = randomToken(32);
    const verification = randomFrom('0123456789', 6);
    await db.query("update private.pair_codes set state = 'used' where code = $1", [code]);
    await db.query(
      `insert into private.pair_claims
         (code, owner_id, label, platform, verification_code, token_hash, status)
       values ($1, $2, $3, $4, $5, $6, 'pending')`,
      [code, owner, text(body, 'label', 200) ?? null, text(body, 'platform', 64) ?? null,
        verification, await sha256Hex(claimToken)],
    );
    return reply(200, { status: 'pending', claim_token: claimToken, verification_code: verification });
  });
}

async function claimStatus(deps, body) {
  const token = text(body, 'claim_token', 128);
  if (!token) return failure(400, '"claim_token" is missing.');
  const hash = await sha256Hex(token);
  return transaction(deps.pool, async (db) => {
    const r = await db.query(
      'select id, owner_id, status from private.pair_claims where token_hash = $1 for update',
      [hash],
    );
    if (r.rows.length === 0) return failure(404, 'No such sign-in request.');
    const { id, owner_id: owner, status } = r.rows[0];
    if (status === 'approved') {
      // The session is handed over once; a second poll only learns the outcome.
      await db.query("update private.pair_claims set status = 'delivered' where id = $1", [id]);
      const session = await deps.issueSession(owner);
      return reply(200, { status: 'approved', session });
    }
    return reply(200, { status: status === 'delivered' ? 'approved' : status });
  });
}
