// The sign-up script's data folder under a full disk, killed writes and damaged files: on PHP's
// own server with display_errors on, and on Apache with mod_php running as www-data (another
// user than the one who uploaded the site) with PHP's messages forced on by the administrator.
// Each site's data folder is a small file system of its own, which the cases fill and free.

import crypto from 'node:crypto';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { startApache, apacheMissing } from '../lib/apache.mjs';
import { mails, parseMail } from '../lib/mail.mjs';
import { journal, todaysCounts } from '../lib/records.mjs';
import { bind, get, inPool, nowSeconds, post, siteSecret, signedToken, confirmToken } from '../lib/requests.mjs';
import { check, runCase, section } from '../lib/results.mjs';
import { onFinish, scene } from '../lib/scene.mjs';
import { generate } from '../lib/site.mjs';

const guard = '<?php exit; ?>';
const browserAgent = (n) => `Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Visitor/${n}`;

// ---- a data folder on a small disk of its own ----------------------------------------------

const mounted = [];
const unmountAll = async () => {
  for (const dir of mounted.splice(0)) spawnSync('umount', ['-l', dir]);
};

// Mounts a tmpfs of `bytes` on the site's data folder, writable by the web server's user.
function smallDisk(site, bytes = 1024 * 1024) {
  const dir = path.join(site.dir, 'tandeo-data');
  fs.mkdirSync(dir, { recursive: true });
  const run = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${bytes},mode=0777`, 'tmpfs', dir], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`cannot mount a small disk on ${dir}: ${run.stderr}`);
  mounted.push(dir);
  return dir;
}

// Fills the disk of `dir` until not one more page can be written; returns how to free it.
function fill(dir) {
  const ballast = path.join(dir, `ballast-${crypto.randomBytes(4).toString('hex')}`);
  const fd = fs.openSync(ballast, 'w');
  const chunk = Buffer.alloc(4096, 0x61);
  try {
    for (;;) fs.writeSync(fd, chunk);
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  } finally {
    fs.closeSync(fd);
  }
  return () => fs.rmSync(ballast, { force: true });
}

const dataFile = (site, name) => path.join(site.dir, 'tandeo-data', name);
// Writes a data file as the owner would with an FTP program: the web server's user may write it.
function writeData(site, name, text) {
  fs.writeFileSync(dataFile(site, name), text);
  fs.chmodSync(dataFile(site, name), 0o666);
}
const readData = (site, name) => (fs.existsSync(dataFile(site, name)) ? fs.readFileSync(dataFile(site, name), 'utf8') : '');

// The entries of the list of sign-ups to try again that are JSON objects.
function queue(site) {
  return readData(site, 'retry.php').split('\n').filter(Boolean).flatMap((line) => {
    try { const item = JSON.parse(line); return item && typeof item === 'object' ? [item] : []; } catch { return []; }
  });
}

// A sign-up posted the way the page posts it, from `address` when given.
function signUp(server, site, email, address = undefined, extra = []) {
  return post(`${server.base(site)}/lgsignup.php`, [['fname', 'Store'], ['email', email],
    ['tdo_token', signedToken(site, nowSeconds() - 60)], ...extra], { Origin: server.origin }, address);
}

// The owner's copies that name the address, newest last.
function ownerCopies(email, since = []) {
  const before = new Set(since);
  return mails().filter((f) => !before.has(f)).map(parseMail)
    .filter((m) => (m.headers.get('to') ?? []).join() === 'owner@example.org' && m.body.includes(email));
}

// Mail that reached an autoresponder for the address, since the messages `since`.
function handedOver(email, since = []) {
  const before = new Set(since);
  return mails().filter((f) => !before.has(f)).map(parseMail)
    .filter((m) => (m.headers.get('to') ?? []).join() !== 'owner@example.org' && m.body.includes(`E-mail: ${email}`));
}

async function askCheck(server, site) {
  const answer = await get(`${server.base(site)}/lgsignup.php?check=1`);
  try { return JSON.parse(answer.text); } catch { return {}; }
}

const mailerRefuses = (refuses) => (refuses ? fs.writeFileSync(scene.mailFails, '') : fs.rmSync(scene.mailFails, { force: true }));

function newSite(server, name) {
  const site = generate(`${server.label}-${name}`, 'sales', scene.templates[0], 0, '', '', '', 'owner@example.org');
  if (!site.ok) throw new Error(`the site ${site.name} was not generated`);
  return site;
}

// ---- the cases ------------------------------------------------------------------------------

// What the visitor is told matches what happened, with the disk full from the first sign-up.
async function fullDisk(server) {
  const site = newSite(server, 'full');
  const dir = smallDisk(site);
  await askCheck(server, site); // the folder's own files
  const free = fill(dir);
  const label = `${server.label}: a full disk`;

  mailerRefuses(false);
  let before = mails();
  const mailed = await signUp(server, site, 'mailed@example.net');
  check(`${label}: a sign-up the autoresponder took is a success though the journal could not keep it`,
    mailed.status === 303 && handedOver('mailed@example.net', before).length === 1, `status ${mailed.status}`);
  const copy = ownerCopies('mailed@example.net', before)[0];
  check(`${label}: the owner's copy says it is missing from the journal`,
    copy?.body.includes('could NOT be written to the sign-up journal') === true, copy?.body);
  const state = await askCheck(server, site);
  check(`${label}: the script's check counts the sign-up the journal lacks`,
    state.unjournaled === 1 && /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/.test(state.lastUnjournaled) && state.free < 65536,
    JSON.stringify(state));

  mailerRefuses(true);
  before = mails();
  const lost = await signUp(server, site, 'lost@example.net');
  check(`${label}: a sign-up neither handed over nor kept is an error`, lost.status === 500
    && /could not be sent/.test(lost.text), `status ${lost.status}`);
  check(`${label}: and it is neither in the journal nor in the list to try again`,
    !readData(site, 'signups.php').includes('lost@example.net') && !readData(site, 'retry.php').includes('lost@example.net'));
  const lostCopy = ownerCopies('lost@example.net', before)[0];
  check(`${label}: the owner's copy says the visitor was told it failed`,
    lostCopy?.body.includes('The visitor was told that the sign-up failed') === true, lostCopy?.body);

  free();
  const kept = await signUp(server, site, 'kept@example.net');
  check(`${label}: with room again, a sign-up the autoresponder refused is kept and a success`,
    kept.status === 303 && journal(site).entries.some((e) => e.email === 'kept@example.net')
    && queue(site).some((e) => e.email === 'kept@example.net'), `status ${kept.status}`);
  mailerRefuses(false);
}

