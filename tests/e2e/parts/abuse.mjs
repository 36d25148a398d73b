// Abuse of the sign-up script: posts without a usable token or from another site, forms posted
// by a real browser from another site's page, a token carried into a visitor's form, a bombed
// address, and the data folder the limits live in; and the honest visitor whose browser runs no
// scripts, who confirms once and is signed up.

import fs from 'node:fs';
import path from 'node:path';

import { newPage } from '../lib/browser.mjs';
import { mails } from '../lib/mail.mjs';
import { confirmToken, floodWidth, get, inPool, nowSeconds, post, signedToken } from '../lib/requests.mjs';
import { check, runCase, section } from '../lib/results.mjs';
import { generate } from '../lib/site.mjs';
import { tokenArrived } from '../lib/visitor.mjs';

// Posts that the script takes for a bot's or another site's, each sending nothing. A case's
// token is made just before it is sent: a busy machine must not age it on the way.
async function refusedPosts(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  const victim = [['fname', 'Victim'], ['email', 'victim@example.net']];
  const { origin, port } = scene;
  // A token another client (another site's server, say) asked the script for, old enough to use.
  const carried = (await get(`${url}?token=1`)).text;
  await new Promise((r) => setTimeout(r, 2100));
  const confirm = 'Please confirm your sign-up';
  const cases = [
    ['without a token', () => [], {}, 200, confirm],
    ['with a token another client asked for', () => [['tdo_token', carried]], {}, 200, confirm],
    ['with its token but without the cookie it is tied to', (now) => [['tdo_token', signedToken(site, now - 60)]], { Cookie: '' }, 200, confirm],
    ['with a confirmation from a post that names no source', (now) => [['tdo_token', confirmToken(site, now - 60)]], {}, 200, confirm],
    ['within 2 s of its token', (now) => [['tdo_token', signedToken(site, now)]], {}, 200, confirm],
    ['with a token two days old', (now) => [['tdo_token', signedToken(site, now - 2 * 86400)]], {}, 200, confirm],
    ['with a forged token', (now) => [['tdo_token', `${now - 60}.${'0'.repeat(32)}`]], {}, 200, confirm],
    ['from a page of another site', (now) => [['tdo_token', signedToken(site, now - 60)]], { Origin: 'http://evil.example' }, 403, 'another site'],
    ['from another site named only by Referer', (now) => [['tdo_token', signedToken(site, now - 60)]], { Referer: 'http://evil.example/page.html' }, 403, 'another site'],
    // The same host on another port is another site: another program's pages may live there.
    ['from the same host on another port', (now) => [['tdo_token', signedToken(site, now - 60)]], { Origin: `http://127.0.0.1:${port + 1}` }, 403, 'another site'],
    ['from the same host on another port named only by Referer', (now) => [['tdo_token', signedToken(site, now - 60)]], { Referer: `http://127.0.0.1:${port + 1}/page.html` }, 403, 'another site'],
    // What the browser itself says of where a post comes from, which no page can change.
    ['that the browser calls cross-site', (now) => [['tdo_token', signedToken(site, now - 60)]], { 'Sec-Fetch-Site': 'cross-site' }, 403, 'another site'],
    ['that the browser calls same-site, from a neighbouring host', (now) => [['tdo_token', signedToken(site, now - 60)]], { 'Sec-Fetch-Site': 'same-site', Origin: origin }, 403, 'another site'],
    ['from a page that hides its origin', (now) => [['tdo_token', signedToken(site, now - 60)]], { Origin: 'null' }, 403, 'another site'],
  ];
  for (const [what, extra, headers, status, text] of cases) {
    const before = mails();
    const response = await post(url, [...victim, ...extra(nowSeconds())], headers);
    check(`${site.name}: a sign-up ${what} sends nothing`, response.status === status && mails().length === before.length
      && response.text.includes(text), `status ${response.status}, ${mails().length - before.length} mails`);
  }
}

