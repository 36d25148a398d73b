// Counting visits: views and visitors of the day as the page reports them, the browsers left out
// (asked not to be tracked, robots, the owner's preview), nothing kept in the browser, many
// opens at once, sign-ups counted for counted visitors only, and files that name nobody.

import fs from 'node:fs';
import path from 'node:path';

import { newContext } from '../lib/browser.mjs';
import { todaysCounts } from '../lib/records.mjs';
import { floodWidth, get, inPool } from '../lib/requests.mjs';
import { check, runCase, section } from '../lib/results.mjs';
import { generate } from '../lib/site.mjs';
import { openCounted, signUpOnPage, visitorAgent } from '../lib/visitor.mjs';

async function counting(site) {
  const url = `${site.base}/index.html`;
  const browsers = [];
  try {
    for (let n = 0; n < 3; n++) browsers.push(await newContext({ userAgent: visitorAgent(n) }));
    for (const context of browsers) for (let n = 0; n < 10; n++) await openCounted(context, url);
    let counts = todaysCounts(site);
    check(`${site.name}: 30 opens by 3 browsers count 30 views and 3 visitors`, counts.views === 30
      && counts.visitors === 3 && counts.signups === 0, JSON.stringify(counts));
    await openCounted(browsers[0], url, true);
    counts = todaysCounts(site);
    check(`${site.name}: an open and a reload the same day add views, not a visitor`,
      counts.views === 32 && counts.visitors === 3, JSON.stringify(counts));

    // Left out: a browser that asks not to be tracked, one that says it is a robot, and the
    // owner's preview from a file.
    const leftOut = [
      ['Do Not Track', { userAgent: visitorAgent(7), extraHTTPHeaders: { DNT: '1' } }],
      ['Global Privacy Control', { userAgent: visitorAgent(8), extraHTTPHeaders: { 'Sec-GPC': '1' } }],
      ['a search engine\'s crawler', { userAgent: 'Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)' }],
      ['a link preview', { userAgent: 'facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)' }],
    ];
    for (const [what, options] of leftOut) {
      const context = await newContext(options);
      try {
        await openCounted(context, url);
      } finally {
        await context.close();
      }
      counts = todaysCounts(site);
      check(`${site.name}: ${what} is not counted`, counts.views === 32 && counts.visitors === 3, JSON.stringify(counts));
    }
    const preview = await newContext({ userAgent: visitorAgent(9) });
    try {
      const previewPage = await preview.newPage();
      await previewPage.goto(`file://${path.join(site.dir, 'index.html')}`);
      await previewPage.waitForLoadState('networkidle');
    } finally {
      await preview.close();
    }
    counts = todaysCounts(site);
    check(`${site.name}: the owner's preview from a file is not counted`, counts.views === 32 && counts.visitors === 3, JSON.stringify(counts));

    // Counting keeps nothing in the browser: the one cookie is the form's own, and no storage.
    const page = await browsers[1].newPage();
    await page.goto(url);
    const stored = await page.evaluate(() => localStorage.length + sessionStorage.length);
    const cookies = (await browsers[1].cookies()).map((c) => c.name);
    check(`${site.name}: counting sets no cookie and stores nothing in the browser`, stored === 0
      && cookies.every((name) => name === 'tdo_bind'), `${stored} stored; cookies ${cookies.join(', ')}`);
    await page.close();

    // 200 opens from 20 clients at once, each through the request the page makes.
    const before = todaysCounts(site);
    const clients = 20;
    const answered = await inPool(clients * 10, floodWidth, async (k) =>
      (await get(`${site.base}/lgsignup.php?token=1&view=1`, { headers: { 'User-Agent': visitorAgent(100 + (k % clients)) } })).status);
    counts = todaysCounts(site);
    check(`${site.name}: 200 opens from 20 clients at once count 200 views and 20 visitors`, answered.every((s) => s === 200)
      && counts.views === before.views + 200 && counts.visitors === before.visitors + 20,
    `${JSON.stringify(counts)}; statuses ${[...new Set(answered)]}`);

    // A sign-up counts for the visitor who was counted; one from a browser left out does not.
    const signUp = (context, email) => signUpOnPage(context, url, email);
    const beforeSignUp = todaysCounts(site);
    await signUp(browsers[2], 'counted@example.net');
    counts = todaysCounts(site);
    check(`${site.name}: a counted visitor's sign-up is counted`, counts.signups === beforeSignUp.signups + 1
      && counts.visitors === beforeSignUp.visitors, JSON.stringify(counts));
    const private_ = await newContext({ userAgent: visitorAgent(11), extraHTTPHeaders: { DNT: '1' } });
    try {
      await signUp(private_, 'private@example.net');
    } finally {
      await private_.close();
    }
    check(`${site.name}: the sign-up of a visitor who asks not to be tracked is not counted`,
      todaysCounts(site).signups === counts.signups, JSON.stringify(todaysCounts(site)));
    // A visitor without scripts sees the first headline and is left out of the test: their
    // view was never counted, so their sign-up is not either.
    const noScripts = await newContext({ userAgent: visitorAgent(12), javaScriptEnabled: false });
    try {
      const form = await noScripts.newPage();
      await form.goto(url);
      await form.fill('input[name=fname]', 'Noa');
      await form.fill('input[name=email]', 'noscripts@example.net');
      await Promise.all([form.waitForURL(/lgsignup\.php/), form.click('.tdo-optin button[type=submit]')]);
      await form.waitForTimeout(2100);
      await Promise.all([form.waitForURL((u) => u.pathname.endsWith('/thanks.html')), form.click('button[type=submit]')]);
    } finally {
      await noScripts.close();
    }
    check(`${site.name}: the sign-up of a visitor without scripts is not counted`,
      todaysCounts(site).signups === counts.signups && todaysCounts(site).visitors === counts.visitors,
      JSON.stringify(todaysCounts(site)));
  } finally {
    for (const context of browsers) await context.close();
  }
}

// The files say nothing to the web, and nothing in them names a visitor.
async function filesNameNobody(site) {
  for (const file of ['stats.php', 'stats-salt.php', 'visitors.php', 'stats-lock.php']) {
    const response = await get(`${site.base}/tandeo-data/${file}`);
    check(`${site.name}: GET tandeo-data/${file} shows nothing`, response.status !== 0
      && (response.text.trim() === '' || response.status >= 400), response.text.slice(0, 200));
  }
  const kept = ['stats.php', 'stats-salt.php', 'visitors.php']
    .map((file) => fs.readFileSync(path.join(site.dir, 'tandeo-data', file), 'utf8')).join('\n');
  check(`${site.name}: the statistics name no address and no browser`, !kept.includes('127.0.0.1')
    && !kept.includes('Visitor/') && !kept.includes('Mozilla'));
  const visitors = fs.readFileSync(path.join(site.dir, 'tandeo-data', 'visitors.php'), 'utf8').split('\n').slice(1).filter(Boolean);
  check(`${site.name}: today's visitors are kept as hashes, one each`, visitors.length === 3 + 20 + 0
    && visitors.every((v) => /^[0-9a-f]{16}$/.test(v)), `${visitors.length} lines`);
}

export async function run(scene) {
  section('counting visits');
  const site = generate('counted', 'sales', scene.templates[0], 0);
  if (!site.ok) return;
  await runCase(`${site.name}: counting visits`, () => counting(site));
  await runCase(`${site.name}: the statistics name nobody`, () => filesNameNobody(site));
}
