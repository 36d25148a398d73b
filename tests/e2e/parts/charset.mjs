// The page as the web reads it: the owner's words read exactly so whatever charset the server
// names, and the Nu HTML checker finds no error in any page the program writes (every template
// in sales-letter mode and with either list of choices, generated here for it).

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import { newPage } from '../lib/browser.mjs';
import { check, runCase, section } from '../lib/results.mjs';
import { generate } from '../lib/site.mjs';

const require = createRequire(import.meta.url);

const ownersHeadline = 'Caf\u00e9 owners: se\u00f1or M\u00fcller\u2019s cr\u00e8me br\u00fbl\u00e9e';

// The owner's words read exactly so whatever charset the server names, or none: as PHP's
// server sends the page, and as a host that names UTF-8 or Latin-1 for every page does.
async function wordsUnderAnyCharset(site) {
  const bytes = fs.readFileSync(path.join(site.dir, 'index.html'));
  for (const type of ['as served', 'text/html', 'text/html; charset=UTF-8', 'text/html; charset=ISO-8859-1']) {
    const { context, page } = await newPage();
    try {
      if (type !== 'as served') {
        await page.route(`${site.base}/index.html`, (route) => route.fulfill({ status: 200, headers: { 'content-type': type }, body: bytes }));
      }
      await page.goto(`${site.base}/index.html`);
      const seen = await page.evaluate(() => ({
        headline: document.querySelector('h1').innerText.trim(),
        body: document.querySelector('.body')?.innerText ?? '',
        salutation: document.querySelector('.salutation')?.innerText ?? '',
        preview: document.querySelector('meta[property="og:title"]')?.content ?? '',
      }));
      check(`the owner's words read exactly so (${type})`, seen.headline === ownersHeadline && seen.preview === ownersHeadline
        && seen.body.includes('Caf\u00e9 owners') && seen.body.includes('\u2713')
        && seen.salutation.includes('Se\u00f1or M\u00fcller'), JSON.stringify(seen));
    } finally {
      await context.close();
    }
  }
}

// The Nu HTML checker on the pages the program wrote: every template's markup is the
// program's own, so no error is allowed anywhere in them.
function htmlChecker(sites) {
  const jar = path.join(path.dirname(require.resolve('vnu-jar')), 'build', 'dist', 'vnu.jar');
  const pages = sites.filter((site) => site.ok).map((site) => ({ site, file: path.join(site.dir, 'index.html') }));
  const run = spawnSync('java', ['-jar', jar, '--format', 'json', '--errors-only', ...pages.map((p) => p.file)],
    { encoding: 'utf8', timeout: 240_000 });
  let messages = null;
  try {
    messages = JSON.parse(run.stderr || run.stdout).messages;
  } catch (error) {
    check('the HTML checker ran', false, `${run.error || ''} ${run.stderr || ''}`.slice(0, 2000));
    return;
  }
  for (const { site, file } of pages) {
    const errors = messages.filter((m) => decodeURIComponent(m.url || '').endsWith(file));
    check(`${site.name}: the HTML checker finds no error in the page (${site.templateId})`, errors.length === 0,
      errors.map((e) => `line ${e.lastLine}: ${e.message} [${(e.extract || '').trim()}]`).join('\n'));
  }
}

export async function run(scene) {
  const { templates } = scene;
  section("the owner's words under any charset");
  const charset = generate('charset', 'sales', templates[0], 0, 'Se\u00f1or M\u00fcller', '', '', '', '', ownersHeadline);
  if (charset.ok) await runCase("the owner's words under any charset", () => wordsUnderAnyCharset(charset));

  section('the HTML checker');
  // The sites the other parts visit, written the same way: every template in sales-letter mode
  // (each with another audio setting in turn) and in both kinds of choices, the salutations of
  // the choice pages holding characters that need care in markup.
  const sites = [
    ...templates.map((id, i) => generate(`sales-${id}`, 'sales', id, [2, 1, 0][i % 3])),
    generate('choices-list', 'choices', templates[0], 0, 'Chère "Gardener" & O\'Neil'),
    generate('choices-radio', 'radio', templates[1 % templates.length], 0, 'Reader </script><b>x</b>'),
  ];
  for (const [i, id] of templates.entries()) {
    for (const mode of ['choices', 'radio']) {
      if ((mode === 'choices' && i === 0) || (mode === 'radio' && i === 1 % templates.length)) continue;
      sites.push(generate(`${mode}-${id}`, mode, id, 0));
    }
  }
  await runCase('the HTML checker on every page', () => htmlChecker([...sites, charset]));
}
