// What the sign-up script keeps in the site's data folder, read as the owner's program reads
// it: the sign-up journal, the day's visit counts and the split tests.

import fs from 'node:fs';
import path from 'node:path';

// The journal's entries: every line after the guard that is a JSON object, and the lines
// that are not.
export function journal(site, name = 'signups.php') {
  const file = path.join(site.dir, 'tandeo-data', name);
  if (!fs.existsSync(file)) return { guard: '', entries: [], broken: [] };
  const [guard, ...lines] = fs.readFileSync(file, 'utf8').split('\n');
  const entries = [];
  const broken = [];
  for (const line of lines.filter(Boolean)) {
    try { entries.push(JSON.parse(line)); } catch { broken.push(line); }
  }
  return { guard, entries, broken };
}

// Today's counts of a headline: of the split test of that name when `test` is given, else of
// every line of the day.
export function todaysCounts(site, variant = 'A', test = undefined) {
  const file = path.join(site.dir, 'tandeo-data', 'stats.php');
  const day = new Date().toISOString().slice(0, 10);
  const counts = { views: 0, visitors: 0, signups: 0 };
  if (!fs.existsSync(file)) return counts;
  for (const line of fs.readFileSync(file, 'utf8').split('\n').slice(1)) {
    const [at, headline, views, visitors, signups, name = ''] = line.split(' ');
    if (at === day && headline === variant && (test === undefined || name === test)) {
      counts.views += +views;
      counts.visitors += +visitors;
      counts.signups += +signups;
    }
  }
  return counts;
}

// The split tests the statistics file records: [{ name, start, end, fingerprint }].
export function splitTests(site) {
  const file = path.join(site.dir, 'tandeo-data', 'stats.php');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter((line) => line.startsWith('test '))
    .map((line) => { const [, name, start, end, fingerprint] = line.split(' '); return { name, start, end, fingerprint }; });
}

// What the server does when a day ends: a new salt for the day's visitors, the old one gone.
export function midnight(site) {
  for (const file of ['stats-salt.php', 'visitors.php']) fs.rmSync(path.join(site.dir, 'tandeo-data', file), { force: true });
}
