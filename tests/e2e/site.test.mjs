// End-to-end test of the site Tandeo generates: the real engine writes the site (through the
// generate_site helper), PHP's built-in server serves it on 127.0.0.1 with mail() captured into
// files, and headless Chromium visits it like a subscriber would. Hostile sign-ups are sent at
// HTTP level. Screenshots of every shipped template land in the test output folder.
//
//   node site.test.mjs --helper PATH --resources PATH --output PATH
//                      [--php /usr/bin/php] [--chromium /usr/bin/chromium]

import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  if (at > 0 && at + 1 < process.argv.length) return process.argv[at + 1];
  if (fallback !== undefined) return fallback;
  console.error(`missing --${name}`);
  process.exit(2);
}

const helper = option('helper');
const resources = option('resources');
const outputDir = option('output');
const phpBinary = option('php', '/usr/bin/php');
const chromiumBinary = option('chromium', '/usr/bin/chromium');
// Which sections run: "split" the headline split test alone, "main" every other one, "all"
// both; CTest runs the two parts as tests of their own, so that each is timed and told apart.
const part = option('part', 'all');
const runs = (name) => part === 'all' || (part === 'split') === (name === 'split');

let chromium;
let axeSource;
try {
  ({ chromium } = await import('playwright-core'));
  axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
} catch (error) {
  console.error('playwright-core or axe-core is missing: run scripts/setup (it runs npm ci in tests/e2e).');
  process.exit(1);
}

// ---- results ------------------------------------------------------------------------------

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) {
    passed++;
    console.log(`  ok   ${name}`);
  } else {
    failed++;
    console.log(`  FAIL ${name}${detail ? `: ${detail}` : ''}`);
  }
  return ok;
}
function section(title) {
  console.log(`\n# ${title}`);
}

const watchdog = setTimeout(() => {
  console.error('\nthe end-to-end test ran out of time');
  finish(true);
}, 540_000);

// ---- the scene: a temporary folder, the mail catcher and PHP's server ---------------------

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tandeo-e2e-'));
const webRoot = path.join(root, 'www');
const mailDir = path.join(root, 'mail');
fs.mkdirSync(webRoot);
fs.mkdirSync(mailDir);
fs.mkdirSync(outputDir, { recursive: true });

// Static pages go out as an ordinary host sends them: text/html without a charset, so the page's
// own declaration counts (PHP's server alone would claim UTF-8 for every .html file).
const router = path.join(root, 'router.php');
fs.writeFileSync(router, `<?php
$file = realpath(__DIR__ . '/www' . urldecode(parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH)));
if ($file !== false && is_file($file) && substr($file, -5) === '.html'
    && strpos($file, realpath(__DIR__ . '/www') . '/') === 0) {
    header('Content-Type: text/html');
    readfile($file);
    return true;
}
return false;
`);

const catcher = path.join(root, 'catch-mail.sh');
// While the file mail-fails exists, the mailer refuses every message to an autoresponder, as a
// broken one would (the owner's copies still arrive, so that the test can read them).
const mailFails = path.join(root, 'mail-fails');
fs.writeFileSync(catcher, `#!/bin/sh\n# Keeps every message that mail() hands over, one file each.\n` +
  `part="${root}/mail-part-$$"\ncat > "$part"\n` +
  `if [ -e "${mailFails}" ] && ! grep -q '^To: owner@example.org' "$part"; then rm -f "$part"; exit 1; fi\n` +
  `mv "$part" "${mailDir}/$(date +%s%N)-$$.eml"\n`, { mode: 0o755 });

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const port = await freePort();
const origin = `http://127.0.0.1:${port}`;
// PHP's server forks its workers, which outlive a master that is told to end. So it runs in a
// process group of its own, through a shell that ends the whole group when its standard input
// closes: when this test ends, however it ends (even killed by CTest's timeout), the pipe
// closes and no worker is left serving the temporary folder.
const phpLog = fs.openSync(path.join(root, 'php-server.log'), 'w');
const php = spawn('/bin/sh', ['-c', '"$0" "$@" </dev/null & cat >/dev/null; kill -9 0', phpBinary,
  '-d', `sendmail_path=${catcher}`, '-d', 'display_errors=0', '-d', 'log_errors=1',
  '-d', 'mail.add_x_header=0', '-d', 'default_charset=', '-S', `127.0.0.1:${port}`, '-t', webRoot, router,
], { detached: true, stdio: ['pipe', phpLog, phpLog], env: { ...process.env, PHP_CLI_SERVER_WORKERS: '4' } });

function stopPhp() {
  try { process.kill(-php.pid, 'SIGKILL'); } catch { /* already gone */ }
}
process.on('exit', stopPhp);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    console.error(`\nthe end-to-end test was ended by ${signal}`);
    finish(true);
  });
}

let browser;
async function finish(timedOut = false) {
  clearTimeout(watchdog);
  try { if (browser) await browser.close(); } catch { /* already gone */ }
  stopPhp();
  if (timedOut) failed++;
  if (failed === 0) fs.rmSync(root, { recursive: true, force: true });
  else console.log(`\nthe sites, the captured mail and the server log are kept in ${root}`);
  console.log(`\n${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

async function waitForServer() {
  for (let i = 0; i < 50; i++) {
    try {
      await fetch(`${origin}/`, { signal: AbortSignal.timeout(1000) });
      return true;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return false;
}

// ---- helpers --------------------------------------------------------------------------------

function mails() {
  return fs.readdirSync(mailDir).sort();
}

// The headers (name -> list of values, unfolded) and the body of a captured message.
function parseMail(file) {
  const text = fs.readFileSync(path.join(mailDir, file), 'utf8');
  const split = text.search(/\r?\n\r?\n/);
  const head = text.slice(0, split).split(/\r?\n/);
  const headers = new Map();
  let last = null;
  for (const line of head) {
    if (/^[ \t]/.test(line) && last) {
      const values = headers.get(last);
      values[values.length - 1] += ' ' + line.trim();
      continue;
    }
    const colon = line.indexOf(':');
    last = line.slice(0, colon).trim().toLowerCase();
    if (!headers.has(last)) headers.set(last, []);
    headers.get(last).push(line.slice(colon + 1).trim());
  }
  return { headers, body: text.slice(split).trim() };
}

// RFC 2047 encoded words back to text; adjacent words join without the space between them.
function decodeWords(value) {
  return value
    .replace(/\?=\s+=\?/g, '?==?')
    .replace(/=\?UTF-8\?B\?([^?]*)\?=/gi, (_, b64) => Buffer.from(b64, 'base64').toString('utf8'));
}

const allowedMailHeaders = new Set(['to', 'subject', 'from', 'mime-version', 'content-type',
  'content-transfer-encoding']);

function checkMail(label, file, { to, fromName, fromAddress, lines }) {
  const { headers, body } = parseMail(file);
  const names = [...headers.keys()];
  check(`${label}: only the script's own mail headers`, names.every((n) => allowedMailHeaders.has(n))
    && names.every((n) => headers.get(n).length === 1), names.join(', '));
  check(`${label}: sent to the autoresponder`, headers.get('to')?.[0] === to, headers.get('to')?.[0]);
  const from = decodeWords(headers.get('from')?.[0] ?? '');
  check(`${label}: sent from the subscriber`, from === `"${fromName}" <${fromAddress}>`
    || from === `${fromName} <${fromAddress}>`, from);
  check(`${label}: subject Subscribe`, headers.get('subject')?.[0] === 'Subscribe');
  const raw = fs.readFileSync(path.join(mailDir, file), 'utf8');
  const head = raw.slice(0, raw.search(/\r?\n\r?\n/));
  const longLines = head.split(/\r?\n/).filter((line) => line.length > 78);
  const longWords = (head.match(/=\?[^?]+\?[BbQq]\?[^?]*\?=/g) || []).filter((word) => word.length > 75);
  check(`${label}: header lines within 78 characters, encoded words within 75`,
    longLines.length === 0 && longWords.length === 0, [...longLines, ...longWords].join(' | '));
  for (const line of lines) check(`${label}: body has "${line}"`, body.includes(line), body);
}

// Finds leftover tokens in a generated text.
const tokenPattern = /<ta[A-Z0-9 ]+>|\[(DEFAULT SALUTATION|SALES LETTER URL|CHOICE0\d|AR0\d|AR EMAIL ADDRESS|THANKS URL|DOMAIN|AUTOPLAY|AUDIO|JAVASCRIPT)\]/gi;

function leftoverTokens(text, allowed = []) {
  return (text.match(tokenPattern) || []).filter((t) => !allowed.includes(t));
}

// A tiny WAV tone, served as the greeting (browsers look at the content, not the name).
function greetingSound() {
  const rate = 8000;
  const samples = rate / 2;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) {
    data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 8000), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0); header.writeUInt32LE(36 + data.length, 4); header.write('WAVE', 8);
  header.write('fmt ', 12); header.writeUInt32LE(16, 16); header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22); header.writeUInt32LE(rate, 24); header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32); header.writeUInt16LE(16, 34); header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// The owner's own pages, personalised as "Insert Code..." does: the generated tandeo.js goes
// before </head> and each [fname] becomes a script that writes the name.
function writeOwnerPages(site) {
  const script = fs.readFileSync(path.join(site.dir, 'tandeo.js'), 'latin1');
  const page = (title) => `<!DOCTYPE html>\n<html><head><meta charset="windows-1252"><title>${title}</title>\n`
    + `${script}\n</head><body><h1 id="greeting">${title}, [fname]!</h1><p id="page">${title}</p></body></html>\n`;
  const pages = { 'thanks.html': 'Thank you', 'salescopy.html': 'The sales letter' };
  for (let n = 1; n <= 4; n++) pages[`choice${n}.html`] = `Choice ${n}`;
  for (const [file, title] of Object.entries(pages)) {
    const text = page(title).replace(/\[fname\]/gi, '<span class="tdo-fname"><script>document.write(fname);</script></span>');
    fs.writeFileSync(path.join(site.dir, file), text, 'latin1');
  }
}

function generate(name, mode, templateId, audio, salutation, thanks = '', privacy = '', copyTo = '', headlineB = '', headline = '') {
  const dir = path.join(webRoot, name);
  const base = `${origin}/${name}`;
  const args = [resources, dir, mode, templateId, base, String(audio), salutation || '', thanks, privacy, copyTo, headlineB, headline];
  const run = spawnSync(helper, args, { encoding: 'utf8', timeout: 60_000 });
  const ok = check(`generate ${name} (${mode}, ${templateId}, audio ${audio})`, run.status === 0,
    `${run.stderr || ''}${run.error || ''}`.trim());
  const site = { name, dir, base, mode, templateId, audio, salutation: salutation || 'Fellow Entrepreneur', thanks,
    written: run.stdout.split('\n').filter(Boolean), ok };
  if (ok) writeOwnerPages(site);
  return site;
}

