// The choice pages, as a drop-down list and as radio buttons, of every template: a sign-up that
// picks a choice lands on its page and reaches its list; the salutations hold characters that
// need care in scripts, style sheets and markup; and the page works, and is accessible, in a
// browser that runs no scripts.

import { axeWithoutScripts, newPage, screenshotFile } from '../lib/browser.mjs';
import { mails, parseMail } from '../lib/mail.mjs';
import { check, runCase, section } from '../lib/results.mjs';
import { generate, staticChecks } from '../lib/site.mjs';
import { screenshots, subscribe } from '../lib/visitor.mjs';

// The choice page in a browser that runs no scripts: one list of choices shows, each control
// named; axe-core finds nothing critical or serious; and, where a choice is given, a visitor
// who picks it by its name is sent to its page after confirming.
async function choicesWithoutScripts(site, choice) {
  const { context, page } = await newPage({ javaScriptEnabled: false });
  try {
    await page.goto(`${site.base}/index.html`);
    const kind = site.mode === 'radio' ? 'radio buttons' : 'drop-down list';
    const shown = await page.locator('[name=choice]').evaluateAll((controls) =>
      controls.filter((c) => c.getClientRects().length > 0).map((c) => `${c.type}${c.checked ? ' checked' : ''}`));
    check(`${site.name}: without scripts one list of choices shows (${kind}), the first one chosen`, site.mode === 'radio'
      ? shown.join() === ['radio checked', 'radio', 'radio', 'radio', 'radio'].join() : shown.join() === 'select-one', shown.join());
    const named = site.mode === 'radio'
      ? page.getByRole('radio', { name: /^Lawns\. A green lawn/ })
      : page.getByRole('combobox', { name: 'I am most interested in:' });
    const isNamed = check(`${site.name}: without scripts the choices carry their names`, (await named.count()) === 1);
    await page.screenshot({ path: screenshotFile(`site-${site.templateId}-${site.mode}-without-scripts.png`), fullPage: true });
    const grave = await axeWithoutScripts(page);
    check(`${site.name}: without scripts axe-core finds nothing critical or serious`, grave.length === 0, grave.join('; '));
    if (!choice || !isNamed) return;
    await page.fill('input[name=fname]', 'Nina');
    await page.fill('input[name=email]', 'nina@example.net');
    if (site.mode === 'radio') await named.check();
    else await named.selectOption(String(choice));
    const before = mails();
    await Promise.all([page.waitForURL(/lgsignup\.php/), page.click('.tdo-optin button[type=submit]')]);
    await page.waitForTimeout(2100);
    await Promise.all([page.waitForURL((u) => !u.pathname.endsWith('/lgsignup.php')),
      page.click('button[type=submit]')]);
    const fresh = mails().filter((m) => !before.includes(m)).map(parseMail);
    check(`${site.name}: without scripts choice ${choice} leads to its page and its list`, fresh.length === 1
      && new URL(page.url()).pathname.endsWith(`/choice${choice}.html`)
      && fresh[0].headers.get('to')?.[0] === 'lawns@lists.example.com' && fresh[0].body.includes(`Choice: ${choice}`),
    `${page.url()} ${fresh.map((m) => `${m.headers.get('to')} ${m.body}`).join(' | ')}`);
  } catch (error) {
    check(`${site.name}: the choices without scripts`, false, error.message);
  } finally {
    await context.close();
  }
}

const listName = (mode) => (mode === 'radio' ? 'radio buttons' : 'drop-down list');
const shotSuffix = (mode) => (mode === 'radio' ? '-choices-radio' : '-choices-list');

export async function run(scene) {
  const { templates } = scene;
  // The first template as a drop-down list and the second as radio buttons, each signed up on.
  const signedUp = [
    generate('choices-list', 'choices', templates[0], 0, 'Chère "Gardener" & O\'Neil'),
    generate('choices-radio', 'radio', templates[1 % templates.length], 0, 'Reader </script><b>x</b>'),
  ];
  for (const site of signedUp.filter((s) => s.ok)) {
    section(`choices mode (${listName(site.mode)}), template ${site.templateId}`);
    await runCase(`${site.name}: the files generation wrote`, () => staticChecks(site));
    await runCase(`${site.name}: a sign-up with choice 3 in the browser`, () => subscribe(site, { name: 'Zoë',
      email: 'zoe@example.net', choice: 3, expectPage: 'choice3.html', expectTo: 'lawns@lists.example.com',
      expectBody: ['First name: Zoë', 'Choice: 3'] }));
    await runCase(`${site.name}: the page on a phone and a desktop`, () => screenshots(site, shotSuffix(site.mode)));
    await runCase(`${site.name}: the choices without scripts`, () => choicesWithoutScripts(site, 3));
  }

  // The other templates in choices mode, in the other list format: accessible, and narrow.
  for (const [i, id] of templates.entries()) {
    for (const mode of ['choices', 'radio']) {
      if ((mode === 'choices' && i === 0) || (mode === 'radio' && i === 1 % templates.length)) continue;
      const site = generate(`${mode}-${id}`, mode, id, 0);
      if (!site.ok) continue;
      section(`choices mode (${listName(mode)}), template ${id}`);
      await runCase(`${site.name}: the page on a phone and a desktop`, () => screenshots(site, shotSuffix(mode)));
      await runCase(`${site.name}: the choices without scripts`, () => choicesWithoutScripts(site));
    }
  }
}
