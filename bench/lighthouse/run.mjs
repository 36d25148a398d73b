#!/usr/bin/env node
// Lighthouse on the page Tandeo generates: for every template of the catalogue, a few sites that
// between them cover the sales-letter page and both kinds of choices page, the greeting audio on
// and off, and a headline split test on and off. Each site is written by the real program
// (`tandeo generate`), served by PHP's built-in server and measured as a phone and as a desktop.
//
//   node bench/lighthouse/run.mjs --program build-bench/tandeo [options]
//
// Options:
//   --program FILE        the tandeo program to generate the sites with (default build-bench/tandeo)
//   --templates ID,...    only these catalogue templates (default: all of them)
//   --sites NAME,...      only these sites of each template (sales, sales-audio-split,
//                         dropdown-audio, radio-split)
//   --form-factors LIST   mobile,desktop (default both)
//   --runs N              Lighthouse runs per page and form factor (default 3): performance is
//                         the median run's, the other scores and the layout shift the worst run's
//   --timeout SECONDS     the most one Lighthouse run may take (default 120)
//   --reports FOLDER      keep the projects, the sites and Lighthouse's HTML and JSON reports there
//                         (default: a temporary folder, removed at the end)
//   --php FILE            PHP's command-line program (default /usr/bin/php)
//   --chromium FILE       the browser (default $CHROME_PATH, else /usr/bin/chromium)
//
// Prints one line per page and form factor with the four category scores and the cumulative
// layout shift, followed by every audit below full marks (or that could not be evaluated) in
// accessibility, best practices and SEO, the largest performance opportunities when performance
// is below its goal, and the elements that moved when the layout shift is over its goal. Exits 1
// when a goal is missed or a page could not be measured, 2 on wrong usage.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

let Launcher, lighthouse, desktopConfig, puppeteer, screenEmulationMetrics;
try {
  ({ Launcher } = await import('chrome-launcher'));
  ({ default: lighthouse, desktopConfig } = await import('lighthouse'));
  ({ default: puppeteer } = await import('puppeteer-core'));
  ({ screenEmulationMetrics } = await import('lighthouse/core/config/constants.js'));
} catch (error) {
  console.error(`run.mjs: Lighthouse is not installed (${error.message.split('\n')[0]}); `
    + `run "npm ci" in ${here}, or scripts/bench-lighthouse, which does it`);
  process.exit(1);
}
const root = path.resolve(here, '..', '..');

const GOALS = {
  performance: 0.95,
  accessibility: 1,
  'best-practices': 1,
  seo: 1,
  cls: 0.02,
};
const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];
const SHORT = { performance: 'perf', accessibility: 'a11y', 'best-practices': 'bp', seo: 'seo' };

// ---------------------------------------------------------------------------------------------
// Command line

function usage(message) {
  if (message) console.error(`run.mjs: ${message}`);
  (message ? console.error : console.log)('usage: node bench/lighthouse/run.mjs [--program FILE] [--templates ID,...] '
    + '[--sites NAME,...] [--form-factors mobile,desktop] [--runs N] [--timeout SECONDS] [--reports FOLDER] '
    + '[--php FILE] [--chromium FILE]');
  process.exit(message ? 2 : 0);
}