// 200 sign-ups while the mailer refuses every one and the disk fills and frees at random
// moments: each answered with success is in the journal or the list to try again, and each
// answered with an error is in neither.
async function fillingAtRandom(server) {
  const site = newSite(server, 'random');
  const dir = smallDisk(site, 512 * 1024);
  await askCheck(server, site);
  mailerRefuses(true);
  let running = true;
  let flips = 0;
  const filler = (async () => {
    let free = null;
    while (running) {
      if (free) { free(); free = null; } else { free = fill(dir); }
      flips++;
      await new Promise((r) => setTimeout(r, 20 + Math.floor(Math.random() * 150)));
    }
    if (free) free();
  })();
  const emails = Array.from({ length: 200 }, (_, n) => `random-${n}@example.net`);
  const answers = await inPool(200, 8, (n) => signUp(server, site, emails[n], `127.0.${2 + Math.floor(n / 10)}.1`));
  running = false;
  await filler;
  mailerRefuses(false);
  const journaled = new Set(journal(site).entries.map((e) => e.email));
  const queued = new Set(queue(site).map((e) => e.email));
  const wrong = [];
  let successes = 0;
  let errors = 0;
  answers.forEach((answer, n) => {
    const kept = journaled.has(emails[n]) || queued.has(emails[n]);
    if (answer.status === 303) {
      successes++;
      if (!kept) wrong.push(`${emails[n]}: success, kept nowhere`);
    } else if (answer.status === 500) {
      errors++;
      if (kept) wrong.push(`${emails[n]}: error, yet kept`);
    } else {
      wrong.push(`${emails[n]}: status ${answer.status}`);
    }
  });
  check(`${server.label}: 200 sign-ups while the disk fills at random (${flips} times): told success only when kept, `
    + `an error only when kept nowhere (${successes} kept, ${errors} refused)`, wrong.length === 0, wrong.slice(0, 5).join('; '));
  check(`${server.label}: every line the journal and the list hold is whole`,
    journal(site).broken.length === 0 && readData(site, 'retry.php').split('\n').filter(Boolean)
      .every((line) => line === guard || (() => { try { JSON.parse(line); return true; } catch { return false; } })()),
    journal(site).broken.slice(0, 3).join(' | '));
}