// Posts the script takes as this site's own though they lack what most carry.
async function ownPosts(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  {
    // A hidden origin that the browser vouches for as this site's own is this site's.
    const before = mails();
    const response = await post(url, [['fname', 'Own'], ['email', 'own@example.net'], ['tdo_token', signedToken(site, nowSeconds() - 60)]],
      { Origin: 'null', 'Sec-Fetch-Site': 'same-origin' });
    check(`${site.name}: a hidden origin the browser calls same-origin signs up`, response.status === 303
      && mails().length === before.length + 1, `status ${response.status}`);
  }
  {
    // The confirmation page's token needs no cookie, when the browser says the post is ours.
    const before = mails();
    const response = await post(url, [['fname', 'Sure'], ['email', 'sure@example.net'], ['tdo_token', confirmToken(site, nowSeconds() - 60)]],
      { Origin: scene.origin, Cookie: '' });
    check(`${site.name}: a confirmation from this site's page signs up without a cookie`, response.status === 303
      && mails().length === before.length + 1, `status ${response.status}`);
  }
}

// A real browser on another site's page (localhost is another site than 127.0.0.1) posts the
// form here, from a page that sends no referrer and from a sandboxed frame: refused, nothing
// mailed, and the real page then has no welcome back for the lured visitor.
async function foreignPages(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  const form = (name) => `<form method="post" action="${url}"><input name="fname" value="${name}">`
    + `<input name="email" value="lured@example.net"><input name="tdo_token" value="${signedToken(site, nowSeconds() - 60)}">`
    + '</form><script>document.forms[0].submit();</script>';
  fs.writeFileSync(path.join(site.dir, 'foreign.html'), '<!DOCTYPE html><html><head>'
    + `<meta name="referrer" content="no-referrer"><title>Elsewhere</title></head><body>${form('Lured')}</body></html>`);
  fs.writeFileSync(path.join(site.dir, 'framed.html'), '<!DOCTYPE html><html><head><title>Elsewhere</title></head><body>'
    + `<iframe sandbox="allow-forms allow-scripts" srcdoc="${form('Framed').replace(/&/g, '&amp;').replace(/"/g, '&quot;')}"></iframe></body></html>`);
  for (const [what, file] of [['a page without a referrer', 'foreign.html'], ['a sandboxed frame', 'framed.html']]) {
    const label = `${site.name}: a real browser posting from ${what} of another site is refused, no welcome back after`;
    const { context, page } = await newPage();
    try {
      // The visitor has been on the real page, so the browser holds the cookie a token is tied to.
      await page.goto(`${site.base}/index.html`);
      await tokenArrived(page);
      const before = mails();
      await page.goto(`http://localhost:${scene.port}/${site.name}/${file}`);
      // The answer shows in the page or in its frame (whose own events the page may not
      // report): the frame that reached the script, once its heading is there.
      let heading = 'no answer in 60 s';
      for (const deadline = Date.now() + 60_000; Date.now() < deadline;) {
        const frame = page.frames().find((f) => f.url() === url);
        const text = frame && await frame.locator('h1').innerText({ timeout: 100 }).catch(() => '');
        if (text) { heading = text; break; }
        await page.waitForTimeout(100);
      }
      await page.goto(`${site.base}/index.html`);
      const bars = await page.locator('#tdo-returning').count();
      check(label, heading === 'Please sign up on our page' && mails().length === before.length && bars === 0,
        `"${heading}", ${mails().length - before.length} mails, ${bars} welcome bars`);
    } catch (error) {
      check(label, false, String(error));
    } finally {
      await context.close();
    }
  }
}

// A token asked for by another client, put into the real page's form in a visitor's browser:
// the visitor is asked to confirm, and nothing is sent.
async function carriedToken(site) {
  const url = `${site.base}/lgsignup.php`;
  const label = `${site.name}: a token another client asked for does not sign up in a visitor's browser`;
  const { context, page } = await newPage();
  try {
    await page.goto(`${site.base}/index.html`);
    await page.fill('input[name=fname]', 'Carried');
    await page.fill('input[name=email]', 'carried@example.net');
    await tokenArrived(page);
    const stranger = (await get(`${url}?token=1`)).text;
    await page.waitForTimeout(2100);
    await page.evaluate((token) => { document.querySelector('input[name=tdo_token]').value = token; }, stranger);
    const before = mails();
    // Wherever the form leads: the confirmation, or the thanks page when the token were taken.
    await Promise.all([page.waitForURL((u) => !u.pathname.endsWith('/index.html')), page.click('.tdo-optin button[type=submit]')]);
    const heading = await page.locator('h1').first().innerText({ timeout: 2000 }).catch(() => '');
    check(label, heading === 'Please confirm your sign-up' && mails().length === before.length,
      `${page.url()}: "${heading}", ${mails().length - before.length} mails`);
  } catch (error) {
    check(label, false, String(error));
  } finally {
    await context.close();
  }
}