function parseArguments(argv) {
  const options = {
    program: path.join(root, 'build-bench', 'tandeo'),
    templates: null,
    sites: null,
    formFactors: ['mobile', 'desktop'],
    runs: 3,
    timeout: 120,
    reports: null,
    php: '/usr/bin/php',
    chromium: process.env.CHROME_PATH || '/usr/bin/chromium',
  };
  const list = (text) => text.split(',').map((s) => s.trim()).filter(Boolean);
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i];
    if (name === '--help' || name === '-h') usage();
    if (!name.startsWith('--')) usage(`unexpected argument "${name}"`);
    const [key, inline] = name.slice(2).split(/=(.*)/s, 2);
    if (!['program', 'templates', 'sites', 'form-factors', 'runs', 'timeout', 'reports', 'php', 'chromium'].includes(key))
      usage(`unknown option --${key}`);
    const value = inline !== undefined ? inline : argv[++i];
    if (value === undefined) usage(`${name} needs a value`);
    switch (key) {
      case 'program': options.program = path.resolve(value); break;
      case 'templates': options.templates = list(value); break;
      case 'sites': options.sites = list(value); break;
      case 'form-factors':
        options.formFactors = list(value);
        if (!options.formFactors.length || options.formFactors.some((f) => f !== 'mobile' && f !== 'desktop'))
          usage('--form-factors takes mobile, desktop or both');
        break;
      case 'runs':
        options.runs = Number(value);
        if (!(Number.isInteger(options.runs) && options.runs >= 1 && options.runs <= 9)) usage('--runs takes 1 to 9');
        break;
      case 'timeout':
        options.timeout = Number(value);
        if (!(options.timeout > 0 && options.timeout <= 1800)) usage('--timeout takes 1 to 1800 seconds');
        break;
      case 'reports': options.reports = path.resolve(value); break;
      case 'php': options.php = value; break;
      case 'chromium': options.chromium = value; break;
      default: usage(`unknown option ${name}`);
    }
  }
  return options;
}

const options = parseArguments(process.argv.slice(2));
for (const [what, file] of [['the program', options.program], ['PHP', options.php], ['Chromium', options.chromium]]) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
  } catch {
    console.error(`run.mjs: ${what} is not at ${file}`
      + (what === 'the program' ? ' (build it with scripts/bench-lighthouse, or pass --program)' : ''));
    process.exit(1);
  }
}

// ---------------------------------------------------------------------------------------------
// Everything started here ends with the script, however it ends

const work = options.reports ?? fs.mkdtempSync(path.join(os.tmpdir(), 'tandeo-lighthouse-'));
const running = new Set(); // process groups to end

function endGroup(child) {
  if (!child || !running.has(child)) return;
  running.delete(child);
  try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
}

function endEverything() {
  for (const child of [...running]) endGroup(child);
  if (!options.reports) fs.rmSync(work, { recursive: true, force: true });
}

process.on('exit', endEverything);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    console.error(`\nrun.mjs: ended by ${signal}`);
    process.exit(1); // 'exit' ends the servers and the browser
  });
}

// A program in a process group of its own, under a shell that ends the whole group as soon as
// its standard input closes: so even when this script is killed outright, no PHP worker or
// browser process is left behind.
function startGroup(program, args, { env, stderr = 'ignore' } = {}) {
  const child = spawn('/bin/sh', ['-c', '"$0" "$@" </dev/null & cat >/dev/null; kill -9 0', program, ...args], {
    detached: true,
    stdio: ['pipe', 'ignore', stderr],
    env: env ?? process.env,
  });
  // The shell outlives everything in its group, so the group is there to end until endGroup().
  running.add(child);
  return child;
}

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

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// ---------------------------------------------------------------------------------------------
// The sites

function catalogue() {
  // The catalogue beside the program is the one it reads; the source tree's otherwise.
  const besides = path.join(path.dirname(options.program), 'tautils', 'templates.xml');
  const file = fs.existsSync(besides) ? besides : path.join(root, 'tautils', 'templates.xml');
  const text = fs.readFileSync(file, 'utf8');
  const rows = [];
  for (const match of text.matchAll(/<template\b([^>]*)>/g)) {
    const attribute = (name) => {
      const found = match[1].match(new RegExp(`\\b${name}\\s*=\\s*("([^"]*)"|'([^']*)')`));
      return found ? (found[2] ?? found[3]) : '';
    };
    rows.push({ row: rows.length, id: attribute('id') || attribute('name'), name: attribute('name') });
  }
  if (!rows.length) {
    console.error(`run.mjs: no template in ${file}`);
    process.exit(1);
  }
  return rows;
}

const CAFE = 'Café owners: señor Müller’s crème brûlée';