// An append starts on a line of its own: a line that a killed write left unfinished does not
// swallow the next sign-up, in the journal and in the list to try again.
async function unfinishedLines(server) {
  const site = newSite(server, 'unfinished');
  smallDisk(site);
  await askCheck(server, site);
  writeData(site, 'signups.php', `${guard}\n{"time":"2026-12-01T10:00:00Z","fname":"Cut","em`);
  writeData(site, 'retry.php', `${guard}\n{"time":"2026-12-01T10:00:00Z","fname":"Cut","em`);
  mailerRefuses(true);
  const answer = await signUp(server, site, 'after-cut@example.net');
  mailerRefuses(false);
  const entries = journal(site);
  check(`${server.label}: after a journal line cut short, the next sign-up is a whole line of its own`,
    answer.status === 303 && entries.entries.some((e) => e.email === 'after-cut@example.net') && entries.broken.length === 1,
    `status ${answer.status}, broken ${JSON.stringify(entries.broken)}`);
  check(`${server.label}: and so is its entry in the list to try again`,
    queue(site).some((e) => e.email === 'after-cut@example.net'), readData(site, 'retry.php'));
}

// Every rewrite goes to a new file renamed over the old one, and one that cannot be written
// whole leaves the file as it was.
async function wholeRewrites(server) {
  const site = newSite(server, 'rewrites');
  const dir = smallDisk(site);
  await askCheck(server, site);
  const view = () => get(`${server.base(site)}/lgsignup.php?token=1&view=1`, { headers: { 'User-Agent': browserAgent(1) } });
  await view();
  await signUp(server, site, 'first@example.net');
  const names = ['limits.php', 'stats.php'];
  const inode = (name) => fs.statSync(dataFile(site, name)).ino;
  const before = Object.fromEntries(names.map((name) => [name, inode(name)]));
  await view();
  await signUp(server, site, 'second@example.net');
  check(`${server.label}: each rewrite puts a new file in place of the old one (${names.join(', ')})`,
    names.every((name) => inode(name) !== before[name]), JSON.stringify(before));

  const contents = Object.fromEntries(names.map((name) => [name, readData(site, name)]));
  const free = fill(dir);
  await view();
  const third = await signUp(server, site, 'third@example.net');
  free();
  check(`${server.label}: on a full disk, the files that could not be rewritten are as they were`,
    names.every((name) => readData(site, name) === contents[name]) && third.status === 303,
    names.filter((name) => readData(site, name) !== contents[name]).join(', '));
}

