// What the functions need from the hosted platform itself, over its HTTP
// interfaces: who an access token belongs to, and a session for an account
// whose phone sign-in was approved. Tests replace these two with their own.
//
// env: SUPABASE_URL, SUPABASE_ANON_KEY (the publishable key) and
//      SUPABASE_SERVICE_ROLE_KEY (the secret key; only for sessions).

const SESSION_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

// The session id an access token's claims name, read once the platform has
// accepted the token; null when there is none.
function tokenSession(token) {
  try {
    const part = token.split('.')[1].replace(/-/g, '+').replace(/_/g, '/');
    const bytes = Uint8Array.from(atob(part), (c) => c.charCodeAt(0));
    const claims = JSON.parse(new TextDecoder().decode(bytes));
    const id = claims?.session_id;
    return typeof id === 'string' && SESSION_ID.test(id) ? id.toLowerCase() : null;
  } catch {
    return null;
  }
}

export function platformAuth(env, fetchImpl = fetch) {
  const base = env.SUPABASE_URL?.replace(/\/+$/, '');
  const publishable = env.SUPABASE_ANON_KEY;
  const secret = env.SUPABASE_SERVICE_ROLE_KEY;
  if (!base || !publishable) throw new Error('SUPABASE_URL and SUPABASE_ANON_KEY must be set');

  async function call(path, key, body, token = key) {
    const response = await fetchImpl(`${base}/auth/v1${path}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: {
        apikey: key,
        Authorization: `Bearer ${token}`,
        ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json().catch(() => null);
    return { ok: response.ok, json };
  }

  return {
    // The account of a valid access token, with the session it belongs to
    // (null when the token names none), or null (the publishable key, an
    // expired or forged token).
    async verifyUser(token) {
      if (!token || token === publishable || token.split('.').length !== 3) return null;
      const { ok, json } = await call('/user', publishable, undefined, token);
      if (!ok || typeof json?.id !== 'string') return null;
      return { id: json.id, email: json.email ?? null, session: tokenSession(token) };
    },

    // A sign-in reply for the account: a one-time link made with the secret
    // key and redeemed at once, never sent anywhere.
    async issueSession(email) {
      if (!secret) throw new Error('SUPABASE_SERVICE_ROLE_KEY must be set to hand over sessions');
      const link = await call('/admin/generate_link', secret, { type: 'magiclink', email });
      const hashed = link.json?.hashed_token ?? link.json?.properties?.hashed_token;
      if (!link.ok || !hashed) throw new Error('could not make a sign-in link');
      const session = await call('/verify', publishable, { type: 'magiclink', token_hash: hashed });
      if (!session.ok || typeof session.json?.access_token !== 'string') {
        throw new Error('could not redeem the sign-in link');
      }
      return session.json;
    },
  };
}

// The deps the handlers take, for the hosted runtime.
export function platformDeps(pool, env) {
  const auth = platformAuth(env);
  return {
    pool,
    verifyUser: auth.verifyUser,
    async issueSession(userId) {
      const r = await pool.query('select email from auth.users where id = $1', [userId]);
      return auth.issueSession(r.rows[0].email);
    },
    codeTtlSeconds: env.STEWARD_PAIR_CODE_TTL,
  };
}