// Between them, the sites of one template cover each way the page can be made: the sales letter
// and both kinds of choices page, the greeting audio (whose greeting.mp3 the owner has not yet
// put up, as at first) on and off, and a split test on and off, its second headline longer or
// shorter than the first.
const SITES = [
  { name: 'sales', choices: null, audio: false, headline: CAFE, headlineB: '', privacy: false },
  { name: 'sales-audio-split', choices: null, audio: true, headline: CAFE,
    headlineB: 'Crème brûlée in ten minutes', privacy: true },
  { name: 'dropdown-audio', choices: 'dropdown', audio: true,
    headline: 'Grow a Garden Your Neighbours Envy\nIn One Hour a Week', headlineB: '', privacy: true },
  { name: 'radio-split', choices: 'radio', audio: false, headline: 'Fresh bread, every morning',
    headlineB: CAFE, privacy: false },
];

function xmlText(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function projectFile(site, templateRow, origin, domain) {
  const items = [];
  const edit = (name, value) =>
    items.push(`<editfield><name>${name}</name>${value ? `<value>${xmlText(value)}</value>` : '<value/>'}</editfield>`);
  const popup = (name, index) => items.push(`<popupmenu><name>${name}</name><value>${index}</value></popupmenu>`);
  const radio = (name, on) => items.push(`<radiobutton><name>${name}</name><value>${on}</value></radiobutton>`);

  edit('txtProductName', 'The Bakery Letter');
  edit('txtSalutation', 'Friend');
  edit('txtDomain', domain);
  edit('txtARAddress', 'bakery@lists.example.com');
  edit('txtThanksURL', `${origin}/thanks.html`);
  edit('txtSalesLetterURL', `${origin}/salescopy.html`);
  radio('RadioButton1', !site.choices);
  radio('RadioButton2', !!site.choices);
  edit('txtHeadline', site.headline);
  edit('txtHeadlineB', site.headlineB);
  popup('popAudio', site.audio ? 1 : 0); // "Audio - manual start"
  popup('popTemplate', templateRow);
  edit('txtBody', 'Every Friday I send one short e-mail with a recipe that works in a home oven, '
    + 'tested three times before it reaches you.\nNo special flour, no gadgets: just what a baker of '
    + '30 years does on a weekday morning. Café owners, market bakers and home cooks read it.');
  edit('txtTestimonial', '"The croissants came out right the first time. The tips are short and to the point."\n- Margaret, Leeds');
  edit('txtOptin', 'Join the list to get the free weekday bread guide.');
  edit('txtSubmit', 'Send me the guide');
  edit('txtPrivacyURL', site.privacy ? `${origin}/privacy.html` : '');
  items.push('<listbox><name>lstBullets</name><value>-1</value>'
    + ['The five-minute dough that bakes while you sleep',
      'Which flour to buy cheap and which never to skimp on',
      'A month-by-month baking calendar, free'].map((b) => `<listitem>${xmlText(b)}</listitem>`).join('')
    + '</listbox>');
  if (site.choices) {
    // Three of the five choices, as most owners use: the rest of the grid stays empty.
    const choices = [['Bread. Loaves, rolls and flatbreads.', 'bread'],
      ['Pastry. Croissants and tarts, step by step.', 'pastry'],
      ['Cakes. Birthday cakes and crème brûlée.', 'cakes']];
    choices.forEach(([display, slug], i) => {
      edit(`txtDisplay${i + 1}`, display);
      edit(`txtChoice${i + 1}`, `${origin}/${slug}.html`);
      edit(`txtChoiceAR${i + 1}`, `${slug}@lists.example.com`);
    });
    edit('txtChoiceWording', 'I am most interested in:');
    popup('popChoiceFormat', site.choices === 'radio' ? 1 : 0);
  }
  return `<?xml version='1.0' encoding='UTF-8' standalone='yes'?><prefs>${items.join('')}</prefs>`;
}

function generate(project, folder) {
  const run = spawnSync(options.program, ['generate', project, folder], {
    encoding: 'utf8',
    timeout: 60_000,
    killSignal: 'SIGKILL',
    env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' },
  });
  if (run.error || run.status !== 0)
    throw new Error(`tandeo generate failed (${run.error ? run.error.message : `exit status ${run.status}`}): `
      + `${(run.stderr || '').trim()}`);
}

// ---------------------------------------------------------------------------------------------
// Serving a site

// Static pages go out as an ordinary host sends them, text/html without a charset, so that the
// page's own declaration is what the browser reads (PHP's server alone claims UTF-8 for every
// .html file). Everything else, the sign-up script included, PHP's server handles as usual.
const router = path.join(work, 'router.php');
fs.mkdirSync(work, { recursive: true });
fs.writeFileSync(router, `<?php
$root = realpath($_SERVER['DOCUMENT_ROOT']);
$path = urldecode(parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH));
if (substr($path, -1) === '/') $path .= 'index.html';
$file = realpath($root . $path);
if ($file !== false && is_file($file) && substr($file, -5) === '.html' && strpos($file, $root . '/') === 0) {
    header('Content-Type: text/html');
    readfile($file);
    return true;
}
return false;
`);

async function serve(folder, port, log) {
  const php = startGroup(options.php, ['-d', 'display_errors=0', '-d', 'log_errors=1', '-d', `error_log=${log}`,
    '-d', 'default_charset=', '-S', `127.0.0.1:${port}`, '-t', folder, router], {
    env: { ...process.env, PHP_CLI_SERVER_WORKERS: '2' },
  });
  // Ready when it answers; at most ten seconds.
  const deadline = Date.now() + 10_000;
  while (Date.now() < deadline) {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/`, { signal: AbortSignal.timeout(1000) });
      if (response.ok) return php;
    } catch { /* not yet */ }
    await sleep(100);
  }
  endGroup(php);
  throw new Error(`PHP's server did not start serving ${folder} on port ${port}`);
}

// ---------------------------------------------------------------------------------------------
// The browser, a fresh profile for every run

async function startChromium(profile) {
  const flags = [...Launcher.defaultFlags(), '--headless=new', '--no-sandbox', '--disable-dev-shm-usage',
    '--remote-debugging-address=127.0.0.1', '--remote-debugging-port=0', `--user-data-dir=${profile}`, 'about:blank'];
  const chromium = startGroup(options.chromium, flags, { stderr: 'pipe' });
  let output = '';
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`Chromium did not start within 30 s: ${output.slice(-800)}`)), 30_000);
    chromium.stderr.setEncoding('utf8');
    chromium.stderr.on('data', (chunk) => {
      // Kept short: the browser goes on writing after it is ready, and is read to the end.
      output = (output + chunk).slice(-8000);
      const found = output.match(/DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//);
      if (found) {
        clearTimeout(timer);
        resolve(Number(found[1]));
      }
    });
    chromium.on('exit', () => {
      clearTimeout(timer);
      reject(new Error(`Chromium ended before it was ready: ${output.slice(-800)}`));
    });
  });
  return { chromium, port };
}