// Each data file damaged by hand: what can be read still counts, a missing field has a default,
// and no PHP message reaches an answer.
async function damagedFiles(server) {
  const site = newSite(server, 'damaged');
  smallDisk(site);
  await askCheck(server, site);
  const label = `${server.label}: damaged files`;

  // The list to try again: a line that is no entry, one without its time and with a list for a
  // name, and one whole and due.
  writeData(site, 'retry.php', [guard, 'not an entry',
    JSON.stringify({ email: 'notime@example.net', fname: ['a', 'b'], choice: { x: 1 }, attempts: 1, next: 0 }),
    JSON.stringify({ time: '2026-12-01T10:00:00Z', fname: 'Due', email: 'due@example.net', attempts: 1, next: 0, id: 'abc' }),
    ''].join('\n'));
  const before = mails();
  await get(`${server.base(site)}/lgsignup.php?token=1`);
  await get(`${server.base(site)}/lgsignup.php?token=1`);
  const copies = [...ownerCopies('notime@example.net', before), ...ownerCopies('due@example.net', before)];
  check(`${label}: the due entries of the list are handed over, the one without a time too`,
    handedOver('notime@example.net', before).length === 1 && handedOver('due@example.net', before).length === 1
    && copies.some((m) => m.body.includes('A sign-up (of a time that was not recorded) was handed to the autoresponder'))
    && copies.some((m) => m.body.includes('The sign-up of 2026-12-01T10:00:00Z (UTC) was handed')),
    copies.map((m) => m.body.split('\n')[0]).join(' | '));
  check(`${label}: the line that is no entry stays in the list, and the delivered ones leave it`,
    readData(site, 'retry.php') === `${guard}\nnot an entry\n`, JSON.stringify(readData(site, 'retry.php')));

  // The limits and the statistics with lines that cannot be read.
  writeData(site, 'limits.php', `${guard}\ngarbage\n${nowSeconds()}\n12x a b\n${nowSeconds()} abc`);
  writeData(site, 'stats.php', `${guard}\nnot a day\n`);
  const visitor = (n) => get(`${server.base(site)}/lgsignup.php?token=1&view=1`, { headers: { 'User-Agent': browserAgent(n) } });
  await visitor(1);
  const stats = readData(site, 'stats.php');
  check(`${label}: the statistics count on past a line they cannot read, and say how many they left out`,
    /^unread 1$/m.test(stats) && todaysCounts(site).views === 1, stats);
  const signed = await signUp(server, site, 'limits@example.net');
  check(`${label}: the limits read past their damaged lines`, signed.status === 303
    && readData(site, 'limits.php').split('\n').filter(Boolean).length === 2, readData(site, 'limits.php'));

  // An emptied list of the day's visitors: 4 views by 2 visitors, one of whom signs up.
  writeData(site, 'visitors.php', '');
  const start = todaysCounts(site);
  for (const n of [7, 8, 7, 8]) await visitor(n);
  const cookie = { 'User-Agent': browserAgent(7) };
  await post(`${server.base(site)}/lgsignup.php`, [['fname', 'Seven'], ['email', 'seven@example.net'],
    ['tdo_token', signedToken(site, nowSeconds() - 60)]], { Origin: server.origin, ...cookie });
  const counts = todaysCounts(site);
  check(`${label}: an emptied list of visitors still tells 4 views by 2 visitors with 1 sign-up`,
    counts.views - start.views === 4 && counts.visitors - start.visitors === 2 && counts.signups - start.signups === 1,
    JSON.stringify({ start, counts }));
}

// On a full disk the day before's salt and visitors still go when a new day begins.
async function newDayOnAFullDisk(server) {
  const site = newSite(server, 'newday');
  const dir = smallDisk(site);
  await askCheck(server, site);
  const yesterday = new Date(Date.now() - 86_400_000).toISOString().slice(0, 10);
  writeData(site, 'stats-salt.php', `${guard}\n${yesterday} ${'5'.repeat(64)}\n`);
  writeData(site, 'visitors.php', `${guard}\n0123456789abcdef\n`);
  const free = fill(dir);
  await get(`${server.base(site)}/lgsignup.php?token=1&view=1`, { headers: { 'User-Agent': browserAgent(1) } });
  free();
  check(`${server.label}: on a full disk, yesterday's salt and visitors are deleted all the same`,
    !readData(site, 'visitors.php').includes('0123456789abcdef') && !readData(site, 'stats-salt.php').includes(yesterday),
    `${readData(site, 'stats-salt.php')} | ${readData(site, 'visitors.php')}`);
}

