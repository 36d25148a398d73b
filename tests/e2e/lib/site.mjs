// Sites written by the real engine (through the generate_site helper) into the web root, the
// owner's own pages beside them, and the checks of the files generation wrote.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { check } from './results.mjs';
import { scene } from './scene.mjs';

// Finds leftover tokens in a generated text.
const tokenPattern = /<ta[A-Z0-9 ]+>|\[(DEFAULT SALUTATION|SALES LETTER URL|CHOICE0\d|AR0\d|AR EMAIL ADDRESS|THANKS URL|DOMAIN|AUTOPLAY|AUDIO|JAVASCRIPT)\]/gi;

export function leftoverTokens(text, allowed = []) {
  return (text.match(tokenPattern) || []).filter((t) => !allowed.includes(t));
}

// A tiny WAV tone, served as the greeting (browsers look at the content, not the name).
function greetingSound() {
  const rate = 8000;
  const samples = rate / 2;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) {
    data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 8000), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0); header.writeUInt32LE(36 + data.length, 4); header.write('WAVE', 8);
  header.write('fmt ', 12); header.writeUInt32LE(16, 16); header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22); header.writeUInt32LE(rate, 24); header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32); header.writeUInt16LE(16, 34); header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// The owner's own files: the greeting's sound when the page plays one, and the pages,
// personalised as "Insert Code..." does: the generated tandeo.js goes before </head> and each
// [fname] becomes a script that writes the name.
function writeOwnerFiles(site) {
  if (site.audio > 0) fs.writeFileSync(path.join(site.dir, 'greeting.mp3'), greetingSound());
  const script = fs.readFileSync(path.join(site.dir, 'tandeo.js'), 'latin1');
  const page = (title) => `<!DOCTYPE html>\n<html><head><meta charset="windows-1252"><title>${title}</title>\n`
    + `${script}\n</head><body><h1 id="greeting">${title}, [fname]!</h1><p id="page">${title}</p></body></html>\n`;
  const pages = { 'thanks.html': 'Thank you', 'salescopy.html': 'The sales letter' };
  for (let n = 1; n <= 4; n++) pages[`choice${n}.html`] = `Choice ${n}`;
  for (const [file, title] of Object.entries(pages)) {
    const text = page(title).replace(/\[fname\]/gi, '<span class="tdo-fname"><script>document.write(fname);</script></span>');
    fs.writeFileSync(path.join(site.dir, file), text, 'latin1');
  }
}

// Generates the site `name` into the web root, served at scene.origin/name; `ok` says whether
// generation completed (its check is made here).
export function generate(name, mode, templateId, audio, salutation, thanks = '', privacy = '', copyTo = '', headlineB = '', headline = '') {
  const dir = path.join(scene.webRoot, name);
  const base = `${scene.origin}/${name}`;
  const args = [scene.resources, dir, mode, templateId, base, String(audio), salutation || '', thanks, privacy, copyTo, headlineB, headline];
  const run = spawnSync(scene.helper, args, { encoding: 'utf8', timeout: 120_000 });
  const ok = check(`generate ${name} (${mode}, ${templateId}, audio ${audio})`, run.status === 0,
    `${run.stderr || ''}${run.error || ''}`.trim());
  const site = { name, dir, base, mode, templateId, audio, salutation: salutation || 'Fellow Entrepreneur', thanks,
    written: (run.stdout || '').split('\n').filter(Boolean), ok };
  if (ok) writeOwnerFiles(site);
  return site;
}

export function staticChecks(site) {
  const read = (file) => fs.readFileSync(path.join(site.dir, file), 'latin1');
  const index = read('index.html');
  check(`${site.name}: no tokens left in index.html`, leftoverTokens(index).length === 0,
    leftoverTokens(index).join(' '));
  for (const file of ['tandeo.js', 'tandeolg.js', 'lgsignup.php', 'READ-ME-NOW.txt']) {
    check(`${site.name}: no tokens left in ${file}`, leftoverTokens(read(file)).length === 0,
      leftoverTokens(read(file)).join(' '));
  }
  check(`${site.name}: index.html declares UTF-8 and holds ASCII only, which every charset reads alike`,
    /<meta charset="utf-8">/i.test(index) && !/[^\x00-\x7f]/.test(index));
  check(`${site.name}: the head has a description, a canonical address, link preview tags and an icon`,
    /<meta name="description" content="[^"]+">/.test(index) && /<link rel="canonical" href="https:\/\/127\.0\.0\.1\/">/.test(index)
      && /<meta property="og:title" content="[^"]+">/.test(index) && /<link rel="icon" href="[^"]+">/.test(index));
  check(`${site.name}: index.html has a mobile viewport`, /<meta name="viewport" content="width=device-width/i.test(index));
  const refs = [...new Set(index.match(/img\/[A-Za-z0-9_.-]+/g) || [])];
  const missing = refs.filter((ref) => !fs.existsSync(path.join(site.dir, ref)));
  check(`${site.name}: every picture the page names is in img/`, missing.length === 0, missing.join(' '));
  const lint = spawnSync(scene.phpBinary, ['-l', path.join(site.dir, 'lgsignup.php')], { encoding: 'utf8', timeout: 60_000 });
  check(`${site.name}: php -l accepts the generated lgsignup.php`, lint.status === 0, `${lint.stdout}${lint.stderr}${lint.error || ''}`);
  const notes = read('READ-ME-NOW.txt');
  check(`${site.name}: the notes name the thanks page and the domain`,
    notes.includes(site.thanks || `${site.base}/thanks.html`) && notes.includes('127.0.0.1/index.html'));
  check(`${site.name}: the notes keep one line-ending style`, !/\r/.test(notes));
  const hasAudio = fs.existsSync(path.join(site.dir, 'tdoaudio.js'));
  check(`${site.name}: audio script and player only with audio`, hasAudio === (site.audio > 0)
    && fs.existsSync(path.join(site.dir, 'tdo_greeting.swf')) === (site.audio > 0)
    && index.includes('<script src="tdoaudio.js"></script>') === (site.audio > 0));
}