function withDeadline(promise, seconds, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${seconds} s`)), seconds * 1000);
  });
  promise.catch(() => { /* reported through the race, or dropped after the deadline */ });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// Lighthouse names the elements of a layout shift in an audit that this browser's traces do not
// always let it complete; so the page is loaded once more, on the same screen, and the browser's
// own layout-shift entries name the elements that moved.
async function layoutShifts(port, url, formFactor) {
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
  try {
    const page = await browser.newPage();
    const screen = screenEmulationMetrics[formFactor];
    await page.setViewport({ width: screen.width, height: screen.height, deviceScaleFactor: screen.deviceScaleFactor,
      isMobile: screen.mobile, hasTouch: screen.mobile });
    await page.evaluateOnNewDocument(() => {
      window.tdoBenchShifts = [];
      new PerformanceObserver((list) => window.tdoBenchShifts.push(...list.getEntries()))
        .observe({ type: 'layout-shift', buffered: true });
    });
    await page.goto(url, { waitUntil: 'load', timeout: 30_000 });
    await sleep(3000); // a split test's headline shows within two seconds
    return await page.evaluate(() => {
      const describe = (node) => {
        if (!node) return '(an element no longer in the page)';
        const element = node.nodeType === 1 ? node : node.parentElement;
        if (!element) return '(text)';
        const name = element.tagName.toLowerCase() + (element.id ? `#${element.id}` : '')
          + [...element.classList].map((c) => `.${c}`).join('');
        const text = (element.innerText ?? element.textContent ?? '').replace(/\s+/g, ' ').trim().slice(0, 40);
        return text ? `${name} "${text}"` : name;
      };
      const rect = (r) => `${Math.round(r.x)},${Math.round(r.y)} ${Math.round(r.width)}x${Math.round(r.height)}`;
      // Shifts the browser takes for the result of an input are listed too: in a headless
      // browser that judgement varies from load to load, and so does whether a shift counts.
      return window.tdoBenchShifts.map((e) => ({
        time: Math.round(e.startTime),
        value: e.value,
        afterInput: e.hadRecentInput,
        sources: e.sources.map((s) => `${describe(s.node)} ${rect(s.previousRect)} -> ${rect(s.currentRect)}`),
      }));
    });
  } finally {
    await browser.disconnect();
  }
}

