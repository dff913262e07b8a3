// What the edge functions share: JSON replies, the caller from the bearer
// token, random codes and digests, and transactions over a PostgreSQL pool.
// Plain JavaScript on web-standard APIs (Request, Response, crypto), so the
// same modules run on the hosted runtime and under Node's test runner.
import { NAME, NOT_IN_ADDRESS } from './text-rules.js';

export const MAX_BODY_BYTES = 256 * 1024;

export function reply(status, body) {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

export function failure(status, text) {
  return reply(status, { error: text, message: text });
}

// A JSON object body, or a Response explaining why not.
export async function readObject(request) {
  const text = await request.text();
  if (new TextEncoder().encode(text).length > MAX_BODY_BYTES) {
    return failure(413, 'The request body is too large.');
  }
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    return failure(400, 'The request body is not valid JSON.');
  }
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    return failure(400, 'The request body must be a JSON object.');
  }
  return body;
}

export function bearer(request) {
  const auth = request.headers.get('Authorization') ?? '';
  return auth.startsWith('Bearer ') ? auth.slice(7) : '';
}

// A text field of at most maxBytes, or undefined. No text holds U+0000,
// which the database cannot store.
export function text(body, key, maxBytes) {
  const v = body[key];
  if (typeof v !== 'string' || v.includes('\0') || new TextEncoder().encode(v).length > maxBytes) {
    return undefined;
  }
  return v;
}

export async function sha256Hex(value) {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(value));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

// Uniform characters from alphabet (rejection sampling: no bias toward any).
export function randomFrom(alphabet, count) {
  const limit = 256 - (256 % alphabet.length);
  let out = '';
  while (out.length < count) {
    for (const b of crypto.getRandomValues(new Uint8Array(count * 2))) {
      if (b < limit && out.length < count) out += alphabet[b % alphabet.length];
    }
  }
  return out;
}

// Whether two texts are equal, compared without an early exit.
export function sameText(a, b) {
  let diff = a.length ^ b.length;
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    diff |= (a.charCodeAt(i) || 0) ^ (b.charCodeAt(i) || 0);
  }
  return diff === 0;
}

export function randomToken(bytes = 32) {
  const raw = crypto.getRandomValues(new Uint8Array(bytes));
  return btoa(String.fromCharCode(...raw)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export async function transaction(pool, fn) {
  const client = await pool.connect();
  try {
    await client.query('begin');
    const result = await fn(client);
    await client.query('commit');
    return result;
  } catch (e) {
    await client.query('rollback').catch(() => {});
    throw e;
  } finally {
    client.release();
  }
}

// Addresses as the development backend takes them: ASCII white space trimmed,
// ASCII letters lower-cased and nothing else (toLowerCase would turn the
// Kelvin sign into "k"), one "@", a dotted domain, nothing invisible or
// reordering, and none of the letters whose case mappings are ASCII.
export function normalizeEmail(value) {
  if (typeof value !== 'string') return '';
  return value.replace(/^[ \t\r\n\f\v]+|[ \t\r\n\f\v]+$/g, '').replace(/[A-Z]/g, (c) => c.toLowerCase());
}

// A name a person or device chooses (a device's label or platform, a display
// name), as it will be shown: one line of one to max characters (code
// points), none of them a control, format character, line or paragraph
// separator, private-use, surrogate or unassigned code point, nor one drawn
// as nothing (soft hyphen, fillers, …), except the pieces of an emoji
// sequence inside one (a presentation selector, tags, a zero-width joiner).
// The patterns are generated (text-rules.js, by tools/text-rules.js) from the
// same tables as private.plain_name() in the migrations and the development
// backend's rule.
export const MAX_LABEL = 200;
export const MAX_PLATFORM = 64;
export const MAX_DISPLAY_NAME = 200;

export function plainName(value, max) {
  if (typeof value !== 'string' || !NAME.test(value)) return false;
  const length = [...value].length;
  return length >= 1 && length <= max;
}

// A name field of body: { absent: true } when missing or null, else
// { value } when it is a plain name of at most max characters, else { bad: true }.
export function nameField(body, key, max) {
  const value = body[key];
  if (value === undefined || value === null) return { absent: true };
  return plainName(value, max) ? { value } : { bad: true };
}

// An address is at most this many characters (code points), wherever it is
// named or looked up.
export const MAX_ADDRESS = 254;

// The address an owner names in field key of body, as stored (see
// normalizeEmail), or undefined when it is no text or longer than an address.
export function addressField(body, key) {
  const given = text(body, key, MAX_BODY_BYTES);
  if (given === undefined) return undefined;
  const email = normalizeEmail(given);
  return [...email].length <= MAX_ADDRESS ? email : undefined;
}

const NOT_IN_ADDRESSES = /[ "\\,()<>]/;
const FOLDS_TO_ASCII = /[\u00df\u0130\u0131\u0149\u017f\u01f0\u1e96-\u1e9a\u1e9e\u212a\ufb00-\ufb06]/u;

// An address as it is shown: 3 to 254 characters, none of them a control,
// format character, separator, private-use, surrogate or unassigned code
// point, nor one drawn as nothing or passing for an ASCII letter, nor one of
// ' "\,()<>'; one "@" after something, then a domain with a dot inside it.
// private.plain_address() is the database's form of the same rule.
export function plausibleEmail(email) {
  if (typeof email !== 'string' || NOT_IN_ADDRESS.test(email)) return false;
  const length = [...email].length; // in characters, as the development backend counts
  if (length < 3 || length > MAX_ADDRESS) return false;
  if (NOT_IN_ADDRESSES.test(email) || FOLDS_TO_ASCII.test(email)) return false;
  const at = email.indexOf('@');
  if (at <= 0 || email.indexOf('@', at + 1) !== -1) return false;
  const domain = email.slice(at + 1);
  const dot = domain.indexOf('.');
  return dot > 0 && !domain.endsWith('.');
}

// The header the platform's gateway sets on every request to the address it
// was reached from, replacing any the client sent under that name. Every
// other forwarding header (cf-connecting-ip, the entries of x-forwarded-for)
// is the client's own to write. private.request_address() reads the same one.
export const GATEWAY_ADDRESS_HEADER = 'x-real-ip';

// The address a request came from, or null when the gateway named none: such
// a caller shares no per-address bucket with anyone.
export function clientAddress(request) {
  return request.headers.get(GATEWAY_ADDRESS_HEADER)?.trim() || null;
}

// Counts one request of subject in bucket (fixed windows of windowSeconds);
// true while the window still has room for it.
export async function takeRate(db, bucket, subject, allowed, windowSeconds, now) {
  const r = await db.query('select private.take_rate($1, $2, $3, $4, $5) ok', [
    bucket, subject, allowed, windowSeconds, now,
  ]);
  return r.rows[0].ok;
}

// True when subject's window in bucket is already full, without counting.
export async function rateFull(db, bucket, subject, allowed, windowSeconds, now) {
  const r = await db.query(
    `select coalesce(max(hits), 0) >= $3 full from private.rate_counts
     where bucket = $1 and subject = $2
       and window_start = to_timestamp(floor(extract(epoch from $5::timestamptz) / $4) * $4)`,
    [bucket, subject, allowed, windowSeconds, now],
  );
  return r.rows[0].full;
}

// Runs a handler, turning an unexpected error into a 500 that names no detail.
export async function guarded(fn) {
  try {
    return await fn();
  } catch (e) {
    console.error('function failed:', e?.message ?? e);
    return failure(500, 'The backend failed to handle this request.');
  }
}
