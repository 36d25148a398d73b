// The results of one run: every check printed as it is made and tallied, sections as headings,
// and cases that fail alone. A case is one thing the test tries (a sign-up, a page's behaviour,
// a flood); an exception in it fails that case and the run goes on with the next one. While a
// case runs, the sign-up script's answers are recorded for it, and when it ends one check says
// whether any of them held a PHP message.

import { AsyncLocalStorage } from 'node:async_hooks';

export const tally = { passed: 0, failed: 0 };

// Once the run is being taken down, what its cases still do (failing, as the browser and the
// server go) is no longer told.
let closed = false;
export function closeTally() {
  closed = true;
}

export function check(name, ok, detail = '') {
  if (closed) return ok;
  if (ok) {
    tally.passed++;
    console.log(`  ok   ${name}`);
  } else {
    tally.failed++;
    console.log(`  FAIL ${name}${detail ? `: ${detail}` : ''}`);
  }
  return ok;
}

export function section(title) {
  console.log(`\n# ${title}`);
}

// ---- PHP's own messages in an answer -------------------------------------------------------

// What PHP prints when display_errors is on: "Warning: ..." and its kin at the start of a line,
// or after the <br /> and inside the <b> of its HTML form.
const phpMessage = /(?:^|<br\s*\/?>\s*|<b>\s*)(Warning|Notice|Deprecated|Fatal error|Parse error)(?:\s*<\/b>)?\s*:[^\n]*/gm;

// The PHP messages an answer holds, each as the line that carries it, markup taken out.
export function phpMessages(text) {
  return [...String(text ?? '').matchAll(phpMessage)]
    .map((m) => m[0].replace(/<[^>]*>/g, '').replace(/\s+/g, ' ').trim());
}

// A check that one answer holds no PHP message.
export function noPhpMessages(label, text) {
  const found = phpMessages(text);
  return check(`${label}: no PHP message in the answer`, found.length === 0, found.join(' | '));
}

// ---- cases --------------------------------------------------------------------------------

const current = new AsyncLocalStorage();
const running = new Set();

// The names of the cases running now (the watchdog names them when time runs out).
export function runningCases() {
  return [...running];
}

// The case this code runs for, or undefined outside every case. Code that hears of answers
// later (a browser's events) takes the case when it starts listening.
export function currentCase() {
  return current.getStore();
}

// Records an answer of the sign-up script for a case, the running one unless named; `text` is
// the answer's body or a promise of it. Outside every case the answer is checked at once.
export function recordAnswer(what, text, kase = currentCase()) {
  if (!kase || kase.ended) {
    if (!kase) Promise.resolve(text).then((body) => noPhpMessages(what, body), () => {});
    return;
  }
  kase.answers++;
  kase.pending.push(Promise.resolve(text).then((body) => {
    const found = phpMessages(body);
    if (found.length > 0) kase.messages.push(`${what}: ${found.join(' | ')}`);
  }, () => { kase.answers--; }));
}

// A request that got no answer fails the running case under the case's own name.
export function requestFailed(what, error) {
  const kase = currentCase();
  check(`${kase ? `${kase.name}: ` : ''}${what} is answered`, false, error?.message || String(error));
}

// Runs one case: an exception fails it under its name, and the run goes on.
export async function runCase(name, body) {
  const kase = { name, answers: 0, pending: [], messages: [], ended: false };
  running.add(name);
  try {
    await current.run(kase, body);
  } catch (error) {
    check(`${name}: runs to its end`, false, error?.stack || String(error));
  } finally {
    running.delete(name);
    // Answers still on their way (a browser's, read after the page went on) count for it too.
    for (let seen = 0; seen < kase.pending.length;) {
      const waiting = kase.pending.slice(seen);
      seen = kase.pending.length;
      await Promise.allSettled(waiting);
    }
    kase.ended = true;
    if (kase.answers > 0) {
      const distinct = new Map();
      for (const message of kase.messages) distinct.set(message, (distinct.get(message) ?? 0) + 1);
      check(`${name}: no PHP message in the sign-up script's ${kase.answers} answer${kase.answers === 1 ? '' : 's'}`, kase.messages.length === 0,
        `${kase.messages.length} with messages: ${[...distinct].map(([message, times]) => `${times} x ${message}`).join(' || ')}`);
    }
  }
}
