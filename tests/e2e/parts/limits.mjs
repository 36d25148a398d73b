// The limits that keep the script from being used against a mailbox or to flood a list: one
// mailbox is one counter however its address is spelled, a flood from many networks does not
// make the script forget a capped address, and each limit holds at its edge.

import { mails, parseMail } from '../lib/mail.mjs';
import { floodWidth, inPool, nowSeconds, post, signedToken } from '../lib/requests.mjs';
import { check, runCase, section } from '../lib/results.mjs';
import { generate } from '../lib/site.mjs';

// One mailbox is one counter, however its address is spelled; the mail carries it as typed.
async function oneMailboxOneCounter(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  const send = (email) => post(url, [['fname', 'Vic'], ['email', email],
    ['tdo_token', signedToken(site, nowSeconds() - 60)]], { Origin: scene.origin });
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
// forget a capped address. They go a few at a time, so that none waits behind all the others.
async function floodingTheLimits(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  const token = () => signedToken(site, nowSeconds() - 60);
  const victim = () => post(url, [['fname', 'Vic'], ['email', 'capped@example.net'], ['tdo_token', token()]], { Origin: scene.origin });
  const capped = [];
  for (let n = 0; n < 3; n++) capped.push((await victim()).status);
  const networks = 125;
  const each = 20;
  const started = Date.now();
  // Sign-up n of every network before sign-up n + 1 of any, as many clients sending at once would.
  const statuses = await inPool(networks * each, floodWidth, async (k) => {
    const client = k % networks;
    const n = Math.floor(k / networks);
    const address = `127.0.${1 + Math.floor(client / 100)}.${1 + (client % 100)}`;
    return (await post(url, [['fname', 'Flood'], ['email', `flood-${client}-${n}@example.net`],
      ['tdo_token', token()]], { Origin: scene.origin }, address)).status;
  });
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  check(`${site.name}: 2,500 sign-ups from 125 networks are taken (${seconds} s)`, statuses.length === networks * each
    && statuses.every((s) => s === 303), `${statuses.filter((s) => s === 303).length} taken; statuses ${[...new Set(statuses)]}`);
  const before = mails();
  const after = await victim();
  check(`${site.name}: after them the capped address is still capped`, capped.join() === '303,303,303'
    && after.status === 429 && mails().length === before.length, `before ${capped}, after ${after.status}`);
}

// The limits the script promises, at their edges, in numbers written out here: a limit that is
// changed in the script shows as a failure instead of moving the test along with it. Each
// sign-up comes from this machine, so each accepted one also counts towards the client's 20
// an hour.
async function limitsAtTheirEdges(site, scene) {
  const url = `${site.base}/lgsignup.php`;
  let accepted = 0;
  async function attempt(what, fields, age, expected) {
    const before = mails();
    // Made just before it is sent: a loaded machine must not age a token on the way.
    const response = await post(url, [...fields, ['tdo_token', signedToken(site, nowSeconds() - age)]], { Origin: scene.origin });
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

export async function run(scene) {
  const { templates } = scene;
  section('one mailbox, one counter; limits that cannot be flushed');
  const mailbox = generate('mailbox', 'sales', templates[0], 0);
  if (mailbox.ok) await runCase(`${mailbox.name}: one mailbox, one counter`, () => oneMailboxOneCounter(mailbox, scene));
  const flooded = generate('flood', 'sales', templates[0], 0);
  if (flooded.ok) await runCase(`${flooded.name}: a flood from many networks`, () => floodingTheLimits(flooded, scene));

  section('the limits at their edges');
  const edges = generate('edges', 'sales', templates[0], 0);
  if (edges.ok) await runCase(`${edges.name}: the limits at their edges`, () => limitsAtTheirEdges(edges, scene));
}
