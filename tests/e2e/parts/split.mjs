// The headline split test over a site's life: each visitor keeps one headline, views, visitors
// and sign-ups count for the headline shown, across midnight; visitors without scripts and the
// owner's preview see the first headline; and publishing a new second headline, or none, ends
// a test and begins the next, which the program's report reads.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { newContext, patience } from '../lib/browser.mjs';
import { midnight, splitTests, todaysCounts } from '../lib/records.mjs';
import { check, runCase, section } from '../lib/results.mjs';
import { generate, staticChecks } from '../lib/site.mjs';
import { accessibility, openCounted, signUpOnPage, visitorAgent } from '../lib/visitor.mjs';

const headlineA = 'Grow a Garden Your Neighbours Envy';
const headlineB = 'Your Garden, <em>Envied</em> by Spring';

// Opens the page and tells which headline it shows once the headline is in view: 'A', 'B', or
// what it shows instead. Every request the page makes is added to `requests`.
async function shownHeadline(context, url, requests = []) {
  const page = await context.newPage();
  page.on('request', (request) => requests.push(request.url()));
  try {
    await page.goto(url);
    await page.waitForFunction(() => [...document.querySelectorAll('h1 .tdo-headline, h1 .tdo-headline-b')]
      .some((place) => getComputedStyle(place).visibility === 'visible'), null, { timeout: patience });
    const text = await page.locator('h1').innerText();
    return text.includes('Envied by Spring') ? 'B' : text.includes(headlineA) ? 'A' : text;
  } finally {
    await page.close();
  }
}

async function splitTest(site, scene) {
  const url = `${site.base}/index.html`;
  const index = fs.readFileSync(path.join(site.dir, 'index.html'), 'latin1');
  check(`${site.name}: the page holds both headlines in one place, the second one hidden`,
    index.includes(`<span class="tdo-headline-b" style="grid-area:1/1;visibility:hidden">${headlineB}</span>`));

  // Sixteen visitors, each opening the page three times.
  const clients = [];
  const seen = [];
  const requests = [];
  try {
    for (let n = 0; n < 16; n++) clients.push(await newContext({ userAgent: visitorAgent(200 + n) }));
    for (const context of clients) {
      const shown = [];
      for (let n = 0; n < 3; n++) shown.push(await shownHeadline(context, url, requests));
      seen.push(shown);
    }
    check(`${site.name}: each visitor sees the same headline on every open that day`,
      seen.every((shown) => shown.every((h) => h === shown[0]) && ['A', 'B'].includes(shown[0])),
      JSON.stringify(seen));
    const onA = seen.filter((shown) => shown[0] === 'A').length;
    const onB = seen.filter((shown) => shown[0] === 'B').length;
    check(`${site.name}: both headlines are shown across visitors`, onA > 0 && onB > 0, `${onA} on A, ${onB} on B`);
    const a = todaysCounts(site, 'A');
    const b = todaysCounts(site, 'B');
    check(`${site.name}: views and visitors count for the headline each visitor saw`,
      a.views === 3 * onA && a.visitors === onA && b.views === 3 * onB && b.visitors === onB,
      JSON.stringify({ a, b, onA, onB }));
    check(`${site.name}: the page loads nothing from another site`,
      requests.length > 0 && requests.every((r) => r.startsWith(`${scene.origin}/`)),
      requests.filter((r) => !r.startsWith(`${scene.origin}/`)).join(' '));

    // A sign-up counts for the headline its visitor saw.
    for (const variant of ['B', 'A']) {
      const client = seen.findIndex((shown) => shown[0] === variant);
      if (client < 0) continue;
      const before = todaysCounts(site, variant);
      const other = todaysCounts(site, variant === 'A' ? 'B' : 'A');
      await signUpOnPage(clients[client], url, `split-${variant.toLowerCase()}@example.net`);
      const after = todaysCounts(site, variant);
      check(`${site.name}: a sign-up of a visitor shown ${variant} counts for ${variant}`,
        after.signups === before.signups + 1
          && todaysCounts(site, variant === 'A' ? 'B' : 'A').signups === other.signups,
        JSON.stringify({ before, after }));
    }

    // A new day: every visitor keeps the headline they saw, for the whole test.
    midnight(site);
    const nextDay = [];
    for (const context of clients) nextDay.push(await shownHeadline(context, url));
    check(`${site.name}: each visitor sees the same headline after midnight`,
      nextDay.every((h, n) => h === seen[n][0]), JSON.stringify({ before: seen.map((s) => s[0]), after: nextDay }));

    // A page opened before midnight and sent after it counts for the headline it showed, and
    // one mailbox counts once in a test however often it signs up.
    const [test] = splitTests(site);
    check(`${site.name}: the first visit began a test`, splitTests(site).length === 1 && test.end === '-'
      && /^[0-9a-f]{16}$/.test(test.fingerprint), JSON.stringify(splitTests(site)));
    for (const variant of ['B', 'A']) {
      const client = seen.findIndex((shown) => shown[0] === variant);
      if (client < 0) continue;
      const before = todaysCounts(site, variant);
      await signUpOnPage(clients[client], url, `late-${variant.toLowerCase()}@example.net`, () => midnight(site));
      const after = todaysCounts(site, variant);
      check(`${site.name}: a sign-up sent after midnight counts for the headline its page showed (${variant})`,
        after.signups === before.signups + 1, JSON.stringify({ before, after }));
      await signUpOnPage(clients[client], url, `Late-${variant.toLowerCase()}+again@EXAMPLE.net`);
      check(`${site.name}: one mailbox's second sign-up in a test is not counted again (${variant})`,
        todaysCounts(site, variant).signups === after.signups, JSON.stringify(todaysCounts(site, variant)));
    }

    // axe-core on the page with the second headline in place.
    const onBClient = seen.findIndex((shown) => shown[0] === 'B');
    if (onBClient >= 0) {
      const page = await clients[onBClient].newPage();
      await page.goto(url);
      await page.waitForFunction(() => getComputedStyle(document.querySelector('h1 .tdo-headline-b')).visibility === 'visible');
      await accessibility(site, page);
      await page.close();
    }
  } finally {
    for (const context of clients) await context.close();
  }
}

