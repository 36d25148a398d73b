// What a visitor does and sees on a generated opt-in page in the browser: signing up, coming
// back, the page without scripts and with hostile names, the greeting's player, the page's fit
// on a phone and a desktop, and its accessibility.

import fs from 'node:fs';
import path from 'node:path';

import { graveFindings, newPage, patience, screenshotFile } from './browser.mjs';
import { checkMail, mails } from './mail.mjs';
import { check } from './results.mjs';
import { scene } from './scene.mjs';

// An ordinary browser's name, one for each visitor number.
export const visitorAgent = (n) => `Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Visitor/${n}`;

// Waits until the page's form holds the token the script signed for it.
export const tokenArrived = (page) =>
  page.waitForFunction(() => /^[0-9]+\./.test(document.querySelector('input[name=tdo_token]')?.value || ''));

// A subscriber signs up in the browser, lands on the page of their choice, and comes back.
export async function subscribe(site, { name, email, choice, expectPage, expectTo, expectBody }) {
  const label = `${site.name}${choice ? ` choice ${choice}` : ''}`;
  const { context, page, problems } = await newPage();
  try {
    await page.goto(`${site.base}/index.html`);
    check(`${label}: the page greets with the default salutation`,
      (await page.innerText('.salutation')).includes(site.salutation), await page.innerText('.salutation'));
    check(`${label}: no welcome-back bar for a new visitor`, (await page.locator('#tdo-returning').count()) === 0);
    const bodyText = await page.textContent('.body');
    check(`${label}: the windows-1252 page shows its text whole`, bodyText.includes('Café') && bodyText.includes('\u2713'), bodyText);

    await page.fill('input[name=fname]', name);
    await page.fill('input[name=email]', email);
    if (choice) {
      if (site.mode === 'radio') await page.check(`input[name=choice][value="${choice}"]`);
      else await page.selectOption('select[name=choice]', String(choice));
    }
    // A person takes more than the two seconds the script asks for; the page holds its token.
    await tokenArrived(page);
    await page.waitForTimeout(2100);
    const before = mails();
    await Promise.all([
      page.waitForURL((url) => url.pathname.endsWith(`/${expectPage}`)),
      page.click('.tdo-optin button[type=submit]'),
    ]);
    const landed = new URL(page.url());
    check(`${label}: lands on ${expectPage}`, `${landed.origin}${landed.pathname}` === `${site.base}/${expectPage}`, page.url());
    check(`${label}: the address carries the first name`, landed.searchParams.get('fname') === name, landed.search);
    const greeting = await page.innerText('#greeting');
    check(`${label}: the landing page greets "${name}"`, greeting?.includes(`, ${name}!`), greeting);

    const fresh = mails().filter((m) => !before.includes(m));
    if (check(`${label}: one message sent`, fresh.length === 1, `${fresh.length} messages`)) {
      checkMail(label, fresh[0], { to: expectTo, fromName: name, fromAddress: email, lines: expectBody });
    }

    // Coming back to the opt-in page: greeted by name, offered the page they were sent to.
    await page.goto(`${site.base}/index.html`);
    check(`${label}: the returning subscriber is greeted by name`, (await page.innerText('.salutation')).includes(name));
    const bar = page.locator('#tdo-returning');
    check(`${label}: the welcome-back bar leads to ${expectPage}`, (await bar.count()) === 1
      && (await bar.locator('a').evaluate((link) => link.href)) === `${site.base}/${expectPage}`,
    await bar.innerHTML().catch(() => 'no bar'));
    check(`${label}: no script errors or dialogs`, problems.length === 0, problems.join('; '));
  } catch (error) {
    check(`${label}: sign-up in the browser`, false, error.message);
  } finally {
    await context.close();
  }
}