async function measureOnce(url, formFactor, reportBase) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  let chromium;
  try {
    const started = await startChromium(profile);
    chromium = started.chromium;
    const flags = {
      port: started.port,
      hostname: '127.0.0.1',
      logLevel: 'error',
      output: ['html', 'json'],
      onlyCategories: CATEGORIES,
    };
    const result = await withDeadline(lighthouse(url, flags, formFactor === 'desktop' ? desktopConfig : undefined),
      options.timeout, 'Lighthouse');
    if (!result || !result.lhr) throw new Error('Lighthouse returned no result');
    if (reportBase) {
      fs.writeFileSync(`${reportBase}.html`, result.report[0]);
      fs.writeFileSync(`${reportBase}.json`, result.report[1]);
    }
    let shifts = null;
    const cls = result.lhr.audits['cumulative-layout-shift']?.numericValue;
    if (typeof cls === 'number' && cls > GOALS.cls) {
      try {
        shifts = await withDeadline(layoutShifts(started.port, url, formFactor), 60, 'Looking for the layout shifts');
      } catch (error) {
        shifts = [{ time: 0, value: 0, afterInput: false, sources: [`could not be looked for: ${clip(error.message, 200)}`] }];
      }
    }
    const load = os.loadavg()[0];
    busiest = Math.max(busiest, load);
    return { lhr: result.lhr, shifts, load };
  } finally {
    endGroup(chromium);
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 3 });
  }
}

// ---------------------------------------------------------------------------------------------
// Reading the reports

function clip(text, length = 160) {
  const flat = String(text ?? '').replace(/\s+/g, ' ').trim();
  return flat.length > length ? `${flat.slice(0, length - 1)}…` : flat;
}

// A few of the elements or resources an audit names, so that a failure can be found in the page.
function examples(audit) {
  const items = audit.details?.items;
  if (!Array.isArray(items)) return [];
  const out = [];
  for (const item of items) {
    if (out.length === 3) break;
    const node = item.node ?? (item.subItems?.items?.[0]?.relatedNode);
    const where = item.sourceLocation?.url ?? item.source?.url;
    if (node && (node.snippet || node.selector)) out.push(`${node.selector ?? ''} ${node.snippet ?? ''}`);
    else if (item.description) out.push(`${item.description}${where ? ` (${where})` : ''}`);
    else if (item.url) out.push(String(item.url));
    else if (where) out.push(where);
  }
  return out.map((e) => clip(e, 200));
}

let busiest = 0; // the highest load average seen after a run
const unevaluated = new Map(); // performance audits this browser's traces did not allow