// Visitors without scripts, and the owner's preview from a file, see the first headline.
async function firstHeadlineOutsideTheTest(site) {
  const url = `${site.base}/index.html`;
  const noScripts = await newContext({ userAgent: visitorAgent(300), javaScriptEnabled: false });
  try {
    const plain = await noScripts.newPage();
    await plain.goto(url);
    const plainText = await plain.locator('h1').innerText();
    check(`${site.name}: a visitor without scripts sees the first headline only`,
      plainText.includes(headlineA) && !plainText.includes('Envied'), plainText);
  } finally {
    await noScripts.close();
  }
  const preview = await newContext({ userAgent: visitorAgent(301) });
  let previewText;
  try {
    previewText = await shownHeadline(preview, `file://${path.join(site.dir, 'index.html')}`);
  } finally {
    await preview.close();
  }
  check(`${site.name}: the owner's preview from a file shows the first headline`, previewText === 'A', previewText);
}

// The owner publishes again, with another second headline and then with none: each time the
// server's script is the new one, and the data folder stays.
async function laterTests(site, newB, none, scene) {
  const url = `${site.base}/index.html`;
  const [first] = splitTests(site);
  check(`${site.name}: a test runs before the owner publishes again`, first !== undefined, JSON.stringify(splitTests(site)));
  if (first === undefined) return;
  const publish = (from) => fs.copyFileSync(path.join(from.dir, 'lgsignup.php'), path.join(site.dir, 'lgsignup.php'));
  const opens = async (agent) => {
    const context = await newContext({ userAgent: visitorAgent(agent) });
    try {
      for (let n = 0; n < 4; n++) await openCounted(context, url);
    } finally {
      await context.close();
    }
  };
  publish(newB);
  const firstCounts = [todaysCounts(site, 'A', first.name), todaysCounts(site, 'B', first.name)];
  await opens(400);
  const tests = splitTests(site);
  const today = new Date().toISOString().slice(0, 10);
  check(`${site.name}: a new second headline begins a new test and ends the first`, tests.length === 2
    && tests[0].name === first.name && tests[0].end === today && tests[1].end === '-' && tests[1].start === today
    && tests[1].fingerprint !== first.fingerprint, JSON.stringify(tests));
  const second = tests[1]?.name;
  const secondCounts = todaysCounts(site, 'A', second).views + todaysCounts(site, 'B', second).views;
  check(`${site.name}: the new test's views are its own, the first test's stay as they were`, secondCounts === 4
    && JSON.stringify([todaysCounts(site, 'A', first.name), todaysCounts(site, 'B', first.name)]) === JSON.stringify(firstCounts),
    JSON.stringify({ secondCounts, firstCounts }));

  publish(none);
  await opens(401);
  const ended = splitTests(site);
  // What a file still holds besides its guard line; nothing when it is gone.
  const kept = (file) => {
    const at = path.join(site.dir, 'tandeo-data', file);
    return fs.existsSync(at) ? fs.readFileSync(at, 'utf8').split('\n').filter((line) => line && line !== '<?php exit; ?>') : [];
  };
  check(`${site.name}: publishing one headline ends the test and forgets its key and sign-ups`,
    ended.length === 2 && ended.every((t) => t.end === today) && kept('split-test.php').length === 0
      && kept('split-signups.php').length === 0, JSON.stringify(ended));
  check(`${site.name}: with one headline the views count outside any test`,
    todaysCounts(site, 'A', '').views === 4 && todaysCounts(site, 'B', '').views === 0, JSON.stringify(todaysCounts(site, 'A', '')));

  // The program reads what the page wrote: both tests, each apart, none running.
  const statsFile = path.join(site.dir, 'tandeo-data', 'stats.php');
  const report = spawnSync(scene.helper, ['--report', statsFile], { encoding: 'utf8', timeout: 60_000 });
  const lines = (report.stdout || '').split('\n');
  const earlier = lines.slice(lines.indexOf('Earlier split tests:') + 1).filter(Boolean);
  check(`${site.name}: the program's report lists both tests as ended and none running`, report.status === 0
    && lines.includes('None running: every visitor sees the one headline.') && earlier.length === 2
    && earlier.every((line) => line.startsWith(`${today} to ${today} (1 day(s)): `))
    && !report.stdout.includes('could not be read'), `${report.stdout}${report.stderr}${report.error || ''}`);

  // The second headline on again, after visits outside a test: a third test, which counts
  // none of the visits before it, though its headlines are the second test's.
  publish(newB);
  await opens(403);
  const third = splitTests(site);
  const again = spawnSync(scene.helper, ['--report', statsFile], { encoding: 'utf8', timeout: 60_000 });
  check(`${site.name}: the same two headlines again begin a third test of their own`, third.length === 3
    && third[2].end === '-' && third[2].fingerprint === third[1].fingerprint && third[2].name !== third[1].name
    && todaysCounts(site, 'A', third[2].name).views + todaysCounts(site, 'B', third[2].name).views === 4
    && (again.stdout || '').includes(`Running since ${today}: 0 complete day(s) so far.`), JSON.stringify(third) + again.stdout);

  // Days outside a test go after 400 days; the days of a test stay with it.
  const longAgo = new Date(Date.now() - 500 * 86_400_000).toISOString().slice(0, 10);
  fs.appendFileSync(statsFile, `${longAgo} A 9 9 1\n${longAgo} B 7 7 2 ${first.name}\n`);
  await opens(402);
  const rows = fs.readFileSync(statsFile, 'utf8').split('\n');
  check(`${site.name}: a test's days outlive the 400 days that other days are kept`,
    rows.includes(`${longAgo} B 7 7 2 ${first.name}`) && !rows.includes(`${longAgo} A 9 9 1`), rows.join(' | '));
}

export async function run(scene) {
  section('a headline split test');
  const site = generate('split', 'sales', scene.templates[0], 0, '', '', '', '', headlineB);
  if (!site.ok) return;
  await runCase(`${site.name}: the files generation wrote`, () => staticChecks(site));
  await runCase(`${site.name}: the split test's first day and night`, () => splitTest(site, scene));
  await runCase(`${site.name}: the first headline outside the test`, () => firstHeadlineOutsideTheTest(site));
  const newB = generate('split-new-b', 'sales', scene.templates[0], 0, '', '', '', '', 'A Garden <em>Ready</em> for Spring');
  const none = generate('split-none', 'sales', scene.templates[0], 0);
  if (newB.ok && none.ok) await runCase(`${site.name}: later tests`, () => laterTests(site, newB, none, scene));
}