// What the page does without scripts, with hostile names, and with audio.
export async function pageBehaviour(site) {
  {
    const { context, page } = await newPage({ javaScriptEnabled: false });
    try {
      await page.goto(`${site.base}/index.html`);
      const shown = await page.evaluate(() =>
        getComputedStyle(document.querySelector('.tdo-fname'), '::after').content);
      check(`${site.name}: without scripts the salutation still shows`, shown === JSON.stringify(site.salutation), shown);
      await page.goto(`${site.base}/thanks.html?fname=Ann`);
      const insertCode = await page.evaluate(() =>
        getComputedStyle(document.querySelector('#greeting .tdo-fname'), '::after').content);
      check(`${site.name}: without scripts a page personalised by Insert Code shows the salutation`,
        insertCode === JSON.stringify(site.salutation), insertCode);
    } finally {
      await context.close();
    }
  }
  {
    const { context, page, problems } = await newPage();
    try {
      const hostile = '<b>x</b><img src=x onerror=alert(1)>';
      await page.goto(`${site.base}/thanks.html?fname=${encodeURIComponent(hostile)}`);
      const text = await page.innerText('#greeting');
      check(`${site.name}: a name with markup shows as text on the thanks page`, text.includes(hostile), text);
      check(`${site.name}: that markup makes no elements`, (await page.locator('#greeting b, #greeting img').count()) === 0);
      // A forwarded or crafted thanks link greets on that page only: the opt-in page does not
      // take its reader for a subscriber.
      await page.goto(`${site.base}/index.html`);
      check(`${site.name}: after a forwarded thanks link the opt-in page shows no welcome back`,
        (await page.locator('#tdo-returning').count()) === 0 && (await page.innerText('.salutation')).includes(site.salutation),
        await page.innerText('body'));
      // A doctored cookie is shown as text, and its page address only when it is one.
      await context.addCookies([{ name: 'tdo_name', value: encodeURIComponent(hostile), url: scene.origin },
        { name: 'tdo_page', value: encodeURIComponent('javascript:alert(1)'), url: scene.origin }]);
      await page.goto(`${site.base}/index.html`);
      const salutation = await page.innerText('.salutation');
      check(`${site.name}: a doctored name cookie shows as text on the opt-in page`, salutation.includes(hostile), salutation);
      check(`${site.name}: the hostile name ran nothing and made no link`, (await page.locator('.salutation b, .salutation img, #tdo-returning b, #tdo-returning img, #tdo-returning a').count()) === 0
        && problems.length === 0, problems.join('; '));
    } finally {
      await context.close();
    }
  }
  if (site.audio > 0) {
    const { context, page } = await newPage();
    try {
      await page.goto(`${site.base}/index.html`);
      const audio = page.locator('#tdo-audio audio#tdo-greeting');
      await audio.waitFor({ state: 'attached', timeout: patience }).catch(() => {});
      check(`${site.name}: the greeting player sits in the page`, (await audio.count()) === 1);
      await page.waitForFunction(() => {
        const a = document.getElementById('tdo-greeting');
        return a && a.readyState >= 1;
      }, null, { timeout: patience }).catch(() => {});
      const state = await page.evaluate(() => {
        const a = document.getElementById('tdo-greeting');
        const hint = document.querySelector('.tdo-audio-hint');
        return { src: a.getAttribute('src'), controls: a.controls, paused: a.paused,
          boxShown: getComputedStyle(a.parentElement).visibility === 'visible',
          hintShown: hint !== null && getComputedStyle(hint).visibility === 'visible' };
      });
      check(`${site.name}: the player plays greeting.mp3 and shows its controls`,
        state.src === 'greeting.mp3' && state.controls && state.boxShown, JSON.stringify(state));
      if (site.audio === 2) {
        // This browser blocks sound before a click: the visitor is asked to press play.
        check(`${site.name}: blocked autostart falls back to the play control`, state.paused && state.hintShown, JSON.stringify(state));
      } else {
        check(`${site.name}: manual start waits for the visitor`, state.paused && !state.hintShown, JSON.stringify(state));
      }
    } finally {
      await context.close();
    }

    // Before the owner uploads the sound: no player, no request for it, nothing in the console,
    // and the page does not move.
    const sound = path.join(site.dir, 'greeting.mp3');
    fs.renameSync(sound, `${sound}.away`);
    try {
      const { context: bare, page: quiet } = await newPage();
      try {
        const asked = [];
        const logged = [];
        quiet.on('request', (request) => { if (request.url().includes('greeting.mp3')) asked.push(request.url()); });
        quiet.on('console', (message) => { if (message.type() === 'error') logged.push(message.text()); });
        await quiet.goto(`${site.base}/index.html`);
        await quiet.waitForFunction(() => typeof window.tdoGreeting === 'string', null, { timeout: patience }).catch(() => {});
        await quiet.waitForTimeout(300);
        const players = await quiet.locator('#tdo-greeting').count();
        check(`${site.name}: without its sound the page offers no player and asks for no file`,
          players === 0 && asked.length === 0 && logged.length === 0, JSON.stringify({ players, asked, logged }));
      } finally {
        await bare.close();
      }
    } finally {
      fs.renameSync(`${sound}.away`, sound);
    }
  }
}