// A secret replaced by a new generation signs forms for a day after, and then no more; the file
// keeps none past its day.
async function earlierSecrets(server) {
  const site = newSite(server, 'secrets');
  smallDisk(site);
  await askCheck(server, site);
  const recent = 'a'.repeat(64);
  const old = 'b'.repeat(64);
  const now = nowSeconds();
  writeData(site, 'secrets.php',
    `${guard}\ncurrent ${siteSecret(site)}\n${now - 3600} ${recent}\n${now - 90_000} ${old}\n`);
  const tokenOf = (secret) => {
    const time = now - 60;
    return `${time}.${crypto.createHmac('sha256', secret).update(`form|${time}|${bind}`).digest('hex').slice(0, 32)}`;
  };
  for (const [what, secret, status] of [['replaced an hour ago', recent, 303], ['replaced over a day ago', old, 200]]) {
    const answer = await post(`${server.base(site)}/lgsignup.php`, [['fname', 'Sec'], ['email', `sec-${status}@example.net`],
      ['tdo_token', tokenOf(secret)]], { Origin: server.origin });
    check(`${server.label}: a form signed with a secret ${what} ${status === 303 ? 'signs up' : 'asks the visitor to confirm'}`,
      answer.status === status && (status === 303 || /Please confirm/.test(answer.text)), `status ${answer.status}`);
  }
  const kept = readData(site, 'secrets.php');
  check(`${server.label}: the secret past its day is gone from the file`, kept.includes(recent) && !kept.includes(old), kept);
}

// Past the page-wide cap of sign-ups remembered in an hour, a person still signs up by
// confirming on the page the script answers with.
async function pastTheCap(server) {
  const site = newSite(server, 'cap');
  smallDisk(site, 4 * 1024 * 1024);
  await askCheck(server, site);
  const now = nowSeconds();
  const lines = Array.from({ length: 10_000 }, (_, n) => `${now - 60} a${n.toString(16).padStart(32, '0')} c${n.toString(16).padStart(32, '0')}`);
  writeData(site, 'limits.php', `${guard}\n${lines.join('\n')}\n`);
  const first = await signUp(server, site, 'capped@example.net');
  check(`${server.label}: past the cap, a sign-up is asked to confirm instead of being refused`,
    first.status === 200 && /Please confirm/.test(first.text), `status ${first.status}`);
  const confirmed = await post(`${server.base(site)}/lgsignup.php`, [['fname', 'Store'], ['email', 'capped@example.net'],
    ['tdo_token', confirmToken(site, nowSeconds() - 60)]], { Origin: server.origin, Cookie: '' });
  check(`${server.label}: and the confirmed sign-up goes through`, confirmed.status === 303
    && journal(site).entries.some((e) => e.email === 'capped@example.net'), `status ${confirmed.status}`);
}

// Over IPv6 a visitor's /64 network counts as one address (20 an hour), and a /48 network as
// one site (100 an hour). The limits file holds as many sign-ups of the last hour as each row
// says, from the visitor's /64, or from other /64s of its /48.
async function ipv6Networks(server) {
  const site = newSite(server, 'ipv6');
  smallDisk(site);
  await get(`${server.origin6}/${site.name}/lgsignup.php?check=1`);
  const key = (what) => `c${crypto.createHmac('sha256', siteSecret(site)).update(what).digest('hex').slice(0, 32)}`;
  const own64 = key('client|0000000000000000');
  const own48 = key('network|000000000000');
  const rows = [
    ['19 sign-ups from its /64', 19, 0, 303],
    ['20 sign-ups from its /64', 20, 0, 429],
    ['99 sign-ups from other /64s of its /48', 0, 99, 303],
    ['100 sign-ups from other /64s of its /48', 0, 100, 429],
  ];
  for (const [n, [what, from64, from48, status]] of rows.entries()) {
    const now = nowSeconds();
    const lines = [
      ...Array.from({ length: from64 }, (_, i) => `${now - 60} a${i.toString(16).padStart(32, '0')} ${own64} ${own48}`),
      ...Array.from({ length: from48 }, (_, i) => `${now - 60} a${i.toString(16).padStart(32, '0')} c${i.toString(16).padStart(32, '0')} ${own48}`),
    ];
    writeData(site, 'limits.php', `${guard}\n${lines.join('\n')}\n`);
    const answer = await post(`${server.origin6}/${site.name}/lgsignup.php`, [['fname', 'Six'], ['email', `six-${n}@example.net`],
      ['tdo_token', signedToken(site, nowSeconds() - 60)]], { Origin: server.origin6 });
    check(`${server.label}: over IPv6, after ${what}, a sign-up ${status === 303 ? 'goes through' : 'is refused'}`,
      answer.status === status, `status ${answer.status}`);
  }
}

