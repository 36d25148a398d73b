// Every catalogue template in sales-letter mode, each with another audio setting in turn: the
// files generation wrote, a sign-up in the browser, the page's behaviour, and the page at a
// phone's width and a desktop's (screenshots into the output folder).

import { runCase, section } from '../lib/results.mjs';
import { generate, staticChecks } from '../lib/site.mjs';
import { pageBehaviour, screenshots, subscribe } from '../lib/visitor.mjs';

export async function run(scene) {
  const sites = scene.templates.map((id, i) => generate(`sales-${id}`, 'sales', id, [2, 1, 0][i % 3]));
  for (const site of sites.filter((s) => s.ok)) {
    section(`sales-letter mode, template ${site.templateId}`);
    await runCase(`${site.name}: the files generation wrote`, () => staticChecks(site));
    await runCase(`${site.name}: a sign-up in the browser`, () => subscribe(site, { name: 'Ann', email: 'ann@example.net',
      expectPage: 'thanks.html', expectTo: 'subscribe@lists.example.com', expectBody: ['First name: Ann', 'E-mail: ann@example.net'] }));
    await runCase(`${site.name}: the page's behaviour`, () => pageBehaviour(site));
    await runCase(`${site.name}: the page on a phone and a desktop`, () => screenshots(site));
  }
}
