// A throw-away PostgreSQL 15 for one test file: a cluster in a temporary
// folder, reached only through a Unix socket in that folder, with the
// platform prelude and every migration applied from empty. PostgreSQL
// refuses to run as root, so as root the cluster belongs to the "postgres"
// system user.
import { execFileSync } from 'node:child_process';
import {
  chownSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir, userInfo } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import pg from 'pg';

const here = dirname(fileURLToPath(import.meta.url));
export const supabaseDir = join(here, '..');

function binDir() {
  for (const dir of ['/usr/lib/postgresql/15/bin']) {
    if (existsSync(join(dir, 'initdb'))) return dir;
  }
  return execFileSync('pg_config', ['--bindir']).toString().trim();
}

export const migrationsDir = join(supabaseDir, 'migrations');

export function migrationFiles() {
  return readdirSync(migrationsDir).filter((f) => f.endsWith('.sql')).sort();
}

export class Cluster {
  static async start() {
    const c = new Cluster();
    await c.#start();
    return c;
  }

  #dir;
  #bin = binDir();
  #asRoot = userInfo().uid === 0;
  #onExit;
  pool;

  #run(tool, args) {
    const command = join(this.#bin, tool);
    const [file, argv] = this.#asRoot
      ? ['runuser', ['-u', 'postgres', '--', command, ...args]]
      : [command, args];
    return execFileSync(file, argv, { stdio: ['ignore', 'pipe', 'pipe'] }).toString();
  }

  async #start() {
    this.#dir = mkdtempSync(join(tmpdir(), 'steward-pg-'));
    if (this.#asRoot) {
      const uid = Number(execFileSync('id', ['-u', 'postgres']).toString());
      const gid = Number(execFileSync('id', ['-g', 'postgres']).toString());
      chownSync(this.#dir, uid, gid);
    }
    const data = join(this.#dir, 'data');
    this.#run('initdb', ['-D', data, '-U', 'postgres', '--auth=trust', '--no-sync',
      '--encoding=UTF8', '--locale=C.UTF-8']);
    // No TCP at all: the socket lives in the cluster's own folder.
    this.#run('pg_ctl', ['-D', data, '-w', '-s', '-l', join(this.#dir, 'log'), '-o',
      `-c listen_addresses= -k ${this.#dir} -c fsync=off -c full_page_writes=off`, 'start']);
    // A test runner that dies mid-way still leaves no server running.
    this.#onExit = () => {
      try {
        this.#run('pg_ctl', ['-D', data, '-m', 'immediate', '-s', 'stop']);
      } catch {}
      rmSync(this.#dir, { recursive: true, force: true });
    };
    process.once('exit', this.#onExit);
    this.pool = new pg.Pool({ host: this.#dir, user: 'postgres', database: 'postgres', max: 4 });
    await this.pool.query(readFileSync(join(here, 'platform-prelude.sql'), 'utf8'));
    for (const file of migrationFiles()) {
      await this.pool.query(readFileSync(join(migrationsDir, file), 'utf8'));
    }
  }

  // Another pool on the same database, as a second function instance has,
  // or on another database of the cluster.
  newPool(max = 3, database = 'postgres') {
    return new pg.Pool({ host: this.#dir, user: 'postgres', database, max });
  }

  // The schema of database as pg_dump writes it, without the random key of
  // each dump's restrict lines.
  schemaDump(database) {
    return this.#run('pg_dump', ['-h', this.#dir, '-U', 'postgres', '--schema-only', database])
      .replace(/^\\(un)?restrict .*$/gm, '');
  }

  // A new database holding only the platform prelude, for applying
  // migrations to by hand.
  async freshDatabase(name) {
    await this.pool.query(`create database ${name}`);
    const client = new pg.Client({ host: this.#dir, user: 'postgres', database: name });
    await client.connect();
    try {
      await client.query(readFileSync(join(here, 'platform-prelude.sql'), 'utf8'));
    } finally {
      await client.end();
    }
  }

  // Runs psql on database with sql as its script file and extra options, as
  // a deployment does; gives { ok, output }.
  psql(database, sql, options = []) {
    const file = join(this.#dir, `script-${process.hrtime.bigint()}.sql`);
    writeFileSync(file, sql, { mode: 0o644 });
    try {
      const output = this.#run('psql', ['-h', this.#dir, '-U', 'postgres', '-d', database,
        '-X', '-q', '-v', 'ON_ERROR_STOP=1', ...options, '-f', file]);
      return { ok: true, output };
    } catch (e) {
      return { ok: false, output: `${e.stdout ?? ''}${e.stderr ?? ''}` };
    } finally {
      rmSync(file, { force: true });
    }
  }

  async query(database, sql, params = []) {
    const client = new pg.Client({ host: this.#dir, user: 'postgres', database });
    await client.connect();
    try {
      return (await client.query(sql, params)).rows;
    } finally {
      await client.end();
    }
  }

  async stop() {
    process.removeListener('exit', this.#onExit);
    await this.pool?.end();
    try {
      this.#run('pg_ctl', ['-D', join(this.#dir, 'data'), '-m', 'immediate', '-s', 'stop']);
    } finally {
      rmSync(this.#dir, { recursive: true, force: true });
    }
  }

  // Runs fn(client) in a transaction as the platform runs a request: the
  // client role, and for a signed-in user their claims. Rolled back when
  // keep is false, so a case leaves nothing behind; on pool's database when
  // given.
  async as(userId, fn, { keep = true, pool = this.pool } = {}) {
    const client = await pool.connect();
    try {
      await client.query('begin');
      const role = userId ? 'authenticated' : 'anon';
      const claims = userId ? { sub: userId, role, aud: 'authenticated' } : { role };
      await client.query(`set local role ${role}`);
      await client.query("select set_config('request.jwt.claims', $1, true)", [
        JSON.stringify(claims),
      ]);
      const result = await fn(client);
      await client.query(keep ? 'commit' : 'rollback');
      return result;
    } catch (e) {
      await client.query('rollback').catch(() => {});
      throw e;
    } finally {
      client.release();
    }
  }

  // Like as(), but a refusal by the database is an answer, not a failure:
  // gives { ok, rows, rowCount, error }.
  async try(userId, sql, params = []) {
    const client = await this.pool.connect();
    try {
      await client.query('begin');
      const role = userId ? 'authenticated' : 'anon';
      const claims = userId ? { sub: userId, role } : { role };
      await client.query(`set local role ${role}`);
      await client.query("select set_config('request.jwt.claims', $1, true)", [
        JSON.stringify(claims),
      ]);
      const r = await client.query(sql, params);
      await client.query('commit');
      return { ok: true, rows: r.rows, rowCount: r.rowCount };
    } catch (error) {
      await client.query('rollback').catch(() => {});
      return { ok: false, rows: [], rowCount: 0, error };
    } finally {
      client.release();
    }
  }
}
