// Hostile sign-ups on a choice page: requests that would inject mail headers, redirect
// elsewhere or echo markup are refused; traps and odd but honest names are handled; and the page
// itself shows hostile names as text.

import fs from 'node:fs';
import path from 'node:path';

import { checkMail, mails } from '../lib/mail.mjs';
import { agedToken, get, post } from '../lib/requests.mjs';
import { check, runCase, section } from '../lib/results.mjs';
import { generate } from '../lib/site.mjs';
import { pageBehaviour } from '../lib/visitor.mjs';

const good = [['fname', 'Ann'], ['email', 'ann@example.net']];

// Requests the script refuses outright, adding no header and echoing no markup.
async function refusals(site) {
  const url = `${site.base}/lgsignup.php`;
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
    check(`${site.name}: ${what} adds no header and echoes no markup`, response.status !== 0 && !/evil|x-evil|victim/i.test(headerText)
      && !response.text.includes('<script>alert'), headerText);
  }
  {
    const response = await post(url, [['fname', '<b>Ann</b>'], ['email', 'ann@example.net']]);
    check(`${site.name}: a name with < and > is refused for those signs, with a link back`,
      response.text.includes('without the signs') && /<a href="[^"]+">Back to the form<\/a>/.test(response.text), response.text);
  }
  {
    const before = mails();
    const response = await get(url, { redirect: 'manual' });
    check(`${site.name}: a plain GET sends nothing and links back to the form`, response.status === 405
      && mails().length === before.length && response.text.includes('Go to the form'), `status ${response.status}`);
  }
}

// Honeypots, a choice without a page, a name that looks like an encoded word, and settings that
// span lines.
async function trapsAndOddities(site) {
  const url = `${site.base}/lgsignup.php`;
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

export async function run(scene) {
  section('hostile sign-ups');
  const site = generate('choices-list', 'choices', scene.templates[0], 0, 'Chère "Gardener" & O\'Neil');
  if (!site.ok) return;
  await runCase(`${site.name}: hostile names on the page`, () => pageBehaviour(site));
  await runCase(`${site.name}: hostile requests are refused`, () => refusals(site));
  await runCase(`${site.name}: traps and odd sign-ups`, () => trapsAndOddities(site));
}
