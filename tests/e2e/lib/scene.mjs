// The scene a part of the end-to-end test plays in: the run's options, a temporary folder with
// the web root, a mail catcher that keeps every message mail() hands over, and PHP's built-in
// server over that web root. One run has one scene; startScene() sets it up and finish() takes
// it down, whatever state the part left it in.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { check, closeTally, phpMessages, runningCases, tally } from './results.mjs';

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  if (at > 0 && at + 1 < process.argv.length) return process.argv[at + 1];
  if (fallback !== undefined) return fallback;
  console.error(`missing --${name}`);
  process.exit(2);
}

export const scene = {};

// What finish() closes before PHP's server goes (the browser, once launched).
const closers = [];
export function onFinish(close) {
  closers.push(close);
}

let watchdog;
let stopPhp = () => {};
let started = Date.now();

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

async function waitForServer() {
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    try {
      await fetch(`${scene.origin}/`, { signal: AbortSignal.timeout(2000) });
      return true;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return false;
}

// Reads the options, makes the folder, starts PHP's server and the watchdog, and lists the
// catalogue's templates. `name` says which part runs, for the messages.
export async function startScene(name) {
  started = Date.now();
  Object.assign(scene, {
    part: name,
    helper: option('helper'),
    resources: option('resources'),
    outputDir: option('output'),
    phpBinary: option('php', '/usr/bin/php'),
    chromiumBinary: option('chromium', '/usr/bin/chromium'),
    // PHP shows its warnings in the page by default, as many shared hosts leave it; "off"
    // serves as a careful host does.
    displayErrors: option('display-errors', 'on') !== 'off',
    timeLimit: Number(option('time-limit', '390')),
  });

  watchdog = setTimeout(() => finish(`the part ${name} ends within ${scene.timeLimit} s`), scene.timeLimit * 1000);
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => finish(`the part ${name} is not ended by ${signal}`));
  }

  const root = fs.mkdtempSync(path.join(os.tmpdir(), `tandeo-e2e-${name}-`));
  Object.assign(scene, {
    root,
    webRoot: path.join(root, 'www'),
    mailDir: path.join(root, 'mail'),
    // While this file exists, the mailer refuses every message to an autoresponder, as a broken
    // one would (the owner's copies still arrive, so that the test can read them).
    mailFails: path.join(root, 'mail-fails'),
  });
  fs.mkdirSync(scene.webRoot);
  fs.mkdirSync(scene.mailDir);
  fs.mkdirSync(scene.outputDir, { recursive: true });

  // Static pages go out as an ordinary host sends them: text/html without a charset, so the
  // page's own declaration counts (PHP's server alone would claim UTF-8 for every .html file).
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
  fs.writeFileSync(catcher, `#!/bin/sh\n# Keeps every message that mail() hands over, one file each.\n` +
    `part="${root}/mail-part-$$"\ncat > "$part"\n` +
    `if [ -e "${scene.mailFails}" ] && ! grep -q '^To: owner@example.org' "$part"; then rm -f "$part"; exit 1; fi\n` +
    `mv "$part" "${scene.mailDir}/$(date +%s%N)-$$.eml"\n`, { mode: 0o755 });

  scene.port = await freePort();
  scene.origin = `http://127.0.0.1:${scene.port}`;
  // PHP's server forks its workers, which outlive a master that is told to end. So it runs in a
  // process group of its own, through a shell that ends the whole group when its standard input
  // closes: when this test ends, however it ends (even killed by CTest's timeout), the pipe
  // closes and no worker is left serving the temporary folder.
  const errors = scene.displayErrors
    ? ['-d', 'display_errors=1', '-d', 'error_reporting=E_ALL']
    : ['-d', 'display_errors=0'];
  const phpLog = fs.openSync(path.join(root, 'php-server.log'), 'w');
  const php = spawn('/bin/sh', ['-c', '"$0" "$@" </dev/null & cat >/dev/null; kill -9 0', scene.phpBinary,
    '-d', `sendmail_path=${catcher}`, ...errors, '-d', 'log_errors=1',
    '-d', 'mail.add_x_header=0', '-d', 'default_charset=', '-S', `127.0.0.1:${scene.port}`, '-t', scene.webRoot, router,
  ], { detached: true, stdio: ['pipe', phpLog, phpLog], env: { ...process.env, PHP_CLI_SERVER_WORKERS: '4' } });
  stopPhp = () => {
    try { process.kill(-php.pid, 'SIGKILL'); } catch { /* already gone */ }
  };
  process.on('exit', () => stopPhp());

  console.log(`# set-up of the part ${name}`);
  check(`PHP's server listens on ${scene.origin}`, await waitForServer());
  // A script that draws a warning: its answer shows the message exactly when display_errors is
  // on, in the form the checks of the answers look for.
  fs.writeFileSync(path.join(scene.webRoot, 'php-probe.php'), '<?php\necho "probe:" . $undefinedOnPurpose;\n');
  const probe = await fetch(`${scene.origin}/php-probe.php`, { signal: AbortSignal.timeout(60_000) })
    .then((response) => response.text(), (error) => `no answer: ${error.message}`);
  check(`PHP's server ${scene.displayErrors ? 'shows' : 'hides'} its messages in the answer (display_errors ${scene.displayErrors ? 'on' : 'off'})`,
    probe.includes('probe:') && phpMessages(probe).length === (scene.displayErrors ? 1 : 0), probe);
  const list = spawnSync(scene.helper, ['--list', scene.resources], { encoding: 'utf8', timeout: 60_000 });
  scene.templates = (list.stdout || '').split('\n').filter(Boolean);
  check('the catalogue lists at least three templates', list.status === 0 && scene.templates.length >= 3,
    `${list.stderr || ''}${list.error || ''}`);
  return scene;
}

// Takes the scene down and ends the process; `failure` names what went wrong when the run is
// cut short (the watchdog, a signal), which fails it.
let finishing = false;
export async function finish(failure = '') {
  if (finishing) return;
  finishing = true;
  clearTimeout(watchdog);
  if (failure) check(failure, false, `still running: ${runningCases().join('; ') || 'no case'}`);
  closeTally();
  for (const close of closers) {
    // A browser that hangs on closing is left to the end of the process.
    try {
      await Promise.race([close(), new Promise((r) => setTimeout(r, 15_000).unref())]);
    } catch { /* already gone */ }
  }
  stopPhp();
  if (scene.root) {
    if (tally.failed === 0) fs.rmSync(scene.root, { recursive: true, force: true });
    else console.log(`\nthe sites, the captured mail and the server log are kept in ${scene.root}`);
  }
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`\n${scene.part ?? 'the run'}: ${tally.passed} passed, ${tally.failed} failed in ${seconds} s`);
  process.exit(tally.failed === 0 ? 0 : 1);
}