// The page at a phone's width and a desktop's: a screenshot of each into the output folder,
// nothing wider than the screen, the button whole, the honeypot out of sight; at the desktop's
// width axe-core and the contrast over gradients as well.
export async function screenshots(site, suffix = '') {
  for (const width of [360, 1280]) {
    const { context, page, problems } = await newPage({ viewport: { width, height: width === 360 ? 780 : 900 } });
    try {
      await page.goto(`${site.base}/index.html`);
      await page.waitForLoadState('load');
      const file = screenshotFile(`site-${site.templateId}${suffix}-${width}.png`);
      await page.screenshot({ path: file, fullPage: true });
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      check(`${site.name}: fits ${width} px without sideways scrolling (${path.basename(file)})`, overflow <= 0, `${overflow} px too wide`);
      const button = await page.locator('.tdo-optin button[type=submit]').boundingBox();
      check(`${site.name}: the sign-up button is fully visible at ${width} px`, button
        && button.x >= 0 && button.x + button.width <= width && button.height > 20, JSON.stringify(button));
      check(`${site.name}: the honeypot is out of sight at ${width} px`,
        !(await page.locator('input[name=website]').isVisible()) || await page.evaluate(() => {
          const r = document.querySelector('input[name=website]').getBoundingClientRect();
          return r.right <= 0 || r.bottom <= 0 || r.width <= 1;
        }));
      check(`${site.name}: no script errors at ${width} px`, problems.length === 0, problems.join('; '));
      if (width === 1280) {
        await accessibility(site, page);
        await gradientContrast(site, page);
      }
    } finally {
      await context.close();
    }
  }
}

// axe-core in the page as a visitor sees it (scripts run): no critical or serious finding.
export async function accessibility(site, page) {
  const grave = await graveFindings(page);
  check(`${site.name}: axe-core finds nothing critical or serious`, grave.length === 0, grave.join('; '));
  check(`${site.name}: no link without an address`, (await page.locator('a[href=""], link[href=""]').count()) === 0);
}

// Text contrast where axe-core cannot judge it (text over a gradient): against every colour of
// the nearest background, 4.5:1, or 3:1 for large text.
async function gradientContrast(site, page) {
  const problems = await page.evaluate(() => {
    const rgb = (text) => [...text.matchAll(/rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/g)]
      .filter((m) => m[4] === undefined || Number(m[4]) > 0.5).map((m) => [m[1], m[2], m[3]].map(Number));
    const luminance = (c) => {
      const [r, g, b] = c.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ratio = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
    const found = [];
    for (const element of document.querySelectorAll('.tdo-optin button, .privacy, .tdo-consent, footer, .optin-wording, .tdo-optin label')) {
      const style = getComputedStyle(element);
      const colour = rgb(style.color)[0];
      let backgrounds = [];
      for (let e = element; e && backgrounds.length === 0; e = e.parentElement) {
        const s = getComputedStyle(e);
        backgrounds = [...rgb(s.backgroundColor), ...rgb(s.backgroundImage)];
      }
      if (backgrounds.length === 0) backgrounds = [[255, 255, 255]];
      const size = parseFloat(style.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
      const worst = Math.min(...backgrounds.map((b) => ratio(colour, b)));
      if (worst < (large ? 3 : 4.5)) found.push(`${element.tagName.toLowerCase()}.${element.className}: ${worst.toFixed(2)}:1`);
    }
    return found;
  });
  check(`${site.name}: text over gradients keeps its contrast`, problems.length === 0, problems.join('; '));
}

// Opens the page in the context's browser and waits for the request that counts it.
export async function openCounted(context, url, reload = false) {
  const page = await context.newPage();
  try {
    const asked = page.waitForResponse((r) => r.url().includes('lgsignup.php?token=1'));
    await page.goto(url);
    await asked;
    if (reload) {
      const again = page.waitForResponse((r) => r.url().includes('lgsignup.php?token=1'));
      await page.reload();
      await again;
    }
  } finally {
    await page.close();
  }
}

// Signs up on the page in the context's browser, as a visitor with scripts would.
export async function signUpOnPage(context, url, email, beforeSending = () => {}) {
  const form = await context.newPage();
  try {
    await form.goto(url);
    await form.fill('input[name=fname]', 'Vic');
    await form.fill('input[name=email]', email);
    await tokenArrived(form);
    await form.waitForTimeout(2100);
    await beforeSending();
    await Promise.all([form.waitForURL((u) => u.pathname.endsWith('/thanks.html')),
      form.click('.tdo-optin button[type=submit]')]);
  } finally {
    await form.close();
  }
}