// The runs of one page on one form factor, taken together: performance is the median run's (it
// varies with the machine's load), the other scores and the layout shift the worst run's, and an
// audit short of full marks in any run is listed.
function summarise(runs) {
  const scoreOf = (run, id) => run.lhr.categories[id]?.score ?? null;
  const byPerformance = [...runs].sort((a, b) => (scoreOf(a, 'performance') ?? -1) - (scoreOf(b, 'performance') ?? -1));
  const median = byPerformance[Math.floor((runs.length - 1) / 2)];

  const scores = { performance: scoreOf(median, 'performance') };
  for (const id of ['accessibility', 'best-practices', 'seo']) {
    const all = runs.map((run) => scoreOf(run, id));
    scores[id] = all.includes(null) ? null : Math.min(...all);
  }
  const clsOf = (run) => {
    const value = run.lhr.audits['cumulative-layout-shift']?.numericValue;
    return typeof value === 'number' ? value : null;
  };
  const clsAll = runs.map(clsOf);
  const cls = clsAll.includes(null) ? null : Math.max(...clsAll);

  const misses = [];
  for (const id of CATEGORIES)
    if (scores[id] === null || scores[id] < GOALS[id])
      misses.push(`${SHORT[id]} ${scores[id] === null ? 'none' : Math.round(scores[id] * 100)} < ${Math.round(GOALS[id] * 100)}`);
  if (cls === null || cls > GOALS.cls) misses.push(`CLS ${cls === null ? 'none' : cls.toFixed(3)} > ${GOALS.cls}`);

  // Every audit below full marks in the three categories that must be perfect, whether or not it
  // weighs in the score (those that do not are marked), and every one that could not be
  // evaluated: its category's score then says nothing about it.
  const failing = new Map();
  for (const run of runs) {
    for (const category of ['accessibility', 'best-practices', 'seo']) {
      for (const ref of run.lhr.categories[category]?.auditRefs ?? []) {
        const audit = run.lhr.audits[ref.id];
        if (!audit) continue;
        const errored = audit.scoreDisplayMode === 'error';
        if (!errored && (audit.score === null || audit.score >= 1)) continue;
        const key = `${category}/${audit.id}`;
        const known = failing.get(key);
        if (known) {
          known.runs++;
          if (!errored && (known.score === null || audit.score < known.score)) known.score = audit.score;
          continue;
        }
        failing.set(key, { category, id: audit.id, title: audit.title, score: errored ? null : audit.score,
          weight: ref.weight, display: errored ? `could not be evaluated: ${audit.errorMessage}` : audit.displayValue,
          examples: examples(audit), runs: 1 });
      }
    }
  }
  const errored = [...failing.values()].filter((f) => f.score === null);
  if (errored.length) misses.push(`${errored.length} audit(s) not evaluated`);

  for (const run of runs) {
    for (const ref of run.lhr.categories.performance?.auditRefs ?? []) {
      const audit = run.lhr.audits[ref.id];
      if (audit?.scoreDisplayMode === 'error' && !unevaluated.has(audit.id))
        unevaluated.set(audit.id, clip(audit.errorMessage, 140));
    }
  }

  // Below the performance goal: every run's score, how fast the machine was, and in the median
  // run the metrics that lost points and the largest opportunities.
  const performance = [];
  if (scores.performance !== null && scores.performance < GOALS.performance) {
    performance.push({ id: 'runs', title: runs.map((r) => Math.round((scoreOf(r, 'performance') ?? 0) * 100)).join(' '),
      display: `(the machine's benchmark index ${runs.map((r) => Math.round(r.lhr.environment?.benchmarkIndex ?? 0)).join(' ')}, `
        + `load ${runs.map((r) => r.load.toFixed(1)).join(' ')})` });
    for (const ref of median.lhr.categories.performance.auditRefs) {
      const audit = median.lhr.audits[ref.id];
      if (ref.weight > 0 && audit && audit.score !== null && audit.score < 0.9)
        performance.push({ id: audit.id, title: `"${audit.title}"`, display: `${audit.displayValue ?? ''} (score ${Math.round(audit.score * 100)})` });
    }
    const opportunities = Object.values(median.lhr.audits)
      .filter((a) => a.details?.type === 'opportunity' && (a.details.overallSavingsMs ?? 0) > 0)
      .sort((a, b) => b.details.overallSavingsMs - a.details.overallSavingsMs)
      .slice(0, 5);
    for (const audit of opportunities)
      performance.push({ id: audit.id, title: `"${audit.title}"`, display: `saves about ${Math.round(audit.details.overallSavingsMs)} ms`,
        examples: examples(audit) });
  }

  // The elements that moved, from the run whose layout shifted most.
  const worst = runs.find((run) => run.shifts && clsOf(run) === cls) ?? runs.find((run) => run.shifts);
  const shifts = worst ? worst.shifts : null;

  const warnings = new Set();
  for (const run of runs) {
    if (run.lhr.runtimeError) warnings.add(`runtime error ${run.lhr.runtimeError.code}: ${clip(run.lhr.runtimeError.message, 240)}`);
    for (const w of run.lhr.runWarnings ?? []) warnings.add(clip(w, 240));
  }
  return { scores, cls, misses, failing: [...failing.values()], performance, shifts, warnings: [...warnings] };
}

