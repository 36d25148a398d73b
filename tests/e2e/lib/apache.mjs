// Apache with mod_php on 127.0.0.1, the way shared hosts run PHP: the server's children run as
// www-data, another user than the one who uploaded the site (root here), and PHP's messages are
// forced on by the administrator (display_errors as php_admin_flag, which a script cannot turn
// off), so that a message the sign-up script let out would reach the answer.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const modules = '/usr/lib/apache2/modules';

// The mod_php module Debian installed, or '' when there is none.
function phpModule() {
  try {
    return fs.readdirSync(modules).find((name) => /^libphp[0-9.]*\.so$/.test(name)) ?? '';
  } catch {
    return '';
  }
}

// Why Apache cannot run here, or '' when it can.
export function apacheMissing() {
  if (!fs.existsSync('/usr/sbin/apache2')) return 'apache2 is not installed (scripts/setup installs it)';
  if (!phpModule()) return 'libapache2-mod-php is not installed (scripts/setup installs it)';
  if (process.getuid() !== 0) return 'Apache runs its children as www-data only when started by root';
  return '';
}

// Lets www-data into every folder from the web root up to the temporary folder.
function openToTheServer(folder) {
  for (let at = folder; at !== path.dirname(at); at = path.dirname(at)) {
    const mode = fs.statSync(at).mode & 0o7777;
    if ((mode & 0o005) !== 0o005) fs.chmodSync(at, mode | 0o005);
    if (at === '/tmp' || at === path.resolve(process.env.TMPDIR ?? '/tmp')) break;
  }
}

// Starts Apache on the port (of 127.0.0.1 and ::1) over webRoot, mail() handed to `sendmail`.
// Returns { origin, origin6, stop() }. The server runs in a process group of its own through a shell that ends the group
// when this process's end closes its standard input, so that nothing is left serving.
export async function startApache({ root, webRoot, port, sendmail }) {
  const conf = path.join(root, 'apache.conf');
  const log = path.join(root, 'apache-error.log');
  openToTheServer(webRoot);
  fs.writeFileSync(conf, [
    `ServerRoot /etc/apache2`,
    `ServerName 127.0.0.1`,
    `Listen 127.0.0.1:${port}`,
    // IPv6 loopback too, where the limits count networks by /64 and /48.
    `Listen [::1]:${port}`,
    `PidFile ${root}/apache.pid`,
    `Mutex file:${root}`,
    `ErrorLog ${log}`,
    `LogLevel warn`,
    `User www-data`,
    `Group www-data`,
    ...['mpm_prefork', 'authz_core', 'access_compat', 'mime', 'dir', 'headers', 'filter', 'deflate',
      'setenvif', 'env', 'alias', 'rewrite'].map((m) => `LoadModule ${m}_module ${modules}/mod_${m}.so`),
    `LoadModule php_module ${modules}/${phpModule()}`,
    `StartServers 2`,
    `MaxRequestWorkers 16`,
    `TypesConfig /etc/mime.types`,
    `DocumentRoot ${webRoot}`,
    `DirectoryIndex index.html`,
    `<Directory />`,
    `  AllowOverride None`,
    `  Require all denied`,
    `</Directory>`,
    `<Directory ${webRoot}>`,
    `  AllowOverride All`,
    `  Require all granted`,
    `</Directory>`,
    `<FilesMatch "\\.php$">`,
    `  SetHandler application/x-httpd-php`,
    `</FilesMatch>`,
    `php_admin_flag display_errors on`,
    `php_admin_flag html_errors on`,
    `php_admin_value error_reporting -1`,
    `php_admin_value sendmail_path "${sendmail}"`,
    `php_admin_flag mail.add_x_header off`,
    '',
  ].join('\n'));
  const server = spawn('/bin/sh', ['-c', '"$0" "$@" </dev/null & cat >/dev/null; kill -9 0',
    '/usr/sbin/apache2', '-f', conf, '-DFOREGROUND'],
  { detached: true, stdio: ['pipe', 'ignore', 'ignore'],
    env: { ...process.env, APACHE_RUN_DIR: root, APACHE_LOCK_DIR: root, APACHE_LOG_DIR: root } });
  const stop = () => {
    try { process.kill(-server.pid, 'SIGKILL'); } catch { /* already gone */ }
  };
  process.on('exit', stop);
  const origin = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      await fetch(`${origin}/`, { signal: AbortSignal.timeout(2000) });
      return { origin, origin6: `http://[::1]:${port}`, stop, log };
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  stop();
  let said = '';
  try { said = fs.readFileSync(log, 'utf8').slice(-2000); } catch { /* no log */ }
  throw new Error(`Apache did not answer on ${origin}: ${said}`);
}
