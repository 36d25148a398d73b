// The messages the mail catcher kept: their files, their headers and bodies, and the checks of a
// sign-up's message to the autoresponder.

import fs from 'node:fs';
import path from 'node:path';

import { check } from './results.mjs';
import { scene } from './scene.mjs';

// The kept messages' files, oldest first.
export function mails() {
  return fs.readdirSync(scene.mailDir).sort();
}

// The headers (name -> list of values, unfolded) and the body of a captured message.
export function parseMail(file) {
  const text = fs.readFileSync(path.join(scene.mailDir, file), 'utf8');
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
export function decodeWords(value) {
  return value
    .replace(/\?=\s+=\?/g, '?==?')
    .replace(/=\?UTF-8\?B\?([^?]*)\?=/gi, (_, b64) => Buffer.from(b64, 'base64').toString('utf8'));
}

const allowedMailHeaders = new Set(['to', 'subject', 'from', 'mime-version', 'content-type',
  'content-transfer-encoding']);

export function checkMail(label, file, { to, fromName, fromAddress, lines }) {
  const { headers, body } = parseMail(file);
  const names = [...headers.keys()];
  check(`${label}: only the script's own mail headers`, names.every((n) => allowedMailHeaders.has(n))
    && names.every((n) => headers.get(n).length === 1), names.join(', '));
  check(`${label}: sent to the autoresponder`, headers.get('to')?.[0] === to, headers.get('to')?.[0]);
  const from = decodeWords(headers.get('from')?.[0] ?? '');
  check(`${label}: sent from the subscriber`, from === `"${fromName}" <${fromAddress}>`
    || from === `${fromName} <${fromAddress}>`, from);
  check(`${label}: subject Subscribe`, headers.get('subject')?.[0] === 'Subscribe');
  const raw = fs.readFileSync(path.join(scene.mailDir, file), 'utf8');
  const head = raw.slice(0, raw.search(/\r?\n\r?\n/));
  const longLines = head.split(/\r?\n/).filter((line) => line.length > 78);
  const longWords = (head.match(/=\?[^?]+\?[BbQq]\?[^?]*\?=/g) || []).filter((word) => word.length > 75);
  check(`${label}: header lines within 78 characters, encoded words within 75`,
    longLines.length === 0 && longWords.length === 0, [...longLines, ...longWords].join(' | '));
  for (const line of lines) check(`${label}: body has "${line}"`, body.includes(line), body);
}