function scoreText(value) {
  return value === null ? '  -' : String(Math.round(value * 100)).padStart(3);
}

// ---------------------------------------------------------------------------------------------
// The run

const templates = catalogue().filter((t) => !options.templates || options.templates.includes(t.id));
if (!templates.length) usage(`no template called ${options.templates.join(', ')} in the catalogue`);
const sites = SITES.filter((s) => !options.sites || options.sites.includes(s.name));
if (!sites.length) usage(`no site called ${options.sites.join(', ')}; the sites are ${SITES.map((s) => s.name).join(', ')}`);

console.log(`Lighthouse ${JSON.parse(fs.readFileSync(path.join(here, 'node_modules', 'lighthouse', 'package.json'), 'utf8')).version}`
  + ` on ${options.program}, ${options.runs} run(s) each; goals: perf >= ${GOALS.performance * 100},`
  + ` a11y ${GOALS.accessibility * 100}, bp ${GOALS['best-practices'] * 100}, seo ${GOALS.seo * 100}, CLS <= ${GOALS.cls}`);
if (options.reports) console.log(`projects, sites and reports in ${options.reports}`);

const summary = [];
let failed = false;
for (const template of templates) {
  for (const site of sites) {
    const label = `${template.id}/${site.name}`;
    const siteDir = path.join(work, 'sites', template.id, site.name);
    const project = path.join(work, 'projects', `${template.id}-${site.name}.tdo`);
    const reports = path.join(work, 'reports');
    fs.rmSync(siteDir, { recursive: true, force: true });
    fs.mkdirSync(path.dirname(siteDir), { recursive: true });
    fs.mkdirSync(path.dirname(project), { recursive: true });
    fs.mkdirSync(reports, { recursive: true });

    let php;
    try {
      const port = await freePort();
      const origin = `http://127.0.0.1:${port}`;
      fs.writeFileSync(project, projectFile(site, template.row, origin, `127.0.0.1:${port}`));
      generate(project, siteDir);
      php = await serve(siteDir, port, path.join(work, `php-${template.id}-${site.name}.log`));
      for (const formFactor of options.formFactors) {
        const line = `${label.padEnd(30)} ${formFactor.padEnd(7)}`;
        let outcome;
        try {
          const runs = [];
          for (let n = 1; n <= options.runs; n++) {
            const base = options.reports
              ? path.join(reports, `${template.id}-${site.name}-${formFactor}${options.runs > 1 ? `-${n}` : ''}`) : null;
            runs.push(await measureOnce(`${origin}/`, formFactor, base));
          }
          outcome = summarise(runs);
        } catch (error) {
          failed = true;
          console.log(`${line} NOT MEASURED: ${clip(error.message, 400)}`);
          summary.push({ label, formFactor, error: clip(error.message, 120) });
          continue;
        }
        const { scores, cls, misses, failing, performance, shifts, warnings } = outcome;
        if (misses.length) failed = true;
        const ids = [...new Set(failing.map((f) => f.id))];
        console.log(`${line} perf ${scoreText(scores.performance)}  a11y ${scoreText(scores.accessibility)}`
          + `  bp ${scoreText(scores['best-practices'])}  seo ${scoreText(scores.seo)}`
          + `  CLS ${cls === null ? '-' : cls.toFixed(3)}  ${misses.length ? 'MISSED' : 'ok'}`
          + (ids.length ? `  below 1: ${ids.join(', ')}` : ''));
        for (const f of failing) {
          console.log(`    ${f.category}: ${f.id} "${f.title}"${f.score === null ? '' : ` score ${Math.round(f.score * 100)}`}`
            + `${f.weight ? '' : ' (weighs nothing)'}${f.runs < options.runs ? ` (in ${f.runs} of ${options.runs} runs)` : ''}`
            + `${f.display ? ` - ${clip(f.display, 120)}` : ''}`);
          for (const e of f.examples) console.log(`        ${e}`);
        }
        for (const p of performance) {
          console.log(`    performance: ${p.id} ${p.title} ${p.display}`);
          for (const e of p.examples ?? []) console.log(`        ${e}`);
        }
        if (shifts && !shifts.length) console.log('    layout shifts: none seen on a second load of the page');
        for (const shift of shifts ?? []) {
          console.log(`    layout shift at ${shift.time} ms, ${shift.value.toFixed(3)}${shift.afterInput ? ' (taken for the result of an input)' : ''}:`);
          for (const source of shift.sources) console.log(`        ${clip(source, 200)}`);
        }
        for (const w of warnings) console.log(`    warning: ${w}`);
        summary.push({ label, formFactor, scores, cls, ids, missed: misses.length > 0 });
      }
    } catch (error) {
      failed = true;
      console.log(`${label.padEnd(30)} NOT MEASURED: ${clip(error.message, 400)}`);
      summary.push({ label, formFactor: '-', error: clip(error.message, 120) });
    } finally {
      endGroup(php);
    }
  }
}