function staticChecks(site) {
  const read = (file) => fs.readFileSync(path.join(site.dir, file), 'latin1');
  const index = read('index.html');
  check(`${site.name}: no tokens left in index.html`, leftoverTokens(index).length === 0,
    leftoverTokens(index).join(' '));
  for (const file of ['tandeo.js', 'tandeolg.js', 'lgsignup.php', 'READ-ME-NOW.txt']) {
    check(`${site.name}: no tokens left in ${file}`, leftoverTokens(read(file)).length === 0,
      leftoverTokens(read(file)).join(' '));
  }
  check(`${site.name}: index.html declares UTF-8 and holds ASCII only, which every charset reads alike`,
    /<meta charset="utf-8">/i.test(index) && !/[^\x00-\x7f]/.test(index));
  check(`${site.name}: the head has a description, a canonical address, link preview tags and an icon`,
    /<meta name="description" content="[^"]+">/.test(index) && /<link rel="canonical" href="https:\/\/127\.0\.0\.1\/">/.test(index)
      && /<meta property="og:title" content="[^"]+">/.test(index) && /<link rel="icon" href="[^"]+">/.test(index));
  check(`${site.name}: index.html has a mobile viewport`, /<meta name="viewport" content="width=device-width/i.test(index));
  const refs = [...new Set(index.match(/img\/[A-Za-z0-9_.-]+/g) || [])];
  const missing = refs.filter((ref) => !fs.existsSync(path.join(site.dir, ref)));
  check(`${site.name}: every picture the page names is in img/`, missing.length === 0, missing.join(' '));
  const lint = spawnSync(phpBinary, ['-l', path.join(site.dir, 'lgsignup.php')], { encoding: 'utf8' });
  check(`${site.name}: php -l accepts the generated lgsignup.php`, lint.status === 0, lint.stdout + lint.stderr);
  const notes = read('READ-ME-NOW.txt');
  check(`${site.name}: the notes name the thanks page and the domain`,
    notes.includes(site.thanks || `${site.base}/thanks.html`) && notes.includes('127.0.0.1/index.html'));
  check(`${site.name}: the notes keep one line-ending style`, !/\r/.test(notes));
  const hasAudio = fs.existsSync(path.join(site.dir, 'tdoaudio.js'));
  check(`${site.name}: audio script and player only with audio`, hasAudio === (site.audio > 0)
    && fs.existsSync(path.join(site.dir, 'tdo_greeting.swf')) === (site.audio > 0)
    && index.includes('<script src="tdoaudio.js"></script>') === (site.audio > 0));
  if (site.audio > 0) fs.writeFileSync(path.join(site.dir, 'greeting.mp3'), greetingSound());
}

async function newPage(options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, ...options });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`script error: ${error.message}`));
  page.on('dialog', async (dialog) => {
    problems.push(`dialog: ${dialog.message()}`);
    await dialog.dismiss();
  });
  return { context, page, problems };
}

// ---- a subscriber signs up in the browser ---------------------------------------------------

async function subscribe(site, { name, email, choice, expectPage, expectTo, expectBody }) {
  const label = `${site.name}${choice ? ` choice ${choice}` : ''}`;
  const { context, page, problems } = await newPage();
  try {
    await page.goto(`${site.base}/index.html`);
    check(`${label}: the page greets with the default salutation`,
      (await page.innerText('.salutation')).includes(site.salutation), await page.innerText('.salutation'));
    check(`${label}: no welcome-back bar for a new visitor`, (await page.locator('#tdo-returning').count()) === 0);
    const bodyText = await page.textContent('.body');
    check(`${label}: the windows-1252 page shows its text whole`, bodyText.includes('Café') && bodyText.includes('\u2713'), bodyText);

    await page.fill('input[name=fname]', name);
    await page.fill('input[name=email]', email);
    if (choice) {
      if (site.mode === 'radio') await page.check(`input[name=choice][value="${choice}"]`);
      else await page.selectOption('select[name=choice]', String(choice));
    }
    // A person takes more than the two seconds the script asks for; the page holds its token.
    await page.waitForFunction(() => /^[0-9]+\./.test(document.querySelector('input[name=tdo_token]')?.value || ''));
    await page.waitForTimeout(2100);
    const before = mails();
    await Promise.all([
      page.waitForURL((url) => url.pathname.endsWith(`/${expectPage}`), { timeout: 15_000 }),
      page.click('.tdo-optin button[type=submit]'),
    ]);
    const landed = new URL(page.url());
    check(`${label}: lands on ${expectPage}`, `${landed.origin}${landed.pathname}` === `${site.base}/${expectPage}`, page.url());
    check(`${label}: the address carries the first name`, landed.searchParams.get('fname') === name, landed.search);
    const greeting = await page.innerText('#greeting');
    check(`${label}: the landing page greets "${name}"`, greeting?.includes(`, ${name}!`), greeting);

    const fresh = mails().filter((m) => !before.includes(m));
    if (check(`${label}: one message sent`, fresh.length === 1, `${fresh.length} messages`)) {
      checkMail(label, fresh[0], { to: expectTo, fromName: name, fromAddress: email, lines: expectBody });
    }

    // Coming back to the opt-in page: greeted by name, offered the page they were sent to.
    await page.goto(`${site.base}/index.html`);
    check(`${label}: the returning subscriber is greeted by name`, (await page.innerText('.salutation')).includes(name));
    const bar = page.locator('#tdo-returning');
    check(`${label}: the welcome-back bar leads to ${expectPage}`, (await bar.count()) === 1
      && (await bar.locator('a').evaluate((link) => link.href)) === `${site.base}/${expectPage}`,
    await bar.innerHTML().catch(() => 'no bar'));
    check(`${label}: no script errors or dialogs`, problems.length === 0, problems.join('; '));
  } catch (error) {
    check(`${label}: sign-up in the browser`, false, error.message);
  } finally {
    await context.close();
  }
}

// ---- what the page does without scripts, with hostile names, and with audio ----------------

async function pageBehaviour(site) {
  {
    const { context, page } = await newPage({ javaScriptEnabled: false });
    await page.goto(`${site.base}/index.html`);
    const shown = await page.evaluate(() =>
      getComputedStyle(document.querySelector('.tdo-fname'), '::after').content);
    check(`${site.name}: without scripts the salutation still shows`, shown === JSON.stringify(site.salutation), shown);
    await page.goto(`${site.base}/thanks.html?fname=Ann`);
    const insertCode = await page.evaluate(() =>
      getComputedStyle(document.querySelector('#greeting .tdo-fname'), '::after').content);
    check(`${site.name}: without scripts a page personalised by Insert Code shows the salutation`,
      insertCode === JSON.stringify(site.salutation), insertCode);
    await context.close();
  }
  {
    const { context, page, problems } = await newPage();
    const hostile = '<b>x</b><img src=x onerror=alert(1)>';
    await page.goto(`${site.base}/thanks.html?fname=${encodeURIComponent(hostile)}`);
    const text = await page.innerText('#greeting');
    check(`${site.name}: a name with markup shows as text on the thanks page`, text.includes(hostile), text);
    check(`${site.name}: that markup makes no elements`, (await page.locator('#greeting b, #greeting img').count()) === 0);
    // A forwarded or crafted thanks link greets on that page only: the opt-in page does not
    // take its reader for a subscriber.
    await page.goto(`${site.base}/index.html`);
    check(`${site.name}: after a forwarded thanks link the opt-in page shows no welcome back`,
      (await page.locator('#tdo-returning').count()) === 0 && (await page.innerText('.salutation')).includes(site.salutation),
      await page.innerText('body'));
    // A doctored cookie is shown as text, and its page address only when it is one.
    await context.addCookies([{ name: 'tdo_name', value: encodeURIComponent(hostile), url: origin },
      { name: 'tdo_page', value: encodeURIComponent('javascript:alert(1)'), url: origin }]);
    await page.goto(`${site.base}/index.html`);
    const salutation = await page.innerText('.salutation');
    check(`${site.name}: a doctored name cookie shows as text on the opt-in page`, salutation.includes(hostile), salutation);
    check(`${site.name}: the hostile name ran nothing and made no link`, (await page.locator('.salutation b, .salutation img, #tdo-returning b, #tdo-returning img, #tdo-returning a').count()) === 0
      && problems.length === 0, problems.join('; '));
    await context.close();
  }
  if (site.audio > 0) {
    const { context, page } = await newPage();
    await page.goto(`${site.base}/index.html`);
    const audio = page.locator('#tdo-audio audio#tdo-greeting');
    await audio.waitFor({ state: 'attached', timeout: 10_000 }).catch(() => {});
    check(`${site.name}: the greeting player sits in the page`, (await audio.count()) === 1);
    await page.waitForFunction(() => {
      const a = document.getElementById('tdo-greeting');
      return a && a.readyState >= 1;
    }, null, { timeout: 10_000 }).catch(() => {});
    const state = await page.evaluate(() => {
      const a = document.getElementById('tdo-greeting');
      const hint = document.querySelector('.tdo-audio-hint');
      return { src: a.getAttribute('src'), controls: a.controls, paused: a.paused,
        boxShown: getComputedStyle(a.parentElement).visibility === 'visible',
        hintShown: hint !== null && getComputedStyle(hint).visibility === 'visible' };
    });
    check(`${site.name}: the player plays greeting.mp3 and shows its controls`,
      state.src === 'greeting.mp3' && state.controls && state.boxShown, JSON.stringify(state));
    if (site.audio === 2) {
      // This browser blocks sound before a click: the visitor is asked to press play.
      check(`${site.name}: blocked autostart falls back to the play control`, state.paused && state.hintShown, JSON.stringify(state));
    } else {
      check(`${site.name}: manual start waits for the visitor`, state.paused && !state.hintShown, JSON.stringify(state));
    }
    await context.close();

    // Before the owner uploads the sound: no player, no request for it, nothing in the console,
    // and the page does not move.
    const sound = path.join(site.dir, 'greeting.mp3');
    fs.renameSync(sound, `${sound}.away`);
    try {
      const { context: bare, page: quiet } = await newPage();
      const asked = [];
      const logged = [];
      quiet.on('request', (request) => { if (request.url().includes('greeting.mp3')) asked.push(request.url()); });
      quiet.on('console', (message) => { if (message.type() === 'error') logged.push(message.text()); });
      await quiet.goto(`${site.base}/index.html`);
      await quiet.waitForFunction(() => typeof window.tdoGreeting === 'string', null, { timeout: 10_000 }).catch(() => {});
      await quiet.waitForTimeout(300);
      const players = await quiet.locator('#tdo-greeting').count();
      check(`${site.name}: without its sound the page offers no player and asks for no file`,
        players === 0 && asked.length === 0 && logged.length === 0, JSON.stringify({ players, asked, logged }));
      await bare.close();
    } finally {
      fs.renameSync(`${sound}.away`, sound);
    }
  }
}

