// Tables of cases in Tests/BackendCases/*.json, which these tests and the
// development backend's (Tests/BackendTests/Cases.h) both run, so that the
// two backends give the same answers.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { supabaseDir } from './cluster.js';

export const casesDir = join(supabaseDir, '..', 'Tests', 'BackendCases');

// The table Tests/BackendCases/<name>.json.
export function loadCases(name) {
  return JSON.parse(readFileSync(join(casesDir, `${name}.json`), 'utf8'));
}

// A text of a table: a string as it is, or { repeat, times, before?, after? }
// for a long one.
export function caseText(text) {
  if (typeof text === 'string') return text;
  return `${text.before ?? ''}${text.repeat.repeat(text.times)}${text.after ?? ''}`;
}
