// The "device" edge function: the hosted runtime's entry. The logic is in
// ../_shared/device.js, which the tests run under Node against PostgreSQL.
import pg from 'npm:pg@8.13.1';
import { handleDevice } from '../_shared/device.js';
import { platformDeps } from '../_shared/platform.js';

const pool = new pg.Pool({ connectionString: Deno.env.get('SUPABASE_DB_URL'), max: 3 });
const deps = platformDeps(pool, Deno.env.toObject());

Deno.serve((request: Request) => handleDevice(request, deps));