// The store itself: asked for directly it answers nothing; cut short in its upload, the
// script answers with an apology and no PHP message; missing, the check says so.
async function theStore(server) {
  const site = newSite(server, 'store');
  smallDisk(site);
  const direct = await get(`${server.base(site)}/tdostore.php`);
  check(`${server.label}: tdostore.php asked for directly answers nothing`, direct.status === 404 && direct.text === '',
    `status ${direct.status}: ${direct.text.slice(0, 200)}`);
  const store = path.join(site.dir, 'tdostore.php');
  const whole = fs.readFileSync(store);
  fs.writeFileSync(store, whole.subarray(0, Math.floor(whole.length / 2)));
  const cut = await signUp(server, site, 'cut-store@example.net');
  check(`${server.label}: with its store cut short, a sign-up is told it failed (and no PHP message)`,
    cut.status === 500 && /could not be taken/.test(cut.text), `status ${cut.status}: ${cut.text.slice(0, 300)}`);
  fs.rmSync(store);
  const state = await askCheck(server, site);
  const missing = await signUp(server, site, 'no-store@example.net');
  check(`${server.label}: without its store, the check says so and a sign-up is told it failed`,
    state.store === false && missing.status === 503, `${JSON.stringify(state)}, status ${missing.status}`);
  fs.writeFileSync(store, whole);
}

const cases = [
  ['a full disk', fullDisk],
  ['the disk filling at random during 200 sign-ups', fillingAtRandom],
  ['lines a write did not finish', unfinishedLines],
  ['rewrites are whole', wholeRewrites],
  ['damaged files', damagedFiles],
  ['a new day on a full disk', newDayOnAFullDisk],
  ['earlier secrets expire', earlierSecrets],
  ['past the cap', pastTheCap],
  ['IPv6 networks', ipv6Networks],
  ['the store itself', theStore],
];

export async function run() {
  if (process.getuid() !== 0) {
    check('the data folder tests mount small disks, which needs root', false, 'run the tests as root');
    return;
  }
  const servers = [{ label: 'php', origin: scene.origin, base: (site) => site.base }];
  const why = apacheMissing();
  if (why) {
    check('Apache with mod_php is there', false, why);
  } else {
    // The mail catcher writes as the web server's user.
    fs.chmodSync(scene.root, 0o1777);
    fs.chmodSync(scene.mailDir, 0o1777);
    const port = await new Promise((resolve) => {
      const probe = net.createServer();
      probe.listen(0, '127.0.0.1', () => { const { port: p } = probe.address(); probe.close(() => resolve(p)); });
    });
    const apache = await startApache({ root: scene.root, webRoot: scene.webRoot, port, sendmail: path.join(scene.root, 'catch-mail.sh') });
    onFinish(async () => apache.stop());
    servers.push({ label: 'apache', origin: apache.origin, base: (site) => `${apache.origin}/${site.name}`,
      origin6: apache.origin6 });
  }
  // After the web servers: nothing of theirs holds a file in them then.
  onFinish(unmountAll);
  for (const server of servers) {
    section(`the data folder on ${server.label === 'php' ? "PHP's own server, display_errors on" : 'Apache with mod_php as www-data, PHP messages forced on'}`);
    for (const [name, body] of cases) {
      // Only Apache listens on IPv6 here.
      if (body === ipv6Networks && !server.origin6) continue;
      await runCase(`${server.label}: ${name}`, () => body(server));
    }
  }
}
