// The results of one run: every check printed as it is made and tallied, sections as headings,
// and cases that fail alone. A case is one thing the test tries (a sign-up, a page's behaviour,
// a flood); an exception in it fails that case and the run goes on with the next one.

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

// ---- cases --------------------------------------------------------------------------------

const current = new AsyncLocalStorage();
const running = new Set();

// The names of the cases running now (the watchdog names them when time runs out).
export function runningCases() {
  return [...running];
}

// The case this code runs for, or undefined outside every case.
function currentCase() {
  return current.getStore();
}

// A request that got no answer fails the running case under the case's own name.
export function requestFailed(what, error) {
  const kase = currentCase();
  check(`${kase ? `${kase.name}: ` : ''}${what} is answered`, false, error?.message || String(error));
}

// Runs one case: an exception fails it under its name, and the run goes on.
export async function runCase(name, body) {
  running.add(name);
  try {
    await current.run({ name }, body);
  } catch (error) {
    check(`${name}: runs to its end`, false, error?.stack || String(error));
  } finally {
    running.delete(name);
  }
}
