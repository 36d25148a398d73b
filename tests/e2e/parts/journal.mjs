// The sign-up journal and the owner's copy, and nobody turned away while the script can keep
// them: damaged or unusable settings, a choice posted where there is none, forms that outlive a
// new generation, a full journal set aside, refused mail tried again, and many sign-ups at once.

import fs from 'node:fs';
import path from 'node:path';

import { decodeWords, mails, parseMail } from '../lib/mail.mjs';
import { journal } from '../lib/records.mjs';
import { agedToken, floodWidth, get, inPool, pageToken, post } from '../lib/requests.mjs';
import { check, runCase, section } from '../lib/results.mjs';
import { generate } from '../lib/site.mjs';

// While `body` runs the local mailer refuses every message to an autoresponder.
async function withFailingMailer(scene, body) {
  fs.writeFileSync(scene.mailFails, '');
  try {
    return await body();
  } finally {
    fs.rmSync(scene.mailFails, { force: true });
  }
}

async function journalAndCopy(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  const { origin } = scene;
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
    const journalFile = path.join(site.dir, 'tandeo-data', 'signups.php');
    const raw = fs.existsSync(journalFile) ? fs.readFileSync(journalFile, 'utf8') : '';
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
    const response = await get(`${site.base}/${file}`);
    check(`${site.name}: GET ${file} returns no entry`, response.status !== 0 && !response.text.includes('zoe@')
      && (response.text.trim() === '' || response.status >= 400), response.text.slice(0, 200));
  }
  // The local mailer refuses: the visitor is thanked all the same, and the journal says so.
  await withFailingMailer(scene, async () => {
    const response = await post(url, [['fname', 'Ivy'], ['email', 'ivy@example.net'], ['tdo_token', token]], { Origin: origin });
    check(`${site.name}: with a failing mailer the visitor reaches the thanks page`, response.status === 303
      && response.headers.get('location') === `${site.base}/thanks.html?fname=Ivy`, `status ${response.status}`);
    const last = journal(site).entries.at(-1) ?? {};
    check(`${site.name}: the journal marks the mail as not accepted, with the reason`, last.email === 'ivy@example.net'
      && last.mailed === false && /mailer refused/.test(last.reason), JSON.stringify(last));
  });
}

// A sign-up posted to a copy of the script whose settings were altered by edit(text).
async function signUpWithAlteredSettings(site, scene, file, edit, email) {
  const text = edit(fs.readFileSync(path.join(site.dir, 'lgsignup.php'), 'latin1'));
  fs.writeFileSync(path.join(site.dir, file), text, 'latin1');
  // The token as the page would ask this script for it.
  const token = await pageToken(`${site.base}/${file}`);
  await new Promise((r) => setTimeout(r, 2100));
  const before = mails();
  const response = await post(`${site.base}/${file}`, [['fname', 'Kim'], ['email', email], ['tdo_token', token]], { Origin: scene.origin });
  const entry = journal(site).entries.find((e) => e.email === email) ?? {};
  return { response, sent: mails().length - before.length, entry };
}

// Settings the script cannot use: the visitor is thanked and the sign-up journaled with why.
async function unusableSettings(site, scene) {
  const setting = (key, value) => (text) => text.replace(new RegExp(`^${key}\\|.*$`, 'm'),
    `${key}|${Buffer.from(value, 'utf8').toString('base64')}`);
  {
    const { response, sent, entry } = await signUpWithAlteredSettings(site, scene, 'damaged.php',
      (text) => text.replace(/^AR1\|/m, 'AR1|x\nAR1|'), 'kim-damaged@example.net');
    check(`${site.name}: with damaged settings the visitor is thanked and nothing is mailed`, response.status === 200
      && response.text.includes('Thank you') && sent === 0, `status ${response.status}, ${sent} mails`);
    check(`${site.name}: with damaged settings the sign-up is journaled with the reason`, entry.mailed === false
      && /settings/.test(entry.reason ?? ''), JSON.stringify(entry));
  }
  for (const [what, value] of [['a mailto: address', 'mailto:subscribe@lists.example.com'],
    ['two addresses', 'a@lists.example.com, b@lists.example.com']]) {
    const email = `kim-${what.replace(/\W+/g, '-')}@example.net`;
    const { response, sent, entry } = await signUpWithAlteredSettings(site, scene, 'unusable.php', setting('AR', value), email);
    check(`${site.name}: with ${what} as autoresponder the visitor reaches the thanks page`, response.status === 303
      && response.headers.get('location') === `${site.base}/thanks.html?fname=Kim` && sent === 0,
    `status ${response.status}, ${sent} mails`);
    check(`${site.name}: with ${what} as autoresponder the sign-up is journaled with the reason`, entry.mailed === false
      && /autoresponder address/.test(entry.reason ?? ''), JSON.stringify(entry));
  }
}