// Subscription bombing: 30 sign-ups for one address at once, each with a valid token.
async function bombing(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  const token = signedToken(site, nowSeconds() - 60);
  const before = mails();
  const statuses = await inPool(30, floodWidth, async () =>
    (await post(url, [['fname', 'Bomb'], ['email', 'target@example.net'], ['tdo_token', token]], { Origin: scene.origin })).status);
  const sent = mails().filter((m) => !before.includes(m)).length;
  check(`${site.name}: 30 rapid sign-ups for one address send at most 3 mails`, sent === 3
    && statuses.filter((s) => s === 303).length === 3 && statuses.filter((s) => s === 429).length === 27,
  `${sent} mails; statuses ${statuses.join(' ')}`);
}

// The data folder the limits live in says nothing to the web.
async function dataFolder(site) {
  for (const file of ['', 'index.html', 'limits.php']) {
    const response = await get(`${site.base}/tandeo-data/${file}`);
    check(`${site.name}: GET tandeo-data/${file} shows nothing`, response.status !== 0
      && (response.text.trim() === '' || response.status >= 400), response.text.slice(0, 200));
  }
  const guard = fs.readFileSync(path.join(site.dir, 'tandeo-data', 'limits.php'), 'utf8');
  check(`${site.name}: the limits file starts with its guard and names no address`,
    guard.startsWith('<?php exit; ?>\n') && !guard.includes('target@example.net') && !guard.includes('127.0.0.1'));
  check(`${site.name}: the data folder carries its deny rules`,
    /Require all denied/.test(fs.readFileSync(path.join(site.dir, 'tandeo-data', '.htaccess'), 'utf8'))
    && /Deny from all/.test(fs.readFileSync(path.join(site.dir, 'tandeo-data', '.htaccess'), 'utf8'))
    && /allowUnlisted="false"/.test(fs.readFileSync(path.join(site.dir, 'tandeo-data', 'web.config'), 'utf8')));
}

// A visitor whose browser runs no scripts confirms once, then signs up.
async function signUpWithoutScripts(site) {
  const { context, page } = await newPage({ javaScriptEnabled: false });
  try {
    await page.goto(`${site.base}/index.html`);
    await page.fill('input[name=fname]', 'Noah');
    await page.fill('input[name=email]', 'noah@example.net');
    const before = mails();
    await Promise.all([page.waitForURL(/lgsignup\.php/), page.click('.tdo-optin button[type=submit]')]);
    check(`${site.name}: without scripts the visitor is asked to confirm, nothing sent yet`,
      (await page.innerText('h1')) === 'Please confirm your sign-up' && mails().length === before.length);
    await page.waitForTimeout(2100);
    await Promise.all([page.waitForURL((u) => u.pathname.endsWith('/thanks.html')), page.click('button[type=submit]')]);
    check(`${site.name}: after confirming, one message is sent and the thanks page shown`,
      mails().length === before.length + 1, page.url());
  } catch (error) {
    check(`${site.name}: sign-up without scripts`, false, error.message);
  } finally {
    await context.close();
  }
}

export async function run(scene) {
  section('abuse');
  const site = generate('abuse', 'sales', scene.templates[0], 0);
  if (!site.ok) return;
  await runCase(`${site.name}: posts without a usable token or from another site`, () => refusedPosts(site, scene));
  await runCase(`${site.name}: this site's own posts`, () => ownPosts(site, scene));
  await runCase(`${site.name}: forms posted from another site's page`, () => foreignPages(site, scene));
  await runCase(`${site.name}: a carried token`, () => carriedToken(site));
  await runCase(`${site.name}: subscription bombing`, () => bombing(site, scene));
  await runCase(`${site.name}: the data folder`, () => dataFolder(site));
  section('sign-up without scripts');
  await runCase(`${site.name}: sign-up without scripts`, () => signUpWithoutScripts(site));
}
