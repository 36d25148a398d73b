// A thanks page given as a relative address, with a privacy policy: the form links the policy,
// and a sign-up lands on the thanks page beside the opt-in page.

import { newPage } from '../lib/browser.mjs';
import { check, runCase, section } from '../lib/results.mjs';
import { generate } from '../lib/site.mjs';
import { subscribe } from '../lib/visitor.mjs';

async function privacyLink(site) {
  const { context, page } = await newPage();
  try {
    await page.goto(`${site.base}/index.html`);
    const consent = page.locator('.tdo-consent a');
    check(`${site.name}: the form links the privacy policy`, (await consent.count()) === 1
      && (await consent.getAttribute('href')) === 'privacy.html');
  } finally {
    await context.close();
  }
}

export async function run(scene) {
  section('a thanks page given as a relative address, with a privacy policy');
  const site = generate('relative', 'sales', scene.templates[0], 0, '', 'thanks.html', 'privacy.html');
  if (!site.ok) return;
  await runCase(`${site.name}: the privacy policy's link`, () => privacyLink(site));
  await runCase(`${site.name}: a sign-up in the browser`, () => subscribe(site, { name: 'Rel', email: 'rel@example.net',
    expectPage: 'thanks.html', expectTo: 'subscribe@lists.example.com', expectBody: ['First name: Rel'] }));
}