// A sales-letter page has no choices: a posted one changes neither list nor page.
async function choiceWithoutChoices(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  const token = await agedToken(site);
  const before = mails();
  const response = await post(url, [['fname', 'Cho'], ['email', 'cho@example.net'], ['choice', '3'], ['tdo_token', token]], { Origin: scene.origin });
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

// Forms opened before the site is generated anew, here or in another folder, sign up after it.
async function formsOutliveGeneration(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  {
    // Same project, same folder.
    const token = await pageToken(url);
    const again = generate(site.name, site.mode, site.templateId, site.audio);
    await new Promise((r) => setTimeout(r, 2100));
    const before = mails();
    const response = await post(url, [['fname', 'Rea'], ['email', 'rea@example.net'], ['tdo_token', token]], { Origin: scene.origin });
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
    const response = await post(url, [['fname', 'Rex'], ['email', 'rex@example.net'], ['tdo_token', token]], { Origin: scene.origin });
    const entry = journal(site).entries.at(-1) ?? {};
    check(`${site.name}: a form opened before a generation made elsewhere was uploaded signs up after it`, elsewhere.ok
      && response.status === 303 && (response.headers.get('location') ?? '').endsWith('/thanks.html?fname=Rex')
      && mails().length === before.length + 1 && entry.email === 'rex@example.net' && entry.mailed === true,
    `status ${response.status}, ${response.text.slice(0, 200)}`);
  }
}

// A full journal beside one set aside earlier: the next sign-up sets it aside under a new name
// and both keep every entry.
async function fullJournal(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  const data = path.join(site.dir, 'tandeo-data');
  const line = (n, pad = '') => JSON.stringify({ time: '2026-01-01T00:00:00Z', fname: `Old ${n}${pad}`,
    email: `old-${n}@example.net`, choice: '', page: '', mailed: n % 10 !== 0 });
  const earlier = `<?php exit; ?>\n${Array.from({ length: 50 }, (_, n) => line(`a${n}`)).join('\n')}\n`;
  const full = `<?php exit; ?>\n${Array.from({ length: 12000 }, (_, n) => line(`b${n}`, ' '.repeat(100))).join('\n')}\n`;
  fs.writeFileSync(path.join(data, 'signups-1.php'), earlier);
  fs.writeFileSync(path.join(data, 'signups.php'), full);
  const token = await agedToken(site);
  const response = await post(url, [['fname', 'Rot'], ['email', 'rot@example.net'], ['tdo_token', token]], { Origin: scene.origin });
  const read = (name) => (fs.existsSync(path.join(data, name)) ? fs.readFileSync(path.join(data, name), 'utf8') : '');
  const current = journal(site);
  check(`${site.name}: a full journal is set aside beside the earlier one, both whole`, response.status === 303
    && full.length > 2_000_000 && read('signups-1.php') === earlier && read('signups-2.php') === full
    && current.entries.length === 1 && current.entries[0].email === 'rot@example.net',
  `signups-1 ${read('signups-1.php').length} bytes, signups-2 ${read('signups-2.php').length} bytes, current ${current.entries.length} entries`);
}

// A sign-up the mailer refused is tried again on later requests, one a request, each attempt
// journaled, and the owner hears when it was delivered or given up. (The waits between attempts
// are set to nothing for the test.)
async function tryingAgain(site, scene) {
  const file = path.join(site.dir, 'lgsignup.php');
  fs.writeFileSync(file, fs.readFileSync(file, 'latin1')
    .replace(/const TDO_RETRY_DELAYS = \[[^\]]*\];/, 'const TDO_RETRY_DELAYS = [0, 0, 0, 0];'), 'latin1');
  const url = `${site.base}/lgsignup.php`;
  const { origin } = scene;
  const token = await agedToken(site);
  const attempts = (email) => journal(site).entries.filter((e) => e.email === email);
  const copies = (subject) => mails().map(parseMail).filter((m) => m.headers.get('to')?.[0] === 'owner@example.org'
    && m.headers.get('subject')?.[0] === subject);
  const retries = () => journal(site).entries.filter((e) => e.attempt > 1).length;
  await withFailingMailer(scene, async () => {
    for (const who of ['late', 'lost']) {
      await post(url, [['fname', who], ['email', `${who}@example.net`], ['tdo_token', token]], { Origin: origin });
    }
    check(`${site.name}: the second sign-up's request tried the first again`, attempts('late@example.net').length === 2
      && attempts('lost@example.net').length === 1, JSON.stringify(journal(site).entries.map((e) => [e.email, e.attempt])));
  });
  // The mailer works again: each later request delivers one of them, no more.
  const before = mails();
  const tried = retries();
  await get(`${url}?token=1`);
  check(`${site.name}: a request tries one refused sign-up again, not more`, retries() === tried + 1, `${retries() - tried} attempts`);
  await get(`${url}?token=1`);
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
  await withFailingMailer(scene, async () => {
    await post(url, [['fname', 'Gone'], ['email', 'gone@example.net'], ['tdo_token', token]], { Origin: origin });
    for (let n = 0; n < 6; n++) await get(`${url}?token=1`);
  });
  const gone = attempts('gone@example.net');
  check(`${site.name}: a sign-up that keeps failing is tried 5 times in all, then given up`, gone.length === 5
    && gone.every((e) => e.mailed === false) && /given up/.test(gone.at(-1).reason), JSON.stringify(gone.map((e) => e.reason)));
  check(`${site.name}: the owner's copy says it was given up`, copies('Sign-up given up').some((m) =>
    m.body.includes('gone@example.net') && m.body.includes('add this subscriber by hand')));
}

