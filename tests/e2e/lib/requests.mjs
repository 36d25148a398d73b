// Requests to the site at HTTP level, as a client of the sign-up script sends them, and the
// form tokens the script signs. No request here throws: one that gets no answer within a minute
// fails the running case under its name and comes back with status 0 and no text, so the case's
// own checks fail too and the part goes on. Every answer from a PHP address is recorded for the
// running case, which checks that none holds a PHP message.

import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { recordAnswer, requestFailed } from './results.mjs';

// How long a request may wait for its answer: long enough for a busy machine.
export const answerTime = 60_000;

// The value that ties a form's token to its browser: every post here comes from a client that
// holds this one in its cookie, unless a case sends its own Cookie header.
export const bind = 'b1'.repeat(16);
export const bindCookie = `tdo_bind=${bind}`;

const isScript = (url) => /\.php$/.test(new URL(url).pathname);
const shortName = (url) => { const u = new URL(url); return `${u.pathname}${u.search}`; };

function noAnswer(what, error) {
  requestFailed(what, error);
  return { status: 0, headers: new Headers(), text: '', error };
}

function answered(what, url, answer) {
  if (isScript(url)) recordAnswer(what, answer.text);
  return answer;
}

// A post as a client of the site sends it; localAddress gives it another network address
// (every 127.x.y.z address reaches the server).
export async function post(url, fields, headers = {}, localAddress = undefined) {
  const what = `POST ${shortName(url)}${localAddress ? ` from ${localAddress}` : ''}`;
  const body = new URLSearchParams();
  for (const [key, value] of fields) body.append(key, value);
  const sent = { Cookie: bindCookie, ...headers };
  if (sent.Cookie === '') delete sent.Cookie;
  try {
    if (localAddress === undefined) {
      const response = await fetch(url, { method: 'POST', body, headers: sent, redirect: 'manual',
        signal: AbortSignal.timeout(answerTime) });
      return answered(what, url, { status: response.status, headers: response.headers, text: await response.text() });
    }
    return answered(what, url, await new Promise((resolve, reject) => {
      const text = body.toString();
      const request = http.request(url, { method: 'POST', localAddress, timeout: answerTime,
        headers: { ...sent, 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(text) } },
      (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('error', reject);
        response.on('end', () => resolve({ status: response.statusCode, headers: new Headers(response.headers),
          text: Buffer.concat(chunks).toString('utf8') }));
      });
      request.on('timeout', () => request.destroy(new Error(`no answer in ${answerTime / 1000} s`)));
      request.on('error', reject);
      request.end(text);
    }));
  } catch (error) {
    return noAnswer(what, error);
  }
}

// A GET as a client sends it (redirects followed unless `redirect: 'manual'`).
export async function get(url, { headers = {}, redirect = 'follow' } = {}) {
  const what = `GET ${shortName(url)}`;
  try {
    const response = await fetch(url, { headers, redirect, signal: AbortSignal.timeout(answerTime) });
    return answered(what, url, { status: response.status, headers: response.headers, text: await response.text() });
  } catch (error) {
    return noAnswer(what, error);
  }
}

// Runs task(0) .. task(count - 1) with at most `limit` of them at once; their results in order.
// A flood of requests goes through this, so that none waits behind more than a few others.
export async function inPool(count, limit, task) {
  const results = new Array(count);
  let next = 0;
  const worker = async () => {
    while (next < count) {
      const n = next++;
      results[n] = await task(n);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, count) }, worker));
  return results;
}

// The number of requests a flood keeps in flight: PHP's server has four workers.
export const floodWidth = 16;

export function siteSecret(site) {
  const text = fs.readFileSync(path.join(site.dir, 'lgsignup.php'), 'latin1');
  // Each setting stands on its line in Base64.
  const encoded = /^SECRET\|(\S*)\s*$/m.exec(text)?.[1] ?? '';
  return Buffer.from(encoded, 'base64').toString('latin1');
}

// A form token as the script signs it for the browser that holds `bind`, made with the secret
// generation wrote into it.
export function signedToken(site, time) {
  const mac = crypto.createHmac('sha256', siteSecret(site)).update(`form|${time}|${bind}`).digest('hex').slice(0, 32);
  return `${time}.${mac}`;
}

// The token of the confirmation page, which no cookie holds.
export function confirmToken(site, time) {
  const mac = crypto.createHmac('sha256', siteSecret(site)).update(`confirm|${time}`).digest('hex').slice(0, 32);
  return `${time}.${mac}`;
}

// The time now in whole seconds, as the script reads it.
export const nowSeconds = () => Math.floor(Date.now() / 1000);

// A token as the page asks the script for it, in this test's browser (its cookie sent along).
export async function pageToken(url) {
  return (await get(`${url}?token=1`, { headers: { Cookie: bindCookie } })).text;
}

// A token issued by the script, old enough to be used.
export async function agedToken(site) {
  const token = await pageToken(`${site.base}/lgsignup.php`);
  await new Promise((r) => setTimeout(r, 2100));
  return token;
}
