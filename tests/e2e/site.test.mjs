// End-to-end test of the site Tandeo generates, one part at a time: the real engine writes the
// site (through the generate_site helper), PHP's built-in server serves it on 127.0.0.1 with
// mail() captured into files, headless Chromium visits it like a subscriber would, and hostile
// sign-ups are sent at HTTP level. Each part is a module in parts/ that CTest runs as a test of
// its own; screenshots land in the test output folder.
//
//   node site.test.mjs --part NAME --helper PATH --resources PATH --output PATH
//                      [--php /usr/bin/php] [--chromium /usr/bin/chromium]
//                      [--display-errors on|off] [--time-limit SECONDS]
//   node site.test.mjs --list      prints the names of the parts

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { check } from './lib/results.mjs';
import { finish, startScene } from './lib/scene.mjs';

const partsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), 'parts');
const parts = fs.readdirSync(partsDir).filter((file) => file.endsWith('.mjs')).map((file) => file.slice(0, -4)).sort();

if (process.argv.includes('--list')) {
  console.log(parts.join('\n'));
  process.exit(0);
}

const at = process.argv.indexOf('--part');
const name = at > 0 ? process.argv[at + 1] : undefined;
if (!parts.includes(name)) {
  console.error(`--part takes one of: ${parts.join(', ')}`);
  process.exit(2);
}

try {
  const part = await import(pathToFileURL(path.join(partsDir, `${name}.mjs`)).href);
  const scene = await startScene(name);
  await part.run(scene);
} catch (error) {
  check(`the part ${name} runs to its end`, false, error?.stack || String(error));
}
await finish();