async function screenshots(site, suffix = '') {
  for (const width of [360, 1280]) {
    const { context, page, problems } = await newPage({ viewport: { width, height: width === 360 ? 780 : 900 } });
    await page.goto(`${site.base}/index.html`);
    await page.waitForLoadState('load');
    const file = path.join(outputDir, `site-${site.templateId}${suffix}-${width}.png`);
    await page.screenshot({ path: file, fullPage: true });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    check(`${site.name}: fits ${width} px without sideways scrolling (${path.basename(file)})`, overflow <= 0, `${overflow} px too wide`);
    const button = await page.locator('.tdo-optin button[type=submit]').boundingBox();
    check(`${site.name}: the sign-up button is fully visible at ${width} px`, button
      && button.x >= 0 && button.x + button.width <= width && button.height > 20, JSON.stringify(button));
    check(`${site.name}: the honeypot is out of sight at ${width} px`,
      !(await page.locator('input[name=website]').isVisible()) || await page.evaluate(() => {
        const r = document.querySelector('input[name=website]').getBoundingClientRect();
        return r.right <= 0 || r.bottom <= 0 || r.width <= 1;
      }));
    check(`${site.name}: no script errors at ${width} px`, problems.length === 0, problems.join('; '));
    if (width === 1280) {
      await accessibility(site, page);
      await gradientContrast(site, page);
    }
    await context.close();
  }
}

// axe-core in the page as a visitor sees it (scripts run): no critical or serious finding.
async function accessibility(site, page) {
  const grave = await graveFindings(page);
  check(`${site.name}: axe-core finds nothing critical or serious`, grave.length === 0, grave.join('; '));
  check(`${site.name}: no link without an address`, (await page.locator('a[href=""], link[href=""]').count()) === 0);
}

