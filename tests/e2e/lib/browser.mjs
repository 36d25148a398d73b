// Headless Chromium, launched when a part first needs it: browser contexts and pages that
// record the sign-up script's answers for the running case, and axe-core's findings.

import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import { currentCase, recordAnswer } from './results.mjs';
import { onFinish, scene } from './scene.mjs';

const require = createRequire(import.meta.url);

let chromium;
let axeSource;
try {
  ({ chromium } = await import('playwright-core'));
  axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
} catch (error) {
  console.error('playwright-core or axe-core is missing: run scripts/setup (it runs npm ci in tests/e2e).');
  process.exit(1);
}

// How long the browser waits for a page, an element or an event before it gives up.
export const patience = 60_000;

let launched;
async function browser() {
  if (!launched) {
    launched = chromium.launch({
      executablePath: scene.chromiumBinary,
      headless: true,
      timeout: patience,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--autoplay-policy=document-user-activation-required'],
    });
    onFinish(async () => (await launched).close());
  }
  return launched;
}

// A browser context (a visitor's browser of its own) whose answers from the sign-up script are
// recorded for the case that opened it.
export async function newContext(options = {}) {
  const kase = currentCase();
  const context = await (await browser()).newContext(options);
  context.setDefaultTimeout(patience);
  context.setDefaultNavigationTimeout(patience);
  context.on('response', (response) => {
    const url = new URL(response.url());
    if (!/\.php$/.test(url.pathname) || (response.status() >= 300 && response.status() < 400)) return;
    recordAnswer(`the browser's ${response.request().method()} ${url.pathname}${url.search}`, response.text(), kase);
  });
  return context;
}

// A page in a context of its own, 1280 by 900 unless told otherwise; `problems` collects its
// script errors and dialogs.
export async function newPage(options = {}) {
  const context = await newContext({ viewport: { width: 1280, height: 900 }, ...options });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`script error: ${error.message}`));
  page.on('dialog', async (dialog) => {
    problems.push(`dialog: ${dialog.message()}`);
    await dialog.dismiss();
  });
  return { context, page, problems };
}

// axe-core's critical and serious findings on the page, each with where it found them.
export async function graveFindings(page) {
  await page.evaluate(axeSource);
  const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return results.violations.filter((v) => v.impact === 'critical' || v.impact === 'serious')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`);
}

// axe-core's critical and serious findings on a page open in a browser that runs no scripts.
// There axe-core cannot run (its timers never fire), so it reads the same document in a page
// that runs it: the elements that browser built from each <noscript> in its place, the page's
// own scripts taken out, served at the page's address.
export async function axeWithoutScripts(page) {
  const html = await page.evaluate(() => {
    for (const script of [...document.querySelectorAll('script')]) script.remove();
    for (const block of [...document.querySelectorAll('noscript')]) block.replaceWith(...block.childNodes);
    return (document.doctype ? new XMLSerializer().serializeToString(document.doctype) : '')
      + document.documentElement.outerHTML;
  });
  const { context, page: reader } = await newPage();
  try {
    await reader.route(page.url(), (route) => route.fulfill({ body: html, contentType: 'text/html; charset=utf-8' }));
    await reader.goto(page.url());
    return await graveFindings(reader);
  } finally {
    await context.close();
  }
}

// The file a screenshot of this run goes to.
export const screenshotFile = (name) => path.join(scene.outputDir, name);