// 200 sign-ups from 20 clients at once (the limits raised for the test) leave 200 whole lines.
async function concurrentSignUps(site, scene) {
  const file = path.join(site.dir, 'lgsignup.php');
  fs.writeFileSync(file, fs.readFileSync(file, 'latin1')
    .replace(/const TDO_MAX_PER_ADDRESS = \d+;/, 'const TDO_MAX_PER_ADDRESS = 100000;')
    .replace(/const TDO_MAX_PER_CLIENT = \d+;/, 'const TDO_MAX_PER_CLIENT = 100000;'), 'latin1');
  const token = await agedToken(site);
  const clients = 20;
  const statuses = await inPool(clients * 10, floodWidth, async (k) => {
    const client = k % clients;
    const n = Math.floor(k / clients);
    return (await post(`${site.base}/lgsignup.php`, [['fname', `Client ${client}`],
      ['email', `load-${client}-${n}@example.net`], ['tdo_token', token]], { Origin: scene.origin })).status;
  });
  const { entries, broken } = journal(site);
  const load = entries.filter((e) => /^load-\d+-\d+@example\.net$/.test(e.email));
  check(`${site.name}: 200 concurrent sign-ups leave 200 well-formed journal lines`, statuses.length === 200
    && statuses.every((s) => s === 303) && broken.length === 0 && load.length === 200
    && new Set(load.map((e) => e.email)).size === 200, `${load.length} entries, ${broken.length} broken, statuses ${[...new Set(statuses)]}`);
}

export async function run(scene) {
  const { templates } = scene;
  section('the sign-up journal and the owner\'s copy');
  const journaled = generate('journal', 'sales', templates[0], 0, '', '', '', 'owner@example.org');
  if (journaled.ok) await runCase(`${journaled.name}: the journal and the owner's copy`, () => journalAndCopy(journaled, scene));

  section('nobody turned away while the script can keep them');
  const kept = generate('keep', 'sales', templates[0], 0);
  if (kept.ok) {
    await runCase(`${kept.name}: settings the script cannot use`, () => unusableSettings(kept, scene));
    await runCase(`${kept.name}: a choice posted to a sales-letter page`, () => choiceWithoutChoices(kept, scene));
    await runCase(`${kept.name}: forms that outlive a new generation`, () => formsOutliveGeneration(kept, scene));
    await runCase(`${kept.name}: a full journal`, () => fullJournal(kept, scene));
  }
  const retried = generate('retry', 'sales', templates[0], 0, '', '', '', 'owner@example.org');
  if (retried.ok) await runCase(`${retried.name}: refused mail tried again`, () => tryingAgain(retried, scene));
  const loaded = generate('load', 'sales', templates[0], 0);
  if (loaded.ok) await runCase(`${loaded.name}: many sign-ups at once`, () => concurrentSignUps(loaded, scene));
}