// axe-core's critical and serious findings on the page, each with where it found them.
async function graveFindings(page) {
  await page.evaluate(axeSource);
  const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return results.violations.filter((v) => v.impact === 'critical' || v.impact === 'serious')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`);
}

// Text contrast where axe-core cannot judge it (text over a gradient): against every colour of
// the nearest background, 4.5:1, or 3:1 for large text.
async function gradientContrast(site, page) {
  const problems = await page.evaluate(() => {
    const rgb = (text) => [...text.matchAll(/rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/g)]
      .filter((m) => m[4] === undefined || Number(m[4]) > 0.5).map((m) => [m[1], m[2], m[3]].map(Number));
    const luminance = (c) => {
      const [r, g, b] = c.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ratio = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
    const found = [];
    for (const element of document.querySelectorAll('.tdo-optin button, .privacy, .tdo-consent, footer, .optin-wording, .tdo-optin label')) {
      const style = getComputedStyle(element);
      const colour = rgb(style.color)[0];
      let backgrounds = [];
      for (let e = element; e && backgrounds.length === 0; e = e.parentElement) {
        const s = getComputedStyle(e);
        backgrounds = [...rgb(s.backgroundColor), ...rgb(s.backgroundImage)];
      }
      if (backgrounds.length === 0) backgrounds = [[255, 255, 255]];
      const size = parseFloat(style.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
      const worst = Math.min(...backgrounds.map((b) => ratio(colour, b)));
      if (worst < (large ? 3 : 4.5)) found.push(`${element.tagName.toLowerCase()}.${element.className}: ${worst.toFixed(2)}:1`);
    }
    return found;
  });
  check(`${site.name}: text over gradients keeps its contrast`, problems.length === 0, problems.join('; '));
}

// ---- hostile sign-ups at HTTP level -------------------------------------------------------

// The value that ties a form's token to its browser: every post here comes from a client that
// holds this one in its cookie, unless a case sends its own Cookie header.
const bind = 'b1'.repeat(16);
const bindCookie = `tdo_bind=${bind}`;

// A post as a client of the site sends it; localAddress gives it another network address
// (every 127.x.y.z address reaches the server).
function post(url, fields, headers = {}, localAddress = undefined) {
  const body = new URLSearchParams();
  for (const [key, value] of fields) body.append(key, value);
  const sent = { Cookie: bindCookie, ...headers };
  if (sent.Cookie === '') delete sent.Cookie;
  if (localAddress === undefined) {
    return fetch(url, { method: 'POST', body, headers: sent, redirect: 'manual', signal: AbortSignal.timeout(20_000) })
      .then(async (response) => ({ status: response.status, headers: response.headers, text: await response.text() }));
  }
  return new Promise((resolve, reject) => {
    const text = body.toString();
    const request = http.request(url, { method: 'POST', localAddress, timeout: 20_000,
      headers: { ...sent, 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(text) } },
    (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: new Headers(response.headers),
        text: Buffer.concat(chunks).toString('utf8') }));
    });
    request.on('timeout', () => request.destroy(new Error('no answer in 20 s')));
    request.on('error', reject);
    request.end(text);
  });
}

function siteSecret(site) {
  const text = fs.readFileSync(path.join(site.dir, 'lgsignup.php'), 'latin1');
  // Each setting stands on its line in Base64.
  const encoded = /^SECRET\|(\S*)\s*$/m.exec(text)?.[1] ?? '';
  return Buffer.from(encoded, 'base64').toString('latin1');
}

// A form token as the script signs it for the browser that holds `bind`, made with the secret
// generation wrote into it.
function signedToken(site, time) {
  const mac = crypto.createHmac('sha256', siteSecret(site)).update(`form|${time}|${bind}`).digest('hex').slice(0, 32);
  return `${time}.${mac}`;
}

// The token of the confirmation page, which no cookie holds.
function confirmToken(site, time) {
  const mac = crypto.createHmac('sha256', siteSecret(site)).update(`confirm|${time}`).digest('hex').slice(0, 32);
  return `${time}.${mac}`;
}

// A token as the page asks the script for it, in this test's browser (its cookie sent along).
async function pageToken(url) {
  return (await fetch(`${url}?token=1`, { headers: { Cookie: bindCookie } })).text();
}

// A token issued by the script, old enough to be used.
async function agedToken(site) {
  const token = await pageToken(`${site.base}/lgsignup.php`);
  await new Promise((r) => setTimeout(r, 2100));
  return token;
}

async function hostileRequests(site) {
  const url = `${site.base}/lgsignup.php`;
  const good = [['fname', 'Ann'], ['email', 'ann@example.net']];
  const refused = [
    ['a line break in the name', [['fname', 'Ann\r\nBcc: victim@evil.example'], ['email', 'ann@example.net']]],
    ['a bare line feed in the name', [['fname', 'Ann\nX-Evil: 1'], ['email', 'ann@example.net']]],
    ['a line break in the address', [['fname', 'Ann'], ['email', 'ann@example.net\r\nBcc: victim@evil.example']]],
    ['an invalid address', [['fname', 'Ann'], ['email', 'not-an-address']]],
    ['two addresses', [['fname', 'Ann'], ['email', 'ann@example.net, victim@evil.example']]],
    ['a missing name', [['email', 'ann@example.net']]],
    ['a name that is too long', [['fname', 'A'.repeat(61)], ['email', 'ann@example.net']]],
    ['a name with markup', [['fname', '<script>alert(1)</script>'], ['email', 'ann@example.net']]],
    ['choice 9', [...good, ['choice', '9']]],
    ['choice 0', [...good, ['choice', '0']]],
    ['a URL as choice', [...good, ['choice', 'http://evil.example/']]],
    ['choice 3 with a line break', [...good, ['choice', '3\r\nLocation: http://evil.example/']]],
    ['a list as choice', [...good, ['choice[]', '3']]],
    ['choice 2 with a trailing line feed', [...good, ['choice', '2\n']]],
  ];
  for (const [what, fields] of refused) {
    const before = mails();
    const response = await post(url, fields);
    check(`${site.name}: refuses ${what}`, response.status === 400 && !response.headers.get('location')
      && mails().length === before.length, `status ${response.status}, location ${response.headers.get('location')}, ${mails().length - before.length} mails`);
    const headerText = [...response.headers].map(([k, v]) => `${k}: ${v}`).join('\n');
    check(`${site.name}: ${what} adds no header and echoes no markup`, !/evil|x-evil|victim/i.test(headerText)
      && !response.text.includes('<script>alert'), headerText);
  }

  {
    const response = await post(url, [['fname', '<b>Ann</b>'], ['email', 'ann@example.net']]);
    check(`${site.name}: a name with < and > is refused for those signs, with a link back`,
      response.text.includes('without the signs') && /<a href="[^"]+">Back to the form<\/a>/.test(response.text), response.text);
  }
  const token = await agedToken(site);
  for (const [what, trap] of [['a filled honeypot', [['website', 'http://spam.example/']]],
    ['a honeypot sent as a list', [['website[]', 'x']]]]) {
    const before = mails();
    const response = await post(url, [...good, ['tdo_token', token], ...trap]);
    check(`${site.name}: ${what} looks like success without mail`, response.status === 303
      && response.headers.get('location') === `${site.base}/thanks.html` && mails().length === before.length,
    `status ${response.status}, location ${response.headers.get('location')}`);
  }
  {
    const before = mails();
    const response = await fetch(url, { redirect: 'manual' });
    const text = await response.text();
    check(`${site.name}: a plain GET sends nothing and links back to the form`, response.status === 405
      && mails().length === before.length && text.includes('Go to the form'));
  }
  {
    // Choice 5 has no page or autoresponder of its own: the main ones serve.
    const before = mails();
    const longName = `Zoë 李 ${'ä'.repeat(52)}`;
    const response = await post(url, [['fname', longName], ['email', 'zoe@example.net'], ['choice', '5'], ['tdo_token', token]]);
    const location = response.headers.get('location') || '';
    check(`${site.name}: choice 5 without a page goes to the thanks page`, response.status === 303
      && location === `${site.base}/thanks.html?fname=${encodeURIComponent(longName)}`, location);
    const fresh = mails().filter((m) => !before.includes(m));
    if (check(`${site.name}: choice 5 sends one message`, fresh.length === 1)) {
      checkMail(`${site.name} choice 5`, fresh[0], { to: 'subscribe@lists.example.com', fromName: longName,
        fromAddress: 'zoe@example.net', lines: [`First name: ${longName}`, 'Choice: 5'] });
    }
  }
  {
    // A name typed as an encoded word reaches the autoresponder as typed: mail readers decode
    // such words in a sender's name, so the script encodes the whole name instead of quoting it.
    const before = mails();
    const typed = '=?UTF-8?B?V2VsY29tZSBiYWNr?= Eve';
    const response = await post(url, [['fname', typed], ['email', 'eve@example.net'], ['choice', '1'], ['tdo_token', token]]);
    const fresh = mails().filter((m) => !before.includes(m));
    if (check(`${site.name}: a name that looks like an encoded word is taken`, response.status === 303 && fresh.length === 1,
      `status ${response.status}`)) {
      checkMail(`${site.name} encoded-word name`, fresh[0], { to: 'veg@lists.example.com', fromName: typed,
        fromAddress: 'eve@example.net', lines: [`First name: ${typed}`] });
    }
  }
  {
    // A setting that spans lines (a damaged or doctored script) is not read: nothing is sent
    // and nobody is redirected anywhere, let alone where the doctored line says.
    const text = fs.readFileSync(path.join(site.dir, 'lgsignup.php'), 'latin1')
      .replace(/^AR1\|/m, 'AR1|x\nTHANKS|http://evil.example/\nAR1|');
    fs.writeFileSync(path.join(site.dir, 'doctored.php'), text, 'latin1');
    const before = mails();
    const response = await post(`${site.base}/doctored.php`, [...good, ['choice', '1'], ['tdo_token', token]]);
    check(`${site.name}: settings that span lines send nothing and redirect nowhere`, response.status === 200
      && !response.text.includes('evil')
      && !response.headers.get('location') && mails().length === before.length, `status ${response.status}`);
  }
}

// ---- abuse: floods, foreign pages, missing or early tokens --------------------------------

async function abuse(site) {
  const url = `${site.base}/lgsignup.php`;
  const victim = [['fname', 'Victim'], ['email', 'victim@example.net']];
  // A token another client (another site's server, say) asked the script for, old enough to use.
  const carried = await (await fetch(`${url}?token=1`)).text();
  await new Promise((r) => setTimeout(r, 2100));
  const now = Math.floor(Date.now() / 1000);
  const cases = [
    ['without a token', [], {}, 200, 'Please confirm your sign-up'],
    ['with a token another client asked for', [['tdo_token', carried]], {}, 200, 'Please confirm your sign-up'],
    ['with its token but without the cookie it is tied to', [['tdo_token', signedToken(site, now - 60)]], { Cookie: '' }, 200, 'Please confirm your sign-up'],
    ['with a confirmation from a post that names no source', [['tdo_token', confirmToken(site, now - 60)]], {}, 200, 'Please confirm your sign-up'],
    ['within 2 s of its token', [['tdo_token', signedToken(site, now)]], {}, 200, 'Please confirm your sign-up'],
    ['with a token two days old', [['tdo_token', signedToken(site, now - 2 * 86400)]], {}, 200, 'Please confirm your sign-up'],
    ['with a forged token', [['tdo_token', `${now - 60}.${'0'.repeat(32)}`]], {}, 200, 'Please confirm your sign-up'],
    ['from a page of another site', [['tdo_token', signedToken(site, now - 60)]], { Origin: 'http://evil.example' }, 403, 'another site'],
    ['from another site named only by Referer', [['tdo_token', signedToken(site, now - 60)]], { Referer: 'http://evil.example/page.html' }, 403, 'another site'],
    // The same host on another port is another site: another program's pages may live there.
    ['from the same host on another port', [['tdo_token', signedToken(site, now - 60)]], { Origin: `http://127.0.0.1:${port + 1}` }, 403, 'another site'],
    ['from the same host on another port named only by Referer', [['tdo_token', signedToken(site, now - 60)]], { Referer: `http://127.0.0.1:${port + 1}/page.html` }, 403, 'another site'],
    // What the browser itself says of where a post comes from, which no page can change.
    ['that the browser calls cross-site', [['tdo_token', signedToken(site, now - 60)]], { 'Sec-Fetch-Site': 'cross-site' }, 403, 'another site'],
    ['that the browser calls same-site, from a neighbouring host', [['tdo_token', signedToken(site, now - 60)]], { 'Sec-Fetch-Site': 'same-site', Origin: origin }, 403, 'another site'],
    ['from a page that hides its origin', [['tdo_token', signedToken(site, now - 60)]], { Origin: 'null' }, 403, 'another site'],
  ];
  for (const [what, extra, headers, status, text] of cases) {
    const before = mails();
    const response = await post(url, [...victim, ...extra], headers);
    check(`${site.name}: a sign-up ${what} sends nothing`, response.status === status && mails().length === before.length
      && response.text.includes(text), `status ${response.status}, ${mails().length - before.length} mails`);
  }

  {
    // A hidden origin that the browser vouches for as this site's own is this site's.
    const before = mails();
    const response = await post(url, [['fname', 'Own'], ['email', 'own@example.net'], ['tdo_token', signedToken(site, now - 60)]],
      { Origin: 'null', 'Sec-Fetch-Site': 'same-origin' });
    check(`${site.name}: a hidden origin the browser calls same-origin signs up`, response.status === 303
      && mails().length === before.length + 1, `status ${response.status}`);
  }
  {
    // The confirmation page's token needs no cookie, when the browser says the post is ours.
    const before = mails();
    const response = await post(url, [['fname', 'Sure'], ['email', 'sure@example.net'], ['tdo_token', confirmToken(site, now - 60)]],
      { Origin: origin, Cookie: '' });
    check(`${site.name}: a confirmation from this site's page signs up without a cookie`, response.status === 303
      && mails().length === before.length + 1, `status ${response.status}`);
  }
  {
    // A real browser on another site's page (localhost is another site than 127.0.0.1) posts
    // the form here, from a page that sends no referrer and from a sandboxed frame: refused,
    // nothing mailed, and the real page then has no welcome back for the lured visitor.
    const form = (name) => `<form method="post" action="${url}"><input name="fname" value="${name}">`
      + `<input name="email" value="lured@example.net"><input name="tdo_token" value="${signedToken(site, now - 60)}">`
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
        await page.waitForFunction(() => /^[0-9]+\./.test(document.querySelector('input[name=tdo_token]')?.value || ''));
        const before = mails();
        await page.goto(`http://localhost:${port}/${site.name}/${file}`);
        // The answer shows in the page or in its frame (whose own events the page may not
        // report): the frame that reached the script, once its heading is there.
        let heading = 'no answer in 15 s';
        for (let tries = 0; tries < 150; tries++) {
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
  {
    // A token asked for by another client, put into the real page's form in a visitor's browser:
    // the visitor is asked to confirm, and nothing is sent.
    const label = `${site.name}: a token another client asked for does not sign up in a visitor's browser`;
    const { context, page } = await newPage();
    try {
      await page.goto(`${site.base}/index.html`);
      await page.fill('input[name=fname]', 'Carried');
      await page.fill('input[name=email]', 'carried@example.net');
      await page.waitForFunction(() => /^[0-9]+\./.test(document.querySelector('input[name=tdo_token]')?.value || ''));
      const stranger = await (await fetch(`${url}?token=1`)).text();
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
  const token = signedToken(site, now - 60);
  const before = mails();
  const statuses = await Promise.all(Array.from({ length: 30 }, () =>
    post(url, [['fname', 'Bomb'], ['email', 'target@example.net'], ['tdo_token', token]], { Origin: origin }).then((r) => r.status)));
  const sent = mails().filter((m) => !before.includes(m)).length;
  check(`${site.name}: 30 rapid sign-ups for one address send at most 3 mails`, sent === 3
    && statuses.filter((s) => s === 303).length === 3 && statuses.filter((s) => s === 429).length === 27,
  `${sent} mails; statuses ${statuses.join(' ')}`);

  // The data folder the limits live in says nothing to the web.
  for (const file of ['', 'index.html', 'limits.php']) {
    const response = await fetch(`${site.base}/tandeo-data/${file}`);
    const body = await response.text();
    check(`${site.name}: GET tandeo-data/${file} shows nothing`, body.trim() === '' || response.status >= 400, body.slice(0, 200));
  }
  const guard = fs.readFileSync(path.join(site.dir, 'tandeo-data', 'limits.php'), 'utf8');
  check(`${site.name}: the limits file starts with its guard and names no address`,
    guard.startsWith('<?php exit; ?>\n') && !guard.includes('target@example.net') && !guard.includes('127.0.0.1'));
  check(`${site.name}: the data folder carries its deny rules`,
    /Require all denied/.test(fs.readFileSync(path.join(site.dir, 'tandeo-data', '.htaccess'), 'utf8'))
    && /Deny from all/.test(fs.readFileSync(path.join(site.dir, 'tandeo-data', '.htaccess'), 'utf8'))
    && /allowUnlisted="false"/.test(fs.readFileSync(path.join(site.dir, 'tandeo-data', 'web.config'), 'utf8')));
}

// The limits the script promises, at their edges, in numbers written out here: a limit that is
// changed in the script shows as a failure instead of moving the test along with it. Each
// sign-up comes from this machine, so each accepted one also counts towards the client's 20
// an hour.
async function limitsAtTheirEdges(site) {
  const url = `${site.base}/lgsignup.php`;
  let accepted = 0;
  async function attempt(what, fields, age, expected) {
    const before = mails();
    // Made just before it is sent: a loaded machine must not age a token on the way.
    const now = Math.floor(Date.now() / 1000);
    const response = await post(url, [...fields, ['tdo_token', signedToken(site, now - age)]], { Origin: origin });
    const sent = mails().length - before.length;
    if (response.status === 303 && sent === 1) accepted++;
    const ok = expected === 'sent' ? response.status === 303 && sent === 1
      : expected === 'confirm' ? response.status === 200 && response.text.includes('Please confirm your sign-up') && sent === 0
        : response.status === expected && sent === 0;
    check(`${site.name}: ${what}`, ok, `status ${response.status}, ${sent} mails`);
  }
  // A local part of 64 and a domain of labels up to 63: 254 characters in all, or one more.
  const address = (length) => `${'a'.repeat(64)}@${'b'.repeat(63)}.${'c'.repeat(63)}.${'d'.repeat(length - 197)}.com`;
  await attempt('a first name of 60 characters is taken', [['fname', 'N'.repeat(60)], ['email', 'sixty@example.net']], 60, 'sent');
  await attempt('a first name of 61 characters is refused', [['fname', 'N'.repeat(61)], ['email', 'sixtyone@example.net']], 60, 400);
  await attempt('an address of 254 characters is taken', [['fname', 'Long'], ['email', address(254)]], 60, 'sent');
  await attempt('an address of 255 characters is refused', [['fname', 'Long'], ['email', address(255)]], 60, 400);
  // Seconds are whole on both sides, so the youngest form is sent at once: a form a second old
  // may already count two by the time the script reads the clock.
  await attempt('a form sent at once is asked to confirm', [['fname', 'Fast'], ['email', 'fast@example.net']], 0, 'confirm');
  await attempt('a form sent 2 seconds after it was made is taken', [['fname', 'Quick'], ['email', 'quick@example.net']], 2, 'sent');
  await attempt('a form sent 30 seconds short of a day is taken', [['fname', 'Late'], ['email', 'late@example.net']], 86400 - 30, 'sent');
  await attempt('a form sent 30 seconds past a day is asked to confirm', [['fname', 'Stale'], ['email', 'stale@example.net']], 86400 + 30, 'confirm');
  // Up to 20 sign-ups an hour from one client, whatever the addresses.
  for (let n = accepted; n < 20; n++) {
    await attempt(`sign-up ${n + 1} of the hour from one client is taken`, [['fname', 'Many'], ['email', `many-${n}@example.net`]], 60, 'sent');
  }
  await attempt('sign-up 21 of the hour from one client is refused', [['fname', 'Many'], ['email', 'many-21@example.net']], 60, 429);
}

// One mailbox is one counter, however its address is spelled; the mail carries it as typed.
async function oneMailboxOneCounter(site) {
  const url = `${site.base}/lgsignup.php`;
  const send = (email) => post(url, [['fname', 'Vic'], ['email', email],
    ['tdo_token', signedToken(site, Math.floor(Date.now() / 1000) - 60)]], { Origin: origin });
  for (const email of ['victim+news@example.net', 'victim@example.net', 'victim@example.net']) {
    const before = mails();
    const response = await send(email);
    const fresh = mails().filter((m) => !before.includes(m)).map(parseMail);
    check(`${site.name}: ${email} signs up, the mail carrying the address as typed`, response.status === 303
      && fresh.length === 1 && fresh[0].body.includes(`E-mail: ${email}\n`), `status ${response.status}, ${fresh.length} mails`);
  }
  for (const email of ['victim+a@example.net', 'victim+b@EXAMPLE.net', '"victim"@example.net', 'Victim@Example.NET']) {
    const before = mails();
    const response = await send(email);
    check(`${site.name}: ${email} counts as the capped mailbox`, response.status === 429 && mails().length === before.length,
      `status ${response.status}, ${mails().length - before.length} mails`);
  }
  // Dots count only where the mail host ignores them: three Gmail spellings are taken, the
  // fourth is over the cap; dots at another host make another mailbox.
  for (const [email, status, what] of [['v.i.c.t.i.m@example.net', 303, 'another mailbox at another host'],
    ['vic.tim@gmail.com', 303, 'the first of a Gmail mailbox'], ['victim@gmail.com', 303, 'its second'],
    ['v.i.c.t.i.m+x@googlemail.com', 303, 'its third'], ['Vic.Tim@GMAIL.com', 429, 'its fourth, over the cap']]) {
    const response = await send(email);
    check(`${site.name}: ${email} is ${what}`, response.status === status, `status ${response.status}`);
  }
}

// 2,500 sign-ups from 125 networks, each at its limit of 20 an hour, do not make the script
// forget a capped address.
async function floodingTheLimits(site) {
  const url = `${site.base}/lgsignup.php`;
  const token = () => signedToken(site, Math.floor(Date.now() / 1000) - 60);
  const victim = () => post(url, [['fname', 'Vic'], ['email', 'capped@example.net'], ['tdo_token', token()]], { Origin: origin });
  const capped = [];
  for (let n = 0; n < 3; n++) capped.push((await victim()).status);
  const statuses = [];
  const started = Date.now();
  await Promise.all(Array.from({ length: 125 }, async (_, client) => {
    const address = `127.0.${1 + Math.floor(client / 100)}.${1 + (client % 100)}`;
    for (let n = 0; n < 20; n++) {
      const response = await post(url, [['fname', 'Flood'], ['email', `flood-${client}-${n}@example.net`],
        ['tdo_token', token()]], { Origin: origin }, address);
      statuses.push(response.status);
    }
  }));
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  check(`${site.name}: 2,500 sign-ups from 125 networks are taken (${seconds} s)`, statuses.length === 2500
    && statuses.every((s) => s === 303), `${statuses.filter((s) => s === 303).length} taken; statuses ${[...new Set(statuses)]}`);
  const before = mails();
  const after = await victim();
  check(`${site.name}: after them the capped address is still capped`, capped.join() === '303,303,303'
    && after.status === 429 && mails().length === before.length, `before ${capped}, after ${after.status}`);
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

// axe-core's critical and serious findings on a page open in a browser that runs no scripts.
// There axe-core cannot run (its timers never fire), so it reads the same document in a page
// that runs it: the elements that browser built from each <noscript> in its place, the page's
// own scripts taken out, served at the page's address.
async function axeWithoutScripts(page) {
  const html = await page.evaluate(() => {
    for (const script of [...document.querySelectorAll('script')]) script.remove();
    for (const block of [...document.querySelectorAll('noscript')]) block.replaceWith(...block.childNodes);
    return (document.doctype ? new XMLSerializer().serializeToString(document.doctype) : '')
      + document.documentElement.outerHTML;
  });
  const { context, page: reader } = await newPage();
  try {
    await reader.route(page.url(), (route) => route.fulfill({ body: html, contentType: 'text/html; charset=utf-8' }));
    await reader.goto(page.url());
    return await graveFindings(reader);
  } finally {
    await context.close();
  }
}

// The choice page in a browser that runs no scripts: one list of choices shows, each control
// named; axe-core finds nothing critical or serious; and, where a choice is given, a visitor
// who picks it by its name is sent to its page after confirming.
async function choicesWithoutScripts(site, choice) {
  const { context, page } = await newPage({ javaScriptEnabled: false });
  try {
    await page.goto(`${site.base}/index.html`);
    const kind = site.mode === 'radio' ? 'radio buttons' : 'drop-down list';
    const shown = await page.locator('[name=choice]').evaluateAll((controls) =>
      controls.filter((c) => c.getClientRects().length > 0).map((c) => `${c.type}${c.checked ? ' checked' : ''}`));
    check(`${site.name}: without scripts one list of choices shows (${kind}), the first one chosen`, site.mode === 'radio'
      ? shown.join() === ['radio checked', 'radio', 'radio', 'radio', 'radio'].join() : shown.join() === 'select-one', shown.join());
    const named = site.mode === 'radio'
      ? page.getByRole('radio', { name: /^Lawns\. A green lawn/ })
      : page.getByRole('combobox', { name: 'I am most interested in:' });
    const isNamed = check(`${site.name}: without scripts the choices carry their names`, (await named.count()) === 1);
    await page.screenshot({ path: path.join(outputDir, `site-${site.templateId}-${site.mode}-without-scripts.png`), fullPage: true });
    const grave = await axeWithoutScripts(page);
    check(`${site.name}: without scripts axe-core finds nothing critical or serious`, grave.length === 0, grave.join('; '));
    if (!choice || !isNamed) return;
    await page.fill('input[name=fname]', 'Nina');
    await page.fill('input[name=email]', 'nina@example.net');
    if (site.mode === 'radio') await named.check();
    else await named.selectOption(String(choice));
    const before = mails();
    await Promise.all([page.waitForURL(/lgsignup\.php/), page.click('.tdo-optin button[type=submit]')]);
    await page.waitForTimeout(2100);
    await Promise.all([page.waitForURL((u) => !u.pathname.endsWith('/lgsignup.php'), { timeout: 15_000 }),
      page.click('button[type=submit]')]);
    const fresh = mails().filter((m) => !before.includes(m)).map(parseMail);
    check(`${site.name}: without scripts choice ${choice} leads to its page and its list`, fresh.length === 1
      && new URL(page.url()).pathname.endsWith(`/choice${choice}.html`)
      && fresh[0].headers.get('to')?.[0] === 'lawns@lists.example.com' && fresh[0].body.includes(`Choice: ${choice}`),
    `${page.url()} ${fresh.map((m) => `${m.headers.get('to')} ${m.body}`).join(' | ')}`);
  } catch (error) {
    check(`${site.name}: the choices without scripts`, false, error.message);
  } finally {
    await context.close();
  }
}

// ---- the sign-up journal and the owner's copy -------------------------------------------------

// The journal's entries: every line after the guard that is a JSON object, and the lines
// that are not.
function journal(site, name = 'signups.php') {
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

async function journalAndCopy(site) {
  const url = `${site.base}/lgsignup.php`;
  const token = await agedToken(site);
  {
    const before = mails();
    const response = await post(url, [['fname', 'Zoë'], ['email', 'zoe@yahoo.example'], ['tdo_token', token]], { Origin: origin });
    check(`${site.name}: the sign-up reaches the thanks page`, response.status === 303
      && response.headers.get('location') === `${site.base}/thanks.html?fname=Zo%C3%AB`, response.headers.get('location'));
    const { guard, entries, broken } = journal(site);
    const last = entries.at(-1) ?? {};
    check(`${site.name}: the sign-up appears in the journal, keys in order`, guard === '<?php exit; ?>' && broken.length === 0
      && JSON.stringify(Object.keys(last)) === JSON.stringify(['time', 'fname', 'email', 'choice', 'page', 'mailed', 'reason', 'id'])
      && last.fname === 'Zoë' && last.email === 'zoe@yahoo.example' && last.choice === ''
      && last.page === `${site.base}/thanks.html` && last.mailed === true
      && /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/.test(last.time), JSON.stringify(last));
    const raw = fs.readFileSync(path.join(site.dir, 'tandeo-data', 'signups.php'), 'utf8');
    check(`${site.name}: the journal holds UTF-8 text, not escapes`, raw.includes('"fname":"Zoë"'), raw);
    const fresh = mails().filter((m) => !before.includes(m)).map(parseMail);
    const copy = fresh.find((m) => m.headers.get('to')?.[0] === 'owner@example.org');
    check(`${site.name}: two messages, the autoresponder's and the owner's copy`, fresh.length === 2 && copy !== undefined,
      fresh.map((m) => m.headers.get('to')).join(' '));
    if (copy) {
      const from = decodeWords(copy.headers.get('from')?.[0] ?? '');
      const replyTo = decodeWords(copy.headers.get('reply-to')?.[0] ?? '');
      check(`${site.name}: the copy comes from the site's domain`, /<[^@<>]+@127\.0\.0\.1>$/.test(from), from);
      check(`${site.name}: the copy's Reply-To is the visitor`, replyTo === 'Zoë <zoe@yahoo.example>' || replyTo === '"Zoë" <zoe@yahoo.example>', replyTo);
      check(`${site.name}: the copy names the subscriber`, copy.body.includes('E-mail: zoe@yahoo.example'), copy.body);
    }
  }
  for (const file of ['tandeo-data/signups.php', 'tandeo-data/', 'tandeo-data/journal-lock.php']) {
    const response = await fetch(`${site.base}/${file}`);
    const body = await response.text();
    check(`${site.name}: GET ${file} returns no entry`, !body.includes('zoe@') && (body.trim() === '' || response.status >= 400), body.slice(0, 200));
  }
  {
    // The local mailer refuses: the visitor is thanked all the same, and the journal says so.
    fs.writeFileSync(mailFails, '');
    try {
      const response = await post(url, [['fname', 'Ivy'], ['email', 'ivy@example.net'], ['tdo_token', token]], { Origin: origin });
      check(`${site.name}: with a failing mailer the visitor reaches the thanks page`, response.status === 303
        && response.headers.get('location') === `${site.base}/thanks.html?fname=Ivy`, `status ${response.status}`);
      const last = journal(site).entries.at(-1) ?? {};
      check(`${site.name}: the journal marks the mail as not accepted, with the reason`, last.email === 'ivy@example.net'
        && last.mailed === false && /mailer refused/.test(last.reason), JSON.stringify(last));
    } finally {
      fs.rmSync(mailFails, { force: true });
    }
  }
}

// ---- nobody turned away while the script can keep them ----------------------------------------

// A sign-up posted to a copy of the script whose settings were altered by edit(text).
async function signUpWithAlteredSettings(site, file, edit, email) {
  const text = edit(fs.readFileSync(path.join(site.dir, 'lgsignup.php'), 'latin1'));
  fs.writeFileSync(path.join(site.dir, file), text, 'latin1');
  // The token as the page would ask this script for it.
  const token = await pageToken(`${site.base}/${file}`);
  await new Promise((r) => setTimeout(r, 2100));
  const before = mails();
  const response = await post(`${site.base}/${file}`, [['fname', 'Kim'], ['email', email], ['tdo_token', token]], { Origin: origin });
  const entry = journal(site).entries.find((e) => e.email === email) ?? {};
  return { response, sent: mails().length - before.length, entry };
}

async function keepingSignups(site) {
  const url = `${site.base}/lgsignup.php`;
  const setting = (key, value) => (text) => text.replace(new RegExp(`^${key}\\|.*$`, 'm'),
    `${key}|${Buffer.from(value, 'utf8').toString('base64')}`);
  {
    const { response, sent, entry } = await signUpWithAlteredSettings(site, 'damaged.php',
      (text) => text.replace(/^AR1\|/m, 'AR1|x\nAR1|'), 'kim-damaged@example.net');
    check(`${site.name}: with damaged settings the visitor is thanked and nothing is mailed`, response.status === 200
      && response.text.includes('Thank you') && sent === 0, `status ${response.status}, ${sent} mails`);
    check(`${site.name}: with damaged settings the sign-up is journaled with the reason`, entry.mailed === false
      && /settings/.test(entry.reason ?? ''), JSON.stringify(entry));
  }
  for (const [what, value] of [['a mailto: address', 'mailto:subscribe@lists.example.com'],
    ['two addresses', 'a@lists.example.com, b@lists.example.com']]) {
    const email = `kim-${what.replace(/\W+/g, '-')}@example.net`;
    const { response, sent, entry } = await signUpWithAlteredSettings(site, 'unusable.php', setting('AR', value), email);
    check(`${site.name}: with ${what} as autoresponder the visitor reaches the thanks page`, response.status === 303
      && response.headers.get('location') === `${site.base}/thanks.html?fname=Kim` && sent === 0,
    `status ${response.status}, ${sent} mails`);
    check(`${site.name}: with ${what} as autoresponder the sign-up is journaled with the reason`, entry.mailed === false
      && /autoresponder address/.test(entry.reason ?? ''), JSON.stringify(entry));
  }
  {
    // A sales-letter page has no choices: a posted one changes neither list nor page.
    const token = await agedToken(site);
    const before = mails();
    const response = await post(url, [['fname', 'Cho'], ['email', 'cho@example.net'], ['choice', '3'], ['tdo_token', token]], { Origin: origin });
    const fresh = mails().filter((m) => !before.includes(m)).map(parseMail);
    const entry = journal(site).entries.at(-1) ?? {};
    check(`${site.name}: a choice posted to a sales-letter page goes to the thanks page`, response.status === 303
      && response.headers.get('location') === `${site.base}/thanks.html?fname=Cho`, response.headers.get('location'));
    check(`${site.name}: a choice posted to a sales-letter page mails the main autoresponder`, fresh.length === 1
      && fresh[0].headers.get('to')?.[0] === 'subscribe@lists.example.com' && !fresh[0].body.includes('Choice:'),
    fresh.map((m) => m.headers.get('to')).join(' '));
    check(`${site.name}: a choice posted to a sales-letter page is journaled without it`, entry.email === 'cho@example.net'
      && entry.choice === '', JSON.stringify(entry));
  }
  {
    // A form opened before the site is generated anew (same project, same folder) and sent
    // after it still signs up.
    const token = await pageToken(url);
    const again = generate(site.name, site.mode, site.templateId, site.audio);
    await new Promise((r) => setTimeout(r, 2100));
    const before = mails();
    const response = await post(url, [['fname', 'Rea'], ['email', 'rea@example.net'], ['tdo_token', token]], { Origin: origin });
    const entry = journal(site).entries.at(-1) ?? {};
    check(`${site.name}: a form opened before a new generation signs up after it`, again.ok && response.status === 303
      && response.headers.get('location') === `${site.base}/thanks.html?fname=Rea` && mails().length === before.length + 1
      && entry.email === 'rea@example.net' && entry.mailed === true, `status ${response.status}, ${JSON.stringify(entry)}`);
  }
  {
    // A generation made in another folder (with a secret of its own) and uploaded over the
    // site: a form the running script signed before still signs up.
    const token = await pageToken(url);
    const elsewhere = generate(`${site.name}-elsewhere`, site.mode, site.templateId, site.audio);
    if (elsewhere.ok) fs.copyFileSync(path.join(elsewhere.dir, 'lgsignup.php'), path.join(site.dir, 'lgsignup.php'));
    await new Promise((r) => setTimeout(r, 2100));
    const before = mails();
    const response = await post(url, [['fname', 'Rex'], ['email', 'rex@example.net'], ['tdo_token', token]], { Origin: origin });
    const entry = journal(site).entries.at(-1) ?? {};
    check(`${site.name}: a form opened before a generation made elsewhere was uploaded signs up after it`, elsewhere.ok
      && response.status === 303 && (response.headers.get('location') ?? '').endsWith('/thanks.html?fname=Rex')
      && mails().length === before.length + 1 && entry.email === 'rex@example.net' && entry.mailed === true,
    `status ${response.status}, ${response.text.slice(0, 200)}`);
  }
  {
    // A full journal beside one set aside earlier: the next sign-up sets it aside under a new
    // name and both keep every entry.
    const data = path.join(site.dir, 'tandeo-data');
    const line = (n, pad = '') => JSON.stringify({ time: '2026-01-01T00:00:00Z', fname: `Old ${n}${pad}`,
      email: `old-${n}@example.net`, choice: '', page: '', mailed: n % 10 !== 0 });
    const earlier = `<?php exit; ?>\n${Array.from({ length: 50 }, (_, n) => line(`a${n}`)).join('\n')}\n`;
    const full = `<?php exit; ?>\n${Array.from({ length: 12000 }, (_, n) => line(`b${n}`, ' '.repeat(100))).join('\n')}\n`;
    fs.writeFileSync(path.join(data, 'signups-1.php'), earlier);
    fs.writeFileSync(path.join(data, 'signups.php'), full);
    const token = await agedToken(site);
    const response = await post(url, [['fname', 'Rot'], ['email', 'rot@example.net'], ['tdo_token', token]], { Origin: origin });
    const read = (name) => (fs.existsSync(path.join(data, name)) ? fs.readFileSync(path.join(data, name), 'utf8') : '');
    const current = journal(site);
    check(`${site.name}: a full journal is set aside beside the earlier one, both whole`, response.status === 303
      && full.length > 2_000_000 && read('signups-1.php') === earlier && read('signups-2.php') === full
      && current.entries.length === 1 && current.entries[0].email === 'rot@example.net',
    `signups-1 ${read('signups-1.php').length} bytes, signups-2 ${read('signups-2.php').length} bytes, current ${current.entries.length} entries`);
  }
}

// A sign-up the mailer refused is tried again on later requests, one a request, each attempt
// journaled, and the owner hears when it was delivered or given up. (The waits between attempts
// are set to nothing for the test.)
async function tryingAgain(site) {
  const file = path.join(site.dir, 'lgsignup.php');
  fs.writeFileSync(file, fs.readFileSync(file, 'latin1')
    .replace(/const TDO_RETRY_DELAYS = \[[^\]]*\];/, 'const TDO_RETRY_DELAYS = [0, 0, 0, 0];'), 'latin1');
  const url = `${site.base}/lgsignup.php`;
  const token = await agedToken(site);
  const attempts = (email) => journal(site).entries.filter((e) => e.email === email);
  const copies = (subject) => mails().map(parseMail).filter((m) => m.headers.get('to')?.[0] === 'owner@example.org'
    && m.headers.get('subject')?.[0] === subject);
  const retries = () => journal(site).entries.filter((e) => e.attempt > 1).length;
  fs.writeFileSync(mailFails, '');
  try {
    for (const who of ['late', 'lost']) {
      await post(url, [['fname', who], ['email', `${who}@example.net`], ['tdo_token', token]], { Origin: origin });
    }
    check(`${site.name}: the second sign-up's request tried the first again`, attempts('late@example.net').length === 2
      && attempts('lost@example.net').length === 1, JSON.stringify(journal(site).entries.map((e) => [e.email, e.attempt])));
  } finally {
    fs.rmSync(mailFails, { force: true });
  }
  // The mailer works again: each later request delivers one of them, no more.
  const before = mails();
  const tried = retries();
  await fetch(`${url}?token=1`);
  check(`${site.name}: a request tries one refused sign-up again, not more`, retries() === tried + 1, `${retries() - tried} attempts`);
  await fetch(`${url}?token=1`);
  const fresh = mails().filter((m) => !before.includes(m)).map(parseMail);
  for (const who of ['late', 'lost']) {
    const tries = attempts(`${who}@example.net`);
    check(`${site.name}: refused sign-up ${who} is delivered on a later request, every attempt journaled`,
      tries.length >= 2 && tries.slice(0, -1).every((e) => e.mailed === false) && tries.at(-1).mailed === true
      && tries.every((e) => e.id === tries[0].id) && tries.at(-1).attempt === tries.length
      && fresh.some((m) => m.headers.get('to')?.[0] === 'subscribe@lists.example.com' && m.body.includes(`E-mail: ${who}@example.net`)),
    JSON.stringify(tries));
    check(`${site.name}: the owner's copy says when ${who} was delivered`, copies('Sign-up delivered').some((m) =>
      m.body.includes(`${who}@example.net`) && /at attempt \d/.test(m.body)), copies('Sign-up delivered').length);
  }
  // One that keeps failing is given up after the last attempt.
  fs.writeFileSync(mailFails, '');
  try {
    await post(url, [['fname', 'Gone'], ['email', 'gone@example.net'], ['tdo_token', token]], { Origin: origin });
    for (let n = 0; n < 6; n++) await fetch(`${url}?token=1`);
  } finally {
    fs.rmSync(mailFails, { force: true });
  }
  const gone = attempts('gone@example.net');
  check(`${site.name}: a sign-up that keeps failing is tried 5 times in all, then given up`, gone.length === 5
    && gone.every((e) => e.mailed === false) && /given up/.test(gone.at(-1).reason), JSON.stringify(gone.map((e) => e.reason)));
  check(`${site.name}: the owner's copy says it was given up`, copies('Sign-up given up').some((m) =>
    m.body.includes('gone@example.net') && m.body.includes('add this subscriber by hand')));
}

// 200 sign-ups from 20 clients at once (the limits raised for the test) leave 200 whole lines.
async function concurrentSignUps(site) {
  const file = path.join(site.dir, 'lgsignup.php');
  fs.writeFileSync(file, fs.readFileSync(file, 'latin1')
    .replace(/const TDO_MAX_PER_ADDRESS = \d+;/, 'const TDO_MAX_PER_ADDRESS = 100000;')
    .replace(/const TDO_MAX_PER_CLIENT = \d+;/, 'const TDO_MAX_PER_CLIENT = 100000;'), 'latin1');
  const token = await agedToken(site);
  const statuses = [];
  await Promise.all(Array.from({ length: 20 }, async (_, client) => {
    for (let n = 0; n < 10; n++) {
      const response = await post(`${site.base}/lgsignup.php`, [['fname', `Client ${client}`],
        ['email', `load-${client}-${n}@example.net`], ['tdo_token', token]], { Origin: origin });
      statuses.push(response.status);
    }
  }));
  const { entries, broken } = journal(site);
  const load = entries.filter((e) => /^load-\d+-\d+@example\.net$/.test(e.email));
  check(`${site.name}: 200 concurrent sign-ups leave 200 well-formed journal lines`, statuses.length === 200
    && statuses.every((s) => s === 303) && broken.length === 0 && load.length === 200
    && new Set(load.map((e) => e.email)).size === 200, `${load.length} entries, ${broken.length} broken, statuses ${[...new Set(statuses)]}`);
}

// ---- counting visits --------------------------------------------------------------------------

// Today's totals for one headline, from the statistics file the script keeps.
// Today's counts of a headline: of the split test of that name when `test` is given, else of
// every line of the day.
function todaysCounts(site, variant = 'A', test = undefined) {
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
function splitTests(site) {
  const file = path.join(site.dir, 'tandeo-data', 'stats.php');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter((line) => line.startsWith('test '))
    .map((line) => { const [, name, start, end, fingerprint] = line.split(' '); return { name, start, end, fingerprint }; });
}

// What the server does when a day ends: a new salt for the day's visitors, the old one gone.
function midnight(site) {
  for (const file of ['stats-salt.php', 'visitors.php']) fs.rmSync(path.join(site.dir, 'tandeo-data', file), { force: true });
}

// An ordinary browser's name, one for each visitor number.
const visitorAgent = (n) => `Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Visitor/${n}`;

// Opens the page in the context's browser and waits for the request that counts it.
async function openCounted(context, url, reload = false) {
  const page = await context.newPage();
  try {
    const asked = page.waitForResponse((r) => r.url().includes('lgsignup.php?token=1'), { timeout: 10_000 });
    await page.goto(url);
    await asked;
    if (reload) {
      const again = page.waitForResponse((r) => r.url().includes('lgsignup.php?token=1'), { timeout: 10_000 });
      await page.reload();
      await again;
    }
  } finally {
    await page.close();
  }
}

// Signs up on the page in the context's browser, as a visitor with scripts would.
async function signUpOnPage(context, url, email, beforeSending = () => {}) {
  const form = await context.newPage();
  await form.goto(url);
  await form.fill('input[name=fname]', 'Vic');
  await form.fill('input[name=email]', email);
  await form.waitForFunction(() => /^[0-9]+\./.test(document.querySelector('input[name=tdo_token]')?.value || ''));
  await form.waitForTimeout(2100);
  await beforeSending();
  await Promise.all([form.waitForURL((u) => u.pathname.endsWith('/thanks.html'), { timeout: 15_000 }),
    form.click('.tdo-optin button[type=submit]')]);
  await form.close();
}

async function counting(site) {
  const url = `${site.base}/index.html`;
  const browsers = [];
  for (let n = 0; n < 3; n++) browsers.push(await browser.newContext({ userAgent: visitorAgent(n) }));
  try {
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
      const context = await browser.newContext(options);
      await openCounted(context, url);
      await context.close();
      counts = todaysCounts(site);
      check(`${site.name}: ${what} is not counted`, counts.views === 32 && counts.visitors === 3, JSON.stringify(counts));
    }
    const preview = await browser.newContext({ userAgent: visitorAgent(9) });
    const previewPage = await preview.newPage();
    await previewPage.goto(`file://${path.join(site.dir, 'index.html')}`);
    await previewPage.waitForLoadState('networkidle');
    await preview.close();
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
    await Promise.all(Array.from({ length: 20 }, async (_, client) => {
      for (let n = 0; n < 10; n++) {
        await fetch(`${site.base}/lgsignup.php?token=1&view=1`, { headers: { 'User-Agent': visitorAgent(100 + client) } });
      }
    }));
    counts = todaysCounts(site);
    check(`${site.name}: 200 opens from 20 clients at once count 200 views and 20 visitors`,
      counts.views === before.views + 200 && counts.visitors === before.visitors + 20, JSON.stringify(counts));

    // A sign-up counts for the visitor who was counted; one from a browser left out does not.
    const signUp = (context, email) => signUpOnPage(context, url, email);
    const beforeSignUp = todaysCounts(site);
    await signUp(browsers[2], 'counted@example.net');
    counts = todaysCounts(site);
    check(`${site.name}: a counted visitor's sign-up is counted`, counts.signups === beforeSignUp.signups + 1
      && counts.visitors === beforeSignUp.visitors, JSON.stringify(counts));
    const private_ = await browser.newContext({ userAgent: visitorAgent(11), extraHTTPHeaders: { DNT: '1' } });
    await signUp(private_, 'private@example.net');
    await private_.close();
    check(`${site.name}: the sign-up of a visitor who asks not to be tracked is not counted`,
      todaysCounts(site).signups === counts.signups, JSON.stringify(todaysCounts(site)));
    // A visitor without scripts sees the first headline and is left out of the test: their
    // view was never counted, so their sign-up is not either.
    const noScripts = await browser.newContext({ userAgent: visitorAgent(12), javaScriptEnabled: false });
    const form = await noScripts.newPage();
    await form.goto(url);
    await form.fill('input[name=fname]', 'Noa');
    await form.fill('input[name=email]', 'noscripts@example.net');
    await Promise.all([form.waitForURL(/lgsignup\.php/), form.click('.tdo-optin button[type=submit]')]);
    await form.waitForTimeout(2100);
    await Promise.all([form.waitForURL((u) => u.pathname.endsWith('/thanks.html')), form.click('button[type=submit]')]);
    await noScripts.close();
    check(`${site.name}: the sign-up of a visitor without scripts is not counted`,
      todaysCounts(site).signups === counts.signups && todaysCounts(site).visitors === counts.visitors,
      JSON.stringify(todaysCounts(site)));
  } finally {
    for (const context of browsers) await context.close();
  }

  // The files say nothing to the web, and nothing in them names a visitor.
  for (const file of ['stats.php', 'stats-salt.php', 'visitors.php', 'stats-lock.php']) {
    const response = await fetch(`${site.base}/tandeo-data/${file}`);
    const body = await response.text();
    check(`${site.name}: GET tandeo-data/${file} shows nothing`, body.trim() === '' || response.status >= 400, body.slice(0, 200));
  }
  const kept = ['stats.php', 'stats-salt.php', 'visitors.php']
    .map((file) => fs.readFileSync(path.join(site.dir, 'tandeo-data', file), 'utf8')).join('\n');
  check(`${site.name}: the statistics name no address and no browser`, !kept.includes('127.0.0.1')
    && !kept.includes('Visitor/') && !kept.includes('Mozilla'));
  const visitors = fs.readFileSync(path.join(site.dir, 'tandeo-data', 'visitors.php'), 'utf8').split('\n').slice(1).filter(Boolean);
  check(`${site.name}: today's visitors are kept as hashes, one each`, visitors.length === 3 + 20 + 0
    && visitors.every((v) => /^[0-9a-f]{16}$/.test(v)), `${visitors.length} lines`);
}

// ---- the headline split test ---------------------------------------------------------------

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
      .some((place) => getComputedStyle(place).visibility === 'visible'), null, { timeout: 10_000 });
    const text = await page.locator('h1').innerText();
    return text.includes('Envied by Spring') ? 'B' : text.includes(headlineA) ? 'A' : text;
  } finally {
    await page.close();
  }
}

async function splitTest(site) {
  const url = `${site.base}/index.html`;
  const index = fs.readFileSync(path.join(site.dir, 'index.html'), 'latin1');
  check(`${site.name}: the page holds both headlines in one place, the second one hidden`,
    index.includes(`<span class="tdo-headline-b" style="grid-area:1/1;visibility:hidden">${headlineB}</span>`));

  // Sixteen visitors, each opening the page three times.
  const clients = [];
  for (let n = 0; n < 16; n++) clients.push(await browser.newContext({ userAgent: visitorAgent(200 + n) }));
  const seen = [];
  const requests = [];
  try {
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
      requests.length > 0 && requests.every((r) => r.startsWith(`${origin}/`)),
      requests.filter((r) => !r.startsWith(`${origin}/`)).join(' '));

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

  // Visitors without scripts, and the owner's preview from a file, see the first headline.
  const noScripts = await browser.newContext({ userAgent: visitorAgent(300), javaScriptEnabled: false });
  const plain = await noScripts.newPage();
  await plain.goto(url);
  const plainText = await plain.locator('h1').innerText();
  check(`${site.name}: a visitor without scripts sees the first headline only`,
    plainText.includes(headlineA) && !plainText.includes('Envied'), plainText);
  await noScripts.close();
  const preview = await browser.newContext({ userAgent: visitorAgent(301) });
  const previewText = await shownHeadline(preview, `file://${path.join(site.dir, 'index.html')}`);
  await preview.close();
  check(`${site.name}: the owner's preview from a file shows the first headline`, previewText === 'A', previewText);
}

// The owner publishes again, with another second headline and then with none: each time the
// server's script is the new one, and the data folder stays.
async function laterTests(site, newB, none) {
  const url = `${site.base}/index.html`;
  const [first] = splitTests(site);
  const publish = (from) => fs.copyFileSync(path.join(from.dir, 'lgsignup.php'), path.join(site.dir, 'lgsignup.php'));
  const opens = async (agent) => {
    const context = await browser.newContext({ userAgent: visitorAgent(agent) });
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
  const kept = (file) => fs.readFileSync(path.join(site.dir, 'tandeo-data', file), 'utf8').split('\n').filter(Boolean);
  check(`${site.name}: publishing one headline ends the test and forgets its key and sign-ups`,
    ended.length === 2 && ended.every((t) => t.end === today) && kept('split-test.php').length === 1
      && kept('split-signups.php').length === 1, JSON.stringify(ended));
  check(`${site.name}: with one headline the views count outside any test`,
    todaysCounts(site, 'A', '').views === 4 && todaysCounts(site, 'B', '').views === 0, JSON.stringify(todaysCounts(site, 'A', '')));

  // The program reads what the page wrote: both tests, each apart, none running.
  const report = spawnSync(helper, ['--report', path.join(site.dir, 'tandeo-data', 'stats.php')], { encoding: 'utf8', timeout: 30_000 });
  const lines = report.stdout.split('\n');
  const earlier = lines.slice(lines.indexOf('Earlier split tests:') + 1).filter(Boolean);
  check(`${site.name}: the program's report lists both tests as ended and none running`, report.status === 0
    && lines.includes('None running: every visitor sees the one headline.') && earlier.length === 2
    && earlier.every((line) => line.startsWith(`${today} to ${today} (1 day(s)): `))
    && !report.stdout.includes('could not be read'), report.stdout + report.stderr);

  // The second headline on again, after visits outside a test: a third test, which counts
  // none of the visits before it, though its headlines are the second test's.
  publish(newB);
  await opens(403);
  const third = splitTests(site);
  const again = spawnSync(helper, ['--report', path.join(site.dir, 'tandeo-data', 'stats.php')], { encoding: 'utf8', timeout: 30_000 });
  check(`${site.name}: the same two headlines again begin a third test of their own`, third.length === 3
    && third[2].end === '-' && third[2].fingerprint === third[1].fingerprint && third[2].name !== third[1].name
    && todaysCounts(site, 'A', third[2].name).views + todaysCounts(site, 'B', third[2].name).views === 4
    && again.stdout.includes(`Running since ${today}: 0 complete day(s) so far.`), JSON.stringify(third) + again.stdout);

  // Days outside a test go after 400 days; the days of a test stay with it.
  const statsFile = path.join(site.dir, 'tandeo-data', 'stats.php');
  const longAgo = new Date(Date.now() - 500 * 86_400_000).toISOString().slice(0, 10);
  fs.appendFileSync(statsFile, `${longAgo} A 9 9 1\n${longAgo} B 7 7 2 ${first.name}\n`);
  await opens(402);
  const rows = fs.readFileSync(statsFile, 'utf8').split('\n');
  check(`${site.name}: a test's days outlive the 400 days that other days are kept`,
    rows.includes(`${longAgo} B 7 7 2 ${first.name}`) && !rows.includes(`${longAgo} A 9 9 1`), rows.join(' | '));
}

// ---- the page as the web reads it ---------------------------------------------------------

const ownersHeadline = 'Caf\u00e9 owners: se\u00f1or M\u00fcller\u2019s cr\u00e8me br\u00fbl\u00e9e';

// The owner's words read exactly so whatever charset the server names, or none: as PHP's
// server sends the page, and as a host that names UTF-8 or Latin-1 for every page does.
async function wordsUnderAnyCharset(templateId) {
  const site = generate('charset', 'sales', templateId, 0, 'Se\u00f1or M\u00fcller', '', '', '', '', ownersHeadline);
  if (!site.ok) return;
  const bytes = fs.readFileSync(path.join(site.dir, 'index.html'));
  for (const type of ['as served', 'text/html', 'text/html; charset=UTF-8', 'text/html; charset=ISO-8859-1']) {
    const { context, page } = await newPage();
    try {
      if (type !== 'as served') {
        await page.route(`${site.base}/index.html`, (route) => route.fulfill({ status: 200, headers: { 'content-type': type }, body: bytes }));
      }
      await page.goto(`${site.base}/index.html`);
      const seen = await page.evaluate(() => ({
        headline: document.querySelector('h1').innerText.trim(),
        body: document.querySelector('.body')?.innerText ?? '',
        salutation: document.querySelector('.salutation')?.innerText ?? '',
        preview: document.querySelector('meta[property="og:title"]')?.content ?? '',
      }));
      check(`the owner's words read exactly so (${type})`, seen.headline === ownersHeadline && seen.preview === ownersHeadline
        && seen.body.includes('Caf\u00e9 owners') && seen.body.includes('\u2713')
        && seen.salutation.includes('Se\u00f1or M\u00fcller'), JSON.stringify(seen));
    } finally {
      await context.close();
    }
  }
  return site;
}

// The Nu HTML checker on the pages the program wrote: every template's markup is the
// program's own, so no error is allowed anywhere in them.
function htmlChecker(sites) {
  const jar = path.join(path.dirname(require.resolve('vnu-jar')), 'build', 'dist', 'vnu.jar');
  const pages = sites.filter((site) => site && site.ok).map((site) => ({ site, file: path.join(site.dir, 'index.html') }));
  const run = spawnSync('java', ['-jar', jar, '--format', 'json', '--errors-only', ...pages.map((p) => p.file)],
    { encoding: 'utf8', timeout: 180_000 });
  let messages = null;
  try {
    messages = JSON.parse(run.stderr || run.stdout).messages;
  } catch (error) {
    check('the HTML checker ran', false, `${run.error || ''} ${run.stderr || ''}`.slice(0, 2000));
    return;
  }
  for (const { site, file } of pages) {
    const errors = messages.filter((m) => decodeURIComponent(m.url || '').endsWith(file));
    check(`${site.name}: the HTML checker finds no error in the page (${site.templateId})`, errors.length === 0,
      errors.map((e) => `line ${e.lastLine}: ${e.message} [${(e.extract || '').trim()}]`).join('\n'));
  }
}

// ---- the run --------------------------------------------------------------------------------

try {
  section('set-up');
  check(`PHP's server listens on ${origin}`, await waitForServer());
  browser = await chromium.launch({
    executablePath: chromiumBinary,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=document-user-activation-required'],
  });
  const list = spawnSync(helper, ['--list', resources], { encoding: 'utf8', timeout: 30_000 });
  const templates = list.stdout.split('\n').filter(Boolean);
  check('the catalogue lists at least three templates', list.status === 0 && templates.length >= 3, list.stderr);

  if (runs('main')) {
    // Every template in sales-letter mode, each with another audio setting in turn.
    const salesSites = templates.map((id, i) => generate(`sales-${id}`, 'sales', id, [2, 1, 0][i % 3]));
    for (const site of salesSites.filter((s) => s.ok)) {
      section(`sales-letter mode, template ${site.templateId}`);
      staticChecks(site);
      await subscribe(site, { name: 'Ann', email: 'ann@example.net', expectPage: 'thanks.html',
        expectTo: 'subscribe@lists.example.com', expectBody: ['First name: Ann', 'E-mail: ann@example.net'] });
      await pageBehaviour(site);
      await screenshots(site);
    }

    // Choices mode as a drop-down list and as radio buttons; the salutations hold characters that
    // need care in scripts, style sheets and markup.
    const choiceSites = [
      generate('choices-list', 'choices', templates[0], 0, 'Chère "Gardener" & O\'Neil'),
      generate('choices-radio', 'radio', templates[1 % templates.length], 0, 'Reader </script><b>x</b>'),
    ];
    for (const site of choiceSites.filter((s) => s.ok)) {
      section(`choices mode (${site.mode === 'radio' ? 'radio buttons' : 'drop-down list'}), template ${site.templateId}`);
      staticChecks(site);
      await subscribe(site, { name: 'Zoë', email: 'zoe@example.net', choice: 3, expectPage: 'choice3.html',
        expectTo: 'lawns@lists.example.com', expectBody: ['First name: Zoë', 'Choice: 3'] });
      await screenshots(site, site.mode === 'radio' ? '-choices-radio' : '-choices-list');
      await choicesWithoutScripts(site, 3);
    }
    if (choiceSites[0].ok) {
      section('hostile sign-ups');
      await pageBehaviour(choiceSites[0]);
      await hostileRequests(choiceSites[0]);
    }

    // The other templates in choices mode, in the other list format: accessible, and narrow.
    const otherSites = [];
    for (const [i, id] of templates.entries()) {
      for (const mode of ['choices', 'radio']) {
        if ((mode === 'choices' && i === 0) || (mode === 'radio' && i === 1 % templates.length)) continue;
        const site = generate(`${mode}-${id}`, mode, id, 0);
        otherSites.push(site);
        if (!site.ok) continue;
        section(`choices mode (${mode === 'radio' ? 'radio buttons' : 'drop-down list'}), template ${id}`);
        await screenshots(site, mode === 'radio' ? '-choices-radio' : '-choices-list');
        await choicesWithoutScripts(site);
      }
    }

    section("the owner's words under any charset");
    const charsetSite = await wordsUnderAnyCharset(templates[0]);

    section('the HTML checker');
    htmlChecker([...salesSites, ...choiceSites, ...otherSites, charsetSite]);

    section('abuse');
    const abused = generate('abuse', 'sales', templates[0], 0);
    if (abused.ok) {
      await abuse(abused);
      await signUpWithoutScripts(abused);
    }

    section('one mailbox, one counter; limits that cannot be flushed');
    const mailbox = generate('mailbox', 'sales', templates[0], 0);
    if (mailbox.ok) await oneMailboxOneCounter(mailbox);
    const flooded = generate('flood', 'sales', templates[0], 0);
    if (flooded.ok) await floodingTheLimits(flooded);

    section('the limits at their edges');
    const edges = generate('edges', 'sales', templates[0], 0);
    if (edges.ok) await limitsAtTheirEdges(edges);

    section('the sign-up journal and the owner\'s copy');
    const journaled = generate('journal', 'sales', templates[0], 0, '', '', '', 'owner@example.org');
    if (journaled.ok) await journalAndCopy(journaled);
    section('nobody turned away while the script can keep them');
    const kept = generate('keep', 'sales', templates[0], 0);
    if (kept.ok) await keepingSignups(kept);
    const retried = generate('retry', 'sales', templates[0], 0, '', '', '', 'owner@example.org');
    if (retried.ok) await tryingAgain(retried);
    const loaded = generate('load', 'sales', templates[0], 0);
    if (loaded.ok) await concurrentSignUps(loaded);

    section('counting visits');
    const counted = generate('counted', 'sales', templates[0], 0);
    if (counted.ok) await counting(counted);

    section('a thanks page given as a relative address, with a privacy policy');
    const relative = generate('relative', 'sales', templates[0], 0, '', 'thanks.html', 'privacy.html');
    if (relative.ok) {
      const { context, page } = await newPage();
      await page.goto(`${relative.base}/index.html`);
      const consent = page.locator('.tdo-consent a');
      check('relative: the form links the privacy policy', (await consent.count()) === 1
        && (await consent.getAttribute('href')) === 'privacy.html');
      await context.close();
      await subscribe(relative, { name: 'Rel', email: 'rel@example.net', expectPage: 'thanks.html',
        expectTo: 'subscribe@lists.example.com', expectBody: ['First name: Rel'] });
    }
  }

  if (runs('split')) {
    section('a headline split test');
    const split = generate('split', 'sales', templates[0], 0, '', '', '', '', headlineB);
    if (split.ok) {
      staticChecks(split);
      await splitTest(split);
      const newB = generate('split-new-b', 'sales', templates[0], 0, '', '', '', '', 'A Garden <em>Ready</em> for Spring');
      const none = generate('split-none', 'sales', templates[0], 0);
      if (newB.ok && none.ok) await laterTests(split, newB, none);
    }
  }
} catch (error) {
  check('the end-to-end run', false, error.stack || String(error));
}
await finish();