console.log('\nsummary (perf a11y bp seo)');
for (const s of summary) {
  if (s.error) {
    console.log(`  ${s.label.padEnd(30)} ${s.formFactor.padEnd(7)} not measured: ${s.error}`);
    continue;
  }
  console.log(`  ${s.label.padEnd(30)} ${s.formFactor.padEnd(7)} ${scoreText(s.scores.performance)}`
    + ` ${scoreText(s.scores.accessibility)} ${scoreText(s.scores['best-practices'])} ${scoreText(s.scores.seo)}`
    + `  CLS ${s.cls === null ? '-' : s.cls.toFixed(3)}  ${s.missed ? 'MISSED' : 'ok'}${s.ids.length ? `  ${s.ids.join(', ')}` : ''}`);
}
if (unevaluated.size) {
  console.log('\nperformance diagnostics Lighthouse could not evaluate with this browser (the scores do not depend on them):');
  for (const [id, message] of unevaluated) console.log(`  ${id}: ${message}`);
}
// Lighthouse simulates a slow phone from what it measures on this machine: other work on it
// (a build, a test run) lengthens the page's tasks and lowers the mobile performance score.
const cores = os.availableParallelism?.() ?? os.cpus().length;
if (busiest > cores)
  console.log(`\nthe machine was busy during the runs (load average up to ${busiest.toFixed(1)} on ${cores} cores): `
    + 'performance scores, the phone\'s above all, are lower than on a quiet machine');
const missed = summary.filter((s) => s.error || s.missed).length;
console.log(missed ? `\n${missed} of ${summary.length} measurements miss a goal` : `\nall ${summary.length} measurements meet the goals`);
process.exit(failed ? 1 : 0);
