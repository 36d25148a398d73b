<?php
/*
 * Tandeo sign-up script.
 *
 * Receives the opt-in form of the page, sends the subscription message to the autoresponder
 * from the subscriber's own address (as autoresponders expect), and then sends the new
 * subscriber on to the thanks page, or to the page of the choice they picked, with their first
 * name in the address so that the page can greet them.
 *
 * Runs on PHP 7.4 to 8.x and needs nothing but PHP's own functions and a working mail().
 * It keeps a few small files of its own in the folder "tandeo-data" beside it, which it
 * creates on first use and closes to web requests.
 *
 * The settings Tandeo wrote are kept after the end of the code (below __halt_compiler), where
 * PHP never reads them as code, whatever they contain: one per line, each value's UTF-8 text
 * in Base64. Generate the site again to change them.
 */

// ---- Limits against abuse. Change them here; the installation notes explain each. -------
// At most this many sign-ups for one e-mail address in TDO_LIMIT_WINDOW seconds.
const TDO_MAX_PER_ADDRESS = 3;
// At most this many sign-ups from one visitor's network address (an IPv6 network counts as
// one address) in TDO_LIMIT_WINDOW seconds.
const TDO_MAX_PER_CLIENT = 20;
const TDO_LIMIT_WINDOW = 3600;
// The most sign-ups remembered for the two limits within TDO_LIMIT_WINDOW (about 80 bytes each
// in the data folder, read and written once per sign-up). A sign-up still counts for the whole
// window: when this many are remembered, further sign-ups are refused for the rest of the hour
// rather than any recent one forgotten, so that nobody can flush a counter by signing up many
// other addresses from many networks.
const TDO_MAX_REMEMBERED = 10000;
// A form can be sent no sooner than this many seconds after the page was opened (people
// take longer to type; robots do not), and no later than TDO_FORM_MAX_AGE seconds after.
const TDO_FORM_MIN_AGE = 2;
const TDO_FORM_MAX_AGE = 86400;

// Every sign-up is written to a journal in the data folder (see the notes) and kept there until
// the owner removes it. When the journal grows past TDO_JOURNAL_MAX_BYTES it is set aside as
// signups-1.php, signups-2.php, ... (the first number not in use, never over another file) and
// a new one begins.
const TDO_JOURNAL_MAX_BYTES = 2000000;
// A sign-up the autoresponder could not be handed is tried again on later requests (one at most
// per request, so that no visitor waits on old mail), this many seconds after each failed
// attempt; after the last it is given up, and the owner's copy says so.
const TDO_RETRY_DELAYS = [900, 3600, 6 * 3600, 24 * 3600];

// The page's statistics: for each day (UTC) and headline, the page's views, its unique visitors
// and the sign-ups among them, kept in stats.php for TDO_STATS_DAYS days; nothing else about
// anyone. The most visitors told apart in one day is TDO_STATS_MAX_VISITORS (17 bytes each,
// searched at every view); past it a view still counts, but neither its visitor nor their
// sign-up does, so that the rate stays true.
const TDO_STATS_DAYS = 400;
const TDO_STATS_MAX_VISITORS = 100000;
// Browsers that say they are robots (search engines, link previews, monitors, command-line
// clients) are not counted.
const TDO_STATS_ROBOTS = '/bot\\b|bot\\/|crawl|spider|slurp|scrap|preview|embed|facebookexternalhit'
    . '|whatsapp|telegram|discord|slack|monitor|uptime|pingdom|lighthouse|headless|phantom'
    . '|curl|wget|httpie|python|java\\/|perl|ruby|go-http|okhttp|axios|node-fetch|libwww'
    . '|httpclient|^mozilla\\/\\d\\.\\d$/i';

const TDO_DATA_FOLDER = 'tandeo-data';
// The first line of every data file: asked for through the web, the file prints nothing.
const TDO_DATA_GUARD = '<?php exit; ?>';

const TDO_NAME_MAX = 60;
const TDO_EMAIL_MAX = 254;
const TDO_SETTING_KEYS = [
    'AR', 'THANKS', 'DOMAIN',
    'CHOICE1', 'CHOICE2', 'CHOICE3', 'CHOICE4', 'CHOICE5',
    'AR1', 'AR2', 'AR3', 'AR4', 'AR5',
    'SECRET', 'COPYTO', 'CHOICES', 'SPLIT',
];

// A setting as Tandeo wrote it: the value's UTF-8 bytes in Base64, which no character of the
// value can break. Null when the line is damaged.
function tdo_decode_setting(string $raw): ?string
{
    $text = base64_decode(trim($raw), true);
    if (!is_string($text) || preg_match('//u', $text) !== 1) {
        return null;
    }
    return trim($text);
}

// The settings after __halt_compiler, or null when they are missing or damaged: exactly one
// line per setting, in the order of TDO_SETTING_KEYS.
function tdo_settings(): ?array
{
    $data = @file_get_contents(__FILE__, false, null, __COMPILER_HALT_OFFSET__);
    if (!is_string($data)) {
        return null;
    }
    $lines = preg_split('/\r\n|\r|\n/', $data);
    if ($lines[0] === '') {
        array_shift($lines);
    }
    while ($lines && end($lines) === '') {
        array_pop($lines);
    }
    if (count($lines) !== count(TDO_SETTING_KEYS)) {
        return null;
    }
    $settings = [];
    foreach (TDO_SETTING_KEYS as $i => $key) {
        $parts = explode('|', $lines[$i], 2);
        if (count($parts) !== 2 || $parts[0] !== $key) {
            return null;
        }
        $value = tdo_decode_setting($parts[1]);
        if ($value === null) {
            return null;
        }
        $settings[$key] = $value;
    }
    return $settings;
}

function tdo_has_controls(string $text): bool
{
    // C0 and C1 controls, DEL, line and paragraph separators, and text-direction overrides.
    return preg_match('/[\x{0}-\x{1F}\x{7F}-\x{9F}\x{2028}\x{2029}\x{202A}-\x{202E}\x{2066}-\x{2069}]/u', $text) !== 0;
}

function tdo_valid_email(string $address): bool
{
    return $address !== '' && strlen($address) <= TDO_EMAIL_MAX && !tdo_has_controls($address)
        && filter_var($address, FILTER_VALIDATE_EMAIL) !== false;
}

// A configured page address fit for a Location header, or '' when it is not one: an absolute
// http or https address, a path on this site ("/thanks.html"), or a path beside this script
// ("thanks.html", "pages/thanks.html"). Spaces and other characters outside ASCII are
// percent-encoded.
function tdo_target(string $url): string
{
    if ($url === '' || tdo_has_controls($url)) {
        return '';
    }
    $url = preg_replace_callback('/[^\x21-\x7E]/', function (array $m): string {
        return rawurlencode($m[0]);
    }, $url);
    if (preg_match('~^https?://[^/?#\\\\@]+~i', $url) === 1) {
        return $url;
    }
    // A relative address has no scheme (nothing like "javascript:" before the first "/", "?"
    // or "#"), and no backslash, which browsers read as "/": it cannot start with "//" and so
    // name another host.
    if (preg_match('~^[^:/?#]*(?:[/?#]|\z)~', $url) === 1 && strpos($url, '\\') === false
        && strncmp($url, '//', 2) !== 0) {
        return $url;
    }
    return '';
}

// The target as a path from the root of this site when it is relative to this script's
// folder; other targets unchanged.
function tdo_site_path(string $target): string
{
    if ($target === '' || $target[0] === '/' || preg_match('~^https?://~i', $target) === 1) {
        return $target;
    }
    $folder = str_replace('\\', '/', dirname($_SERVER['SCRIPT_NAME'] ?? '/'));
    return rtrim($folder, '/') . '/' . $target;
}

// The address with fname=... added to its query, before any fragment.
function tdo_with_name(string $url, string $name): string
{
    $hash = strpos($url, '#');
    $fragment = $hash === false ? '' : substr($url, $hash);
    $base = $hash === false ? $url : substr($url, 0, $hash);
    $join = strpos($base, '?') === false ? '?' : (preg_match('/[?&]\z/', $base) ? '' : '&');
    return $base . $join . 'fname=' . rawurlencode($name) . $fragment;
}

// "Name" <address> for a mail header, with the name as RFC 2047 encoded words of at most 75
// characters when it is not plain ASCII, or when it holds "=?": mail readers decode what looks
// like an encoded word even in quotes, and would show another name than the one typed. Long
// mailboxes are folded between words so that no header line grows past 78 characters.
function tdo_mailbox(string $name, string $address): string
{
    if (preg_match('/^[\x20-\x7E]*\z/', $name) === 1 && strpos($name, '=?') === false) {
        $words = ['"' . addcslashes($name, "\"\\") . '"'];
    } else {
        // 45 bytes of UTF-8 make 60 characters of base64; with "=?UTF-8?B?" and "?=" a word
        // has 72. Words end between characters, never inside one.
        $words = [];
        $chunk = '';
        foreach (preg_split('//u', $name, -1, PREG_SPLIT_NO_EMPTY) as $char) {
            if (strlen($chunk) + strlen($char) > 45) {
                $words[] = '=?UTF-8?B?' . base64_encode($chunk) . '?=';
                $chunk = '';
            }
            $chunk .= $char;
        }
        $words[] = '=?UTF-8?B?' . base64_encode($chunk) . '?=';
    }
    $words[] = '<' . $address . '>';
    // "Reply-To: " is the longest header name that takes a mailbox here.
    $line = strlen('Reply-To: ');
    $out = '';
    foreach ($words as $i => $word) {
        if ($i > 0 && $line + 1 + strlen($word) > 78) {
            $out .= "\r\n ";
            $line = 1;
        } elseif ($i > 0) {
            $out .= ' ';
            $line++;
        }
        $out .= $word;
        $line += strlen($word);
    }
    return $out;
}

function tdo_html(string $text): string
{
    return htmlspecialchars($text, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
}

// Where "back to the form" leads: the page the visitor came from when it is on this site,
// otherwise this folder's front page.
function tdo_back_link(): string
{
    $referer = $_SERVER['HTTP_REFERER'] ?? '';
    if (is_string($referer) && $referer !== '' && tdo_same_site_url($referer)
        && !tdo_has_controls($referer)) {
        return $referer;
    }
    return './';
}

// extra is markup that follows the message (a form, for instance).
function tdo_page(int $status, string $title, string $message, string $link = '',
                  string $linkText = 'Continue', string $extra = ''): void
{
    http_response_code($status);
    header('Content-Type: text/html; charset=UTF-8');
    header('X-Content-Type-Options: nosniff');
    header('Cache-Control: no-store');
    header('Referrer-Policy: same-origin');
    echo "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        . "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        . '<title>' . tdo_html($title) . '</title>'
        . '<style>body{font:17px/1.6 Arial,sans-serif;color:#222;max-width:560px;margin:40px auto;padding:0 20px;'
        . 'overflow-wrap:anywhere}h1{font-size:24px}a{color:#0b57d0}'
        . 'button{font:inherit;font-weight:700;padding:12px 22px;color:#fff;background:#0b57d0;border:0;'
        . 'border-radius:8px;cursor:pointer}</style></head><body><main>'
        . '<h1>' . tdo_html($title) . '</h1><p>' . tdo_html($message) . '</p>'
        . $extra
        . ($link !== '' ? '<p><a href="' . tdo_html($link) . '">' . tdo_html($linkText) . '</a></p>' : '')
        . "</main></body></html>\n";
}

function tdo_redirect(string $url): void
{
    http_response_code(303);
    header('Location: ' . $url);
    header('Cache-Control: no-store');
    header('Content-Type: text/html; charset=UTF-8');
    echo '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Thank you</title></head><body>'
        . '<p><a href="' . tdo_html($url) . '">Continue</a></p></body></html>';
}

function tdo_field(string $name): ?string
{
    if (!isset($_POST[$name])) {
        return null;
    }
    return is_string($_POST[$name]) ? $_POST[$name] : '';
}

function tdo_refuse(string $message): void
{
    tdo_page(400, 'Please check your details', $message . ' Please go back and try again.',
        tdo_back_link(), 'Back to the form');
}

// ---- The same-site check -------------------------------------------------------------------

// Whether an address names this very site: its host, and its port when it names one, are
// those this request was sent to. (The scheme is not compared: a proxy in front of the site
// may speak https to the browser and http to this server.)
function tdo_same_site_url(string $url): bool
{
    $parts = parse_url($url);
    $host = strtolower((string) ($_SERVER['HTTP_HOST'] ?? ''));
    if (!is_array($parts) || !isset($parts['host'], $parts['scheme']) || $host === ''
        || preg_match('/^https?\z/i', $parts['scheme']) !== 1
        || preg_match('/^(.+?)(?::([0-9]+))?\z/', $host, $own) !== 1) {
        return false;
    }
    $theirHost = strtolower($parts['host']);
    if (strpos($theirHost, ':') !== false && $theirHost[0] !== '[') {
        $theirHost = '[' . $theirHost . ']';
    }
    $ownPort = isset($own[2]) ? (int) $own[2] : null;
    $theirPort = isset($parts['port']) ? (int) $parts['port'] : null;
    return $theirHost === $own[1] && $theirPort === $ownPort;
}

// What the browser says of where a post comes from: 'foreign' when Sec-Fetch-Site, Origin or
// else Referer names another site, 'own' when one of them names this very site, and 'unsaid'
// when none is sent (older browsers and some privacy tools send none).
function tdo_post_source(): string
{
    // Browsers say in Sec-Fetch-Site where a request comes from, and no page can change it.
    $fetchSite = strtolower(trim((string) ($_SERVER['HTTP_SEC_FETCH_SITE'] ?? '')));
    if ($fetchSite !== '' && $fetchSite !== 'same-origin' && $fetchSite !== 'none') {
        return 'foreign';
    }
    $origin = $_SERVER['HTTP_ORIGIN'] ?? '';
    // "null" comes from a page that hides where it is (a sandboxed frame, a page that sends no
    // referrer): another site's, unless the browser vouches for it.
    if ($origin === 'null') {
        return $fetchSite === 'same-origin' ? 'own' : 'foreign';
    }
    if (is_string($origin) && $origin !== '') {
        return tdo_same_site_url($origin) ? 'own' : 'foreign';
    }
    $referer = $_SERVER['HTTP_REFERER'] ?? '';
    if (is_string($referer) && $referer !== '') {
        return tdo_same_site_url($referer) ? 'own' : 'foreign';
    }
    return $fetchSite === 'same-origin' ? 'own' : 'unsaid';
}

// A post from a page of another site is refused; one that names no source is let through.
function tdo_from_this_site(): bool
{
    return tdo_post_source() !== 'foreign';
}

// Whether the browser itself says the post comes from a page of this site.
function tdo_vouched_same_site(): bool
{
    return tdo_post_source() === 'own';
}

// ---- The protected data folder -------------------------------------------------------------

// The data folder, created and closed to web requests on first use; null when the script may
// not create it (the sign-up still works, without limits).
function tdo_data_folder(): ?string
{
    static $folder = false;
    if ($folder !== false) {
        return $folder;
    }
    $dir = __DIR__ . '/' . TDO_DATA_FOLDER;
    if (!is_dir($dir) && !@mkdir($dir, 0755) && !is_dir($dir)) {
        return $folder = null;
    }
    $guards = [
        // Apache 2.4 and 2.2.
        '.htaccess' => "# Tandeo keeps its sign-up data here. Nothing in this folder is for the web.\n"
            . "<IfModule mod_authz_core.c>\n    Require all denied\n</IfModule>\n"
            . "<IfModule !mod_authz_core.c>\n    Order allow,deny\n    Deny from all\n</IfModule>\n",
        // IIS: no method and no file type is allowed here.
        'web.config' => "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n  <system.webServer>\n"
            . "    <security>\n      <requestFiltering>\n        <verbs allowUnlisted=\"false\" />\n"
            . "        <fileExtensions allowUnlisted=\"false\" />\n      </requestFiltering>\n"
            . "    </security>\n  </system.webServer>\n</configuration>\n",
        'index.html' => '',
    ];
    foreach ($guards as $name => $text) {
        $path = $dir . '/' . $name;
        if (!is_file($path) && @file_put_contents($path, $text, LOCK_EX) === false) {
            return $folder = null;
        }
    }
    return $folder = $dir;
}

// Opens a data file of the folder, creating it with its guard line, and locks it for this
// request alone. Null when that cannot be done.
function tdo_open_data(string $name)
{
    $dir = tdo_data_folder();
    if ($dir === null) {
        return null;
    }
    $handle = @fopen($dir . '/' . $name, 'c+');
    if ($handle === false) {
        return null;
    }
    if (!flock($handle, LOCK_EX)) {
        fclose($handle);
        return null;
    }
    $stat = fstat($handle);
    if ($stat !== false && $stat['size'] === 0) {
        fwrite($handle, TDO_DATA_GUARD . "\n");
        fflush($handle);
    }
    return $handle;
}

function tdo_close_data($handle): void
{
    fflush($handle);
    flock($handle, LOCK_UN);
    fclose($handle);
}

// The lines of a locked data file after its guard line.
function tdo_data_lines($handle): array
{
    rewind($handle);
    $text = stream_get_contents($handle);
    $lines = preg_split('/\n/', is_string($text) ? $text : '', -1, PREG_SPLIT_NO_EMPTY);
    if ($lines && $lines[0] === TDO_DATA_GUARD) {
        array_shift($lines);
    }
    return $lines;
}

// ---- The secret, the form token and the limits ---------------------------------------------

// The secret that signs form tokens and disguises addresses in the data files: the one Tandeo
// wrote into the settings, or one this script makes and keeps in its data folder.
function tdo_secret(array $settings): string
{
    if (preg_match('/^[0-9a-f]{32,}\z/', $settings['SECRET']) === 1) {
        return $settings['SECRET'];
    }
    $handle = tdo_open_data('secret.php');
    if ($handle === null) {
        return hash('sha256', __FILE__ . php_uname() . filemtime(__FILE__));
    }
    $lines = tdo_data_lines($handle);
    if ($lines && preg_match('/^[0-9a-f]{64}\z/', $lines[0]) === 1) {
        $secret = $lines[0];
    } else {
        $secret = bin2hex(random_bytes(32));
        fwrite($handle, $secret . "\n");
    }
    tdo_close_data($handle);
    return $secret;
}

// The secrets this script signed forms with before the site was generated anew (a generation
// in another folder makes a new one), so that a form opened before the new script was uploaded
// still signs up: each is kept for TDO_FORM_MAX_AGE after it was replaced. Notes the secret in
// use as it goes.
function tdo_earlier_secrets(string $secret): array
{
    $handle = tdo_open_data('secrets.php');
    if ($handle === null) {
        return [];
    }
    $now = time();
    $current = '';
    $earlier = [];
    foreach (tdo_data_lines($handle) as $line) {
        $parts = explode(' ', $line);
        if (count($parts) !== 2 || preg_match('/^[0-9a-f]{32,}\z/', $parts[1]) !== 1) {
            continue;
        }
        if ($parts[0] === 'current') {
            $current = $parts[1];
        } elseif (ctype_digit($parts[0]) && (int) $parts[0] > $now - TDO_FORM_MAX_AGE) {
            $earlier[$parts[1]] = (int) $parts[0];
        }
    }
    if ($current !== $secret) {
        if ($current !== '') {
            $earlier[$current] = $now;
        }
        unset($earlier[$secret]);
        $lines = ['current ' . $secret];
        foreach ($earlier as $old => $replaced) {
            $lines[] = $replaced . ' ' . $old;
        }
        rewind($handle);
        ftruncate($handle, 0);
        fwrite($handle, TDO_DATA_GUARD . "\n" . implode("\n", $lines) . "\n");
    }
    tdo_close_data($handle);
    return array_keys($earlier);
}

function tdo_sign(string $what, string $secret): string
{
    return substr(hash_hmac('sha256', $what, $secret), 0, 32);
}

// The value that ties a form's token to the browser that asked for it: a random value the
// browser keeps in a cookie it sends only with requests from this site's own pages. A token
// fetched by anyone else (another site's server, say) is worthless in a visitor's browser. The
// cookie lasts as long as a form does, and a browser that has one keeps it.
const TDO_BIND_COOKIE = 'tdo_bind';

function tdo_bind_sent(): string
{
    $value = $_COOKIE[TDO_BIND_COOKIE] ?? '';
    return is_string($value) && preg_match('/^[0-9a-f]{32}\z/', $value) === 1 ? $value : '';
}

function tdo_https(): bool
{
    return !empty($_SERVER['HTTPS']) && strtolower((string) $_SERVER['HTTPS']) !== 'off';
}

// The browser's value (a new one when it sent none), given to it again for another day.
function tdo_bind(): string
{
    $bind = tdo_bind_sent();
    if ($bind === '') {
        $bind = bin2hex(random_bytes(16));
    }
    setcookie(TDO_BIND_COOKIE, $bind, ['expires' => time() + TDO_FORM_MAX_AGE, 'path' => '/',
        'secure' => tdo_https(), 'httponly' => true, 'samesite' => 'Strict']);
    return $bind;
}

// A token for a form opened now, in the browser with this value: the time and its signature.
function tdo_form_token(string $secret, string $bind): string
{
    $now = (string) time();
    return $now . '.' . tdo_sign('form|' . $now . '|' . $bind, $secret);
}

// The token of the confirmation page. It is tied to no cookie (a browser that keeps none can
// still confirm), so it counts only for a post the browser itself says comes from this site.
function tdo_confirm_token(string $secret): string
{
    $now = (string) time();
    return $now . '.' . tdo_sign('confirm|' . $now, $secret);
}

// 'ok', 'missing', 'early' (sent too soon after it was issued), 'stale' (too long after) or
// 'forged' (also a token of another browser, and a confirmation that does not come from this
// site's own page).
function tdo_check_token(?string $token, string $secret): string
{
    if ($token === null || $token === '') {
        return 'missing';
    }
    if (preg_match('/^([0-9]{1,12})\.([0-9a-f]{32})\z/', $token, $m) !== 1) {
        return 'forged';
    }
    $bind = tdo_bind_sent();
    $bound = $bind !== '' && hash_equals(tdo_sign('form|' . $m[1] . '|' . $bind, $secret), $m[2]);
    $confirmed = !$bound && tdo_vouched_same_site()
        && hash_equals(tdo_sign('confirm|' . $m[1], $secret), $m[2]);
    if (!$bound && !$confirmed) {
        return 'forged';
    }
    $age = time() - (int) $m[1];
    if ($age < TDO_FORM_MIN_AGE) {
        return 'early';
    }
    return $age > TDO_FORM_MAX_AGE ? 'stale' : 'ok';
}

// The visitor's network address as the limits count it: an IPv6 address by its /64 network,
// which one household or server usually holds whole.
function tdo_client(): string
{
    $address = (string) ($_SERVER['REMOTE_ADDR'] ?? '');
    $packed = @inet_pton($address);
    if (is_string($packed) && strlen($packed) === 16) {
        return bin2hex(substr($packed, 0, 8));
    }
    return $address;
}

// The mailbox an address reaches, as the per-address limit counts it: one key for every
// spelling that lands in the same mailbox. Case does not count, a quoted local part counts as
// its text, a "+tag" sub-address as the mailbox before it, and Gmail ignores dots. The mail
// itself always carries the address as typed.
function tdo_mailbox_key(string $email): string
{
    $at = strrpos($email, '@');
    if ($at === false) {
        return strtolower($email);
    }
    $local = substr($email, 0, $at);
    $domain = rtrim(strtolower(substr($email, $at + 1)), '.');
    if (strlen($local) >= 2 && $local[0] === '"' && substr($local, -1) === '"') {
        $local = preg_replace('/\\\\(.)/s', '$1', substr($local, 1, -1));
    }
    $local = strtolower($local);
    $plus = strpos($local, '+');
    if ($plus !== false) {
        $local = substr($local, 0, $plus);
    }
    if ($domain === 'googlemail.com') {
        $domain = 'gmail.com';
    }
    if ($domain === 'gmail.com') {
        $local = str_replace('.', '', $local);
    }
    return $local . '@' . $domain;
}

// Counts this sign-up against the limits and remembers it, unless it would go over one.
// Returns 'address' or 'client' for the limit it would go over, 'full' when the window holds as
// many sign-ups as are remembered, and '' otherwise, also when the data folder cannot be used
// (a limit must not cost the owner genuine subscribers). Each remembered sign-up is one line: its
// time, and the disguised keys of its mailbox and of its client's network. Nothing that still
// counts is ever forgotten: with TDO_MAX_REMEMBERED sign-ups in the window, the next is refused.
function tdo_over_limits(string $email, string $secret): string
{
    $handle = tdo_open_data('limits.php');
    if ($handle === null) {
        return '';
    }
    $now = time();
    $keys = [
        'a' . tdo_sign('address|' . tdo_mailbox_key($email), $secret) => TDO_MAX_PER_ADDRESS,
        'c' . tdo_sign('client|' . tdo_client(), $secret) => TDO_MAX_PER_CLIENT,
    ];
    $kept = [];
    $counts = array_fill_keys(array_keys($keys), 0);
    foreach (tdo_data_lines($handle) as $line) {
        $parts = explode(' ', $line);
        if (count($parts) < 2 || !ctype_digit($parts[0]) || (int) $parts[0] <= $now - TDO_LIMIT_WINDOW) {
            continue;
        }
        $kept[] = $line;
        foreach (array_slice($parts, 1) as $key) {
            if (isset($counts[$key])) {
                $counts[$key]++;
            }
        }
    }
    $over = '';
    foreach ($keys as $key => $max) {
        if ($over === '' && $counts[$key] >= $max) {
            $over = $key[0] === 'a' ? 'address' : 'client';
        }
    }
    if ($over === '' && count($kept) >= TDO_MAX_REMEMBERED) {
        $over = 'full';
    }
    if ($over === '') {
        $kept[] = $now . ' ' . implode(' ', array_keys($keys));
    }
    rewind($handle);
    ftruncate($handle, 0);
    fwrite($handle, TDO_DATA_GUARD . "\n" . ($kept ? implode("\n", $kept) . "\n" : ''));
    tdo_close_data($handle);
    return $over;
}

// ---- Counting visits -----------------------------------------------------------------------

// Whether the statistics leave this request out: a browser that says it is a robot, or one
// that asks not to be tracked.
function tdo_stats_ignored(): bool
{
    $agent = (string) ($_SERVER['HTTP_USER_AGENT'] ?? '');
    if (trim($agent) === '' || preg_match(TDO_STATS_ROBOTS, $agent) === 1) {
        return true;
    }
    return trim((string) ($_SERVER['HTTP_DNT'] ?? '')) === '1'
        || trim((string) ($_SERVER['HTTP_SEC_GPC'] ?? '')) === '1';
}

// Replaces a data file's lines (after its guard line) whole: written beside it, then renamed
// over it, so that a reader never sees half of it. False when it could not be written.
function tdo_replace_data(string $dir, string $name, array $lines): bool
{
    $part = $dir . '/' . $name . '.part';
    $text = TDO_DATA_GUARD . "\n" . implode('', array_map(function (string $line): string {
        return $line . "\n";
    }, $lines));
    if (@file_put_contents($part, $text) !== strlen($text) || !@rename($part, $dir . '/' . $name)) {
        @unlink($part);
        return false;
    }
    return true;
}

// Today's salt: a new random one on a new day, and the day before's deleted with the list of
// its visitors. '' when the data folder cannot keep one. Called under the counting lock.
function tdo_stats_salt(string $dir, string $day): string
{
    $lines = @file($dir . '/stats-salt.php', FILE_IGNORE_NEW_LINES) ?: [];
    if (isset($lines[1]) && preg_match('/^(\d{4}-\d{2}-\d{2}) ([0-9a-f]{64})\z/', $lines[1], $m) === 1
        && $m[1] === $day) {
        return $m[2];
    }
    $salt = bin2hex(random_bytes(32));
    if (!tdo_replace_data($dir, 'stats-salt.php', [$day . ' ' . $salt])
        || !tdo_replace_data($dir, 'visitors.php', [])) {
        return '';
    }
    return $salt;
}

// The two headlines the page tests, as Tandeo wrote them (a fingerprint of both texts), or ''
// when the page has one headline.
function tdo_split_test(?array $settings): string
{
    $split = $settings === null ? '' : $settings['SPLIT'];
    return preg_match('/^[0-9a-f]{1,64}\z/', $split) === 1 ? $split : '';
}

// The statistics file: "2026-12-13 A 30 3 1" is a day's views, visitors and sign-ups outside a
// split test, "2026-12-13 B 30 3 1 5f0c9a2e" the same within the test of that name, and
// "test 5f0c9a2e 2026-12-01 - 3a41..." a test: its name, first day, last day ('-' while it
// runs) and the fingerprint of its two headlines. Read under the counting lock.
function tdo_read_stats(string $dir): array
{
    $rows = [];
    $tests = [];
    foreach (@file($dir . '/stats.php', FILE_IGNORE_NEW_LINES) ?: [] as $line) {
        if (preg_match('/^(\d{4}-\d{2}-\d{2}) ([AB]) (\d+) (\d+) (\d+)(?: ([0-9a-f]{8,32}))?\z/',
            $line, $m) === 1) {
            $rows[$m[1] . ' ' . $m[2] . ' ' . ($m[6] ?? '')] = [(int) $m[3], (int) $m[4], (int) $m[5]];
        } elseif (preg_match('/^test ([0-9a-f]{8,32}) (\d{4}-\d{2}-\d{2}) (\d{4}-\d{2}-\d{2}|-) '
            . '([0-9a-f]{1,64}|-)\z/', $line, $m) === 1) {
            $tests[$m[1]] = [$m[2], $m[3], $m[4]];
        }
    }
    return [$rows, $tests];
}

// Writes the statistics file whole. Days outside a test are kept for TDO_STATS_DAYS days; the
// days of a split test are kept with it, so that its verdict always looks at all of them.
function tdo_write_stats(string $dir, array $rows, array $tests, int $now): bool
{
    $oldest = gmdate('Y-m-d', $now - TDO_STATS_DAYS * 86400);
    ksort($rows);
    $lines = [];
    foreach ($tests as $name => [$start, $end, $fingerprint]) {
        $lines[] = 'test ' . $name . ' ' . $start . ' ' . $end . ' ' . $fingerprint;
    }
    foreach ($rows as $at => [$views, $unique, $signups]) {
        [$day, $headline, $test] = explode(' ', $at);
        if ($test !== '' || $day > $oldest) {
            $lines[] = rtrim($day . ' ' . $headline . ' ' . $views . ' ' . $unique . ' ' . $signups
                . ' ' . $test);
        }
    }
    return tdo_replace_data($dir, 'stats.php', $lines);
}

// The split test that runs now, as [name, key], under the counting lock; null when none runs.
// A page whose two headlines ($fingerprint) differ from the running test's begins a new test,
// with a key of its own; a page without a second headline ends the running one. The key picks
// each visitor's headline for the whole test and is never shown to anyone; the test's
// sign-up fingerprints (split-signups.php) go with it.
function tdo_split_current(string $dir, string $fingerprint, array &$tests, string $day): ?array
{
    $kept = @file($dir . '/split-test.php', FILE_IGNORE_NEW_LINES) ?: [];
    $current = null;
    if (isset($kept[1]) && preg_match('/^([0-9a-f]{8,32}) ([0-9a-f]{1,64}) ([0-9a-f]{64})\z/', $kept[1], $m) === 1
        && isset($tests[$m[1]]) && $tests[$m[1]][1] === '-' && $tests[$m[1]][2] === $m[2]) {
        $current = [$m[1], $m[3]];
    }
    if ($current !== null && $fingerprint === $tests[$current[0]][2]) {
        return $current;
    }
    // Whatever ran ends today: its headlines are no longer the page's.
    $ended = false;
    foreach ($tests as $name => $test) {
        if ($test[1] === '-') {
            $tests[$name][1] = $day;
            $ended = true;
        }
    }
    if ($ended && $fingerprint === '') {
        tdo_replace_data($dir, 'split-test.php', []);
        tdo_replace_data($dir, 'split-signups.php', []);
    }
    if ($fingerprint === '') {
        return null;
    }
    $name = bin2hex(random_bytes(4));
    $key = bin2hex(random_bytes(32));
    if (!tdo_replace_data($dir, 'split-signups.php', [])
        || !tdo_replace_data($dir, 'split-test.php', [$name . ' ' . $fingerprint . ' ' . $key])) {
        return null;
    }
    $tests[$name] = [$day, '-', $fingerprint];
    return [$name, $key];
}

// What the page carries back with its sign-up: the test and the headline it showed, signed
// with the test's key, so that the sign-up counts for that headline whenever it arrives.
function tdo_shown_proof(array $test, string $headline): string
{
    return $test[0] . '.' . $headline . '.' . tdo_sign('shown|' . $test[0] . '|' . $headline, $test[1]);
}

// The headline a posted proof names for the running test, or '' when it names none.
function tdo_shown_headline(?string $proof, ?array $test): string
{
    if ($test === null || $proof === null
        || preg_match('/^([0-9a-f]{8,32})\.([AB])\.([0-9a-f]{32})\z/', $proof, $m) !== 1
        || $m[1] !== $test[0]) {
        return '';
    }
    return hash_equals(tdo_shown_proof($test, $m[2]), $proof) ? $m[2] : '';
}

// Counts one view of the opt-in page ('view') or one sign-up ('signup') for today, under a lock
// that every counting request shares, so that concurrent requests all count. A view counts its
// visitor the first time that day (a hash of the day's salt, forgotten the next day). With a
// second headline ($split), the running test's key picks the visitor's headline for the whole
// test, and the view counts for it; a sign-up counts for the headline its page showed ($shown,
// the page's proof), once per mailbox in a test. Outside a test a sign-up counts when its
// visitor's view was counted that day (a visitor without scripts, or one left out, is not
// counted). Returns what the page is told for a view: ['headline' => 'A' or 'B', 'shown' =>
// the proof to post back, '' outside a test], or null when the request is not counted (the page
// then shows its own headline, A).
function tdo_count(string $event, string $split, ?string $shown = null, string $email = ''): ?array
{
    if (tdo_stats_ignored()) {
        return null;
    }
    $lock = tdo_open_data('stats-lock.php');
    if ($lock === null) {
        return null;
    }
    $dir = tdo_data_folder();
    $now = time();
    $day = gmdate('Y-m-d', $now);
    $salt = tdo_stats_salt($dir, $day);
    if ($salt === '') {
        tdo_close_data($lock);
        return null;
    }
    [$rows, $tests] = tdo_read_stats($dir);
    $testsBefore = $tests;
    $test = tdo_split_current($dir, $split, $tests, $day);
    $agent = tdo_client() . "\n" . $_SERVER['HTTP_USER_AGENT'];
    // A visitor seen before a test began that day is a visitor of the test all the same.
    $visitor = substr(hash_hmac('sha256', $agent . "\n" . ($test[0] ?? ''), $salt), 0, 16);
    $visitors = (string) @file_get_contents($dir . '/visitors.php');
    $known = strpos($visitors, "\n" . $visitor . "\n") !== false;

    $headline = 'A';
    $counted = true;
    if ($event === 'view') {
        if ($test !== null) {
            $headline = (hexdec(substr(hash_hmac('sha256', $agent, $test[1]), -1)) & 1) === 1 ? 'B' : 'A';
        }
    } elseif ($test !== null) {
        // One mailbox counts once a test, however often it signs up.
        $headline = tdo_shown_headline($shown, $test);
        $mailbox = substr(hash_hmac('sha256', 'mailbox|' . tdo_mailbox_key($email), $test[1]), 0, 16);
        $signups = (string) @file_get_contents($dir . '/split-signups.php');
        $counted = $headline !== '' && strpos($signups, "\n" . $mailbox . "\n") === false
            && @file_put_contents($dir . '/split-signups.php', $mailbox . "\n", FILE_APPEND) === 17;
    } else {
        $counted = $known;
    }
    if (!$counted) {
        if ($tests !== $testsBefore) {
            tdo_write_stats($dir, $rows, $tests, $now);
        }
        tdo_close_data($lock);
        return null;
    }
    $newVisitor = false;
    if ($event === 'view' && !$known
        && (strlen($visitors) - strlen(TDO_DATA_GUARD) - 1) / 17 < TDO_STATS_MAX_VISITORS) {
        $newVisitor = @file_put_contents($dir . '/visitors.php', $visitor . "\n", FILE_APPEND) === 17;
    }
    $key = $day . ' ' . $headline . ' ' . ($test === null ? '' : $test[0]);
    $counts = $rows[$key] ?? [0, 0, 0];
    if ($event === 'view') {
        $counts[0]++;
        $counts[1] += $newVisitor ? 1 : 0;
    } else {
        $counts[2]++;
    }
    $rows[$key] = $counts;
    $written = tdo_write_stats($dir, $rows, $tests, $now);
    tdo_close_data($lock);
    if (!$written) {
        return null;
    }
    return ['headline' => $headline, 'shown' => $test === null ? '' : tdo_shown_proof($test, $headline)];
}

// ---- The sign-up journal -------------------------------------------------------------------

// Appends one sign-up to the journal: a line of JSON after the guard line, under a lock that
// every request shares, so concurrent sign-ups never mix their lines. When the journal has
// grown past TDO_JOURNAL_MAX_BYTES it is set aside first and a new one begins; nothing in it
// is ever replaced or deleted. False when the entry could not be written.
function tdo_journal(array $entry): bool
{
    $lock = tdo_open_data('journal-lock.php');
    if ($lock === null) {
        return false;
    }
    $dir = tdo_data_folder();
    $current = $dir . '/signups.php';
    clearstatcache();
    if (is_file($current) && filesize($current) > TDO_JOURNAL_MAX_BYTES) {
        tdo_set_journal_aside($dir, $current);
    }

    $line = json_encode($entry, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
    $written = false;
    if (is_string($line)) {
        clearstatcache();
        $fresh = !is_file($current) || filesize($current) === 0;
        $handle = @fopen($current, 'a');
        if ($handle !== false) {
            $text = ($fresh ? TDO_DATA_GUARD . "\n" : '') . $line . "\n";
            $written = fwrite($handle, $text) === strlen($text) && fflush($handle);
            fclose($handle);
        }
    }
    tdo_close_data($lock);
    return $written;
}

// Gives a full journal the first name signups-N.php that no file has (the lock is held). A
// hard link cannot take a name in use; where links are not to be had, the name is checked
// first. When neither works the journal simply grows on: it is never renamed over a file.
function tdo_set_journal_aside(string $dir, string $current): void
{
    for ($n = 1; $n < 100000; $n++) {
        $aside = $dir . '/signups-' . $n . '.php';
        if (file_exists($aside)) {
            continue;
        }
        if (@link($current, $aside)) {
            // Never one entry under two names: a journal that cannot leave its name keeps it.
            if (!@unlink($current)) {
                @unlink($aside);
            }
        } elseif (!file_exists($aside)) {
            @rename($current, $aside);
        }
        return;
    }
}

// ---- The owner's copy ------------------------------------------------------------------------

// This site's own mail domain: the domain set in Tandeo, else the host the page was asked from.
function tdo_mail_domain(string $domain): string
{
    $host = preg_replace('~^[a-z]+://~i', '', $domain);
    $host = strtolower(preg_replace('~[/:?#].*\z~s', '', (string) $host));
    if ($host === '' || tdo_has_controls($host) || preg_match('/^[a-z0-9.-]+\z/', $host) !== 1) {
        $host = strtolower(preg_replace('~:[0-9]+\z~', '', (string) ($_SERVER['HTTP_HOST'] ?? '')));
    }
    if (preg_match('/^[a-z0-9.-]+\z/', $host) !== 1) {
        return 'localhost';
    }
    return preg_replace('/^www\./', '', $host);
}

// Sends the owner a copy of the sign-up from an address at this site's own domain, which mail
// hosts accept, with Reply-To the subscriber. Whether it went out changes nothing else.
function tdo_send_copy(string $copyTo, string $domain, string $name, string $email, string $body,
                       string $note, string $subject = 'New sign-up'): void
{
    if (!tdo_valid_email($copyTo)) {
        return;
    }
    $headers = 'From: ' . tdo_mailbox('Sign-up form', 'signups@' . tdo_mail_domain($domain)) . "\r\n"
        . 'Reply-To: ' . tdo_mailbox($name, $email) . "\r\n"
        . "MIME-Version: 1.0\r\n"
        . "Content-Type: text/plain; charset=UTF-8\r\n"
        . "Content-Transfer-Encoding: 8bit";
    @mail($copyTo, $subject, $note . "\n" . $body, $headers);
}

// Hands one sign-up to the autoresponder: the main one, or the choice's own. Returns whether
// the mailer took it, the reason when not, and the message's text (for the owner's copy).
function tdo_hand_over(?array $settings, string $name, string $email, int $choice, int $time): array
{
    $to = $settings['AR'] ?? '';
    if ($choice > 0 && $settings !== null && $settings['AR' . $choice] !== '') {
        $to = $settings['AR' . $choice];
    }
    $domain = $settings['DOMAIN'] ?? '';
    $body = "Please add me to your list.\n\n"
        . 'First name: ' . $name . "\n"
        . 'E-mail: ' . $email . "\n"
        . ($choice > 0 ? 'Choice: ' . $choice . "\n" : '')
        . ($domain !== '' && !tdo_has_controls($domain) ? 'Signed up at: ' . $domain . "\n" : '')
        . 'Date: ' . gmdate('D, d M Y H:i:s', $time) . " GMT\n";
    $headers = 'From: ' . tdo_mailbox($name, $email) . "\r\n"
        . "MIME-Version: 1.0\r\n"
        . "Content-Type: text/plain; charset=UTF-8\r\n"
        . "Content-Transfer-Encoding: 8bit";
    if ($settings === null) {
        return [false, 'the settings of lgsignup.php are damaged', $body];
    }
    if (!tdo_valid_email($to)) {
        return [false, 'the autoresponder address is not usable', $body];
    }
    if (!@mail($to, 'Subscribe', $body, $headers)) {
        return [false, 'the web host\'s mailer refused the message', $body];
    }
    return [true, '', $body];
}

// ---- Trying again ------------------------------------------------------------------------------

// Puts a sign-up that was not handed over on the list of those to try again.
function tdo_queue_retry(array $entry): void
{
    $handle = tdo_open_data('retry.php');
    if ($handle === null) {
        return;
    }
    $lines = tdo_data_lines($handle);
    $lines[] = json_encode($entry + ['attempts' => 1, 'next' => time() + TDO_RETRY_DELAYS[0]],
        JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
    rewind($handle);
    ftruncate($handle, 0);
    fwrite($handle, TDO_DATA_GUARD . "\n" . implode("\n", $lines) . "\n");
    tdo_close_data($handle);
}

// Tries the first sign-up that is due again, once: journals the attempt and, when it was
// delivered or is given up, tells the owner.
function tdo_retry_one(?array $settings): void
{
    $handle = tdo_open_data('retry.php');
    if ($handle === null) {
        return;
    }
    $lines = tdo_data_lines($handle);
    $now = time();
    // The one waiting longest.
    $due = null;
    foreach ($lines as $i => $line) {
        $item = json_decode($line, true);
        if (is_array($item) && isset($item['next'], $item['attempts'], $item['email'])
            && (int) $item['next'] <= $now && ($due === null || (int) $item['next'] < $due[1]['next'])) {
            $due = [$i, $item];
        }
    }
    if ($due !== null) {
        [$i, $item] = $due;
        $choice = (int) ($item['choice'] ?? 0);
        $signedUp = strtotime((string) ($item['time'] ?? '')) ?: $now;
        $attempt = (int) $item['attempts'] + 1;
        [$mailed, $reason, $body] = tdo_hand_over($settings, (string) ($item['fname'] ?? ''),
            (string) $item['email'], $choice, $signedUp);
        $givenUp = !$mailed && $attempt > count(TDO_RETRY_DELAYS);
        tdo_journal([
            'time' => gmdate('Y-m-d\TH:i:s\Z', $now),
            'fname' => (string) ($item['fname'] ?? ''),
            'email' => (string) $item['email'],
            'choice' => $choice > 0 ? (string) $choice : '',
            'page' => (string) ($item['page'] ?? ''),
            'mailed' => $mailed,
            'reason' => $reason . ($givenUp ? ' (given up)' : ''),
            'id' => (string) ($item['id'] ?? ''),
            'attempt' => $attempt,
        ]);
        if ($mailed || $givenUp) {
            unset($lines[$i]);
            if ($settings !== null) {
                $when = 'The sign-up of ' . $item['time'] . ' (UTC)';
                tdo_send_copy($settings['COPYTO'], $settings['DOMAIN'], (string) ($item['fname'] ?? ''),
                    (string) $item['email'], $body, $mailed
                    ? $when . " was handed to the autoresponder at attempt $attempt.\n"
                    : $when . " could NOT be handed to the autoresponder after $attempt attempts ("
                        . $reason . "). It is given up: add this subscriber by hand.\n",
                    $mailed ? 'Sign-up delivered' : 'Sign-up given up');
            }
        } else {
            $item['attempts'] = $attempt;
            $item['next'] = $now + TDO_RETRY_DELAYS[$attempt - 1];
            $lines[$i] = json_encode($item, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
        }
        rewind($handle);
        ftruncate($handle, 0);
        fwrite($handle, TDO_DATA_GUARD . "\n" . ($lines ? implode("\n", $lines) . "\n" : ''));
    }
    tdo_close_data($handle);
}

// ---- Pages the script answers with ---------------------------------------------------------

// Without a usable token (scripts off, or a page left open for days) the visitor confirms the
// sign-up once on a page that carries a fresh token.
function tdo_confirm_page(string $name, string $email, ?string $choice, string $secret): void
{
    $hidden = function (string $field, string $value): string {
        return '<input type="hidden" name="' . $field . '" value="' . tdo_html($value) . '">';
    };
    $action = basename($_SERVER['SCRIPT_NAME'] ?? 'lgsignup.php');
    $form = '<form method="post" action="' . tdo_html($action) . '" accept-charset="UTF-8">'
        . $hidden('fname', $name) . $hidden('email', $email)
        . ($choice !== null ? $hidden('choice', $choice) : '')
        . $hidden('tdo_token', tdo_confirm_token($secret))
        . (preg_match('/^[0-9a-f.AB]{1,80}\z/', (string) tdo_field('tdo_shown')) === 1
            ? $hidden('tdo_shown', tdo_field('tdo_shown')) : '')
        . '<p><button type="submit">Yes, sign me up</button></p></form>';
    tdo_page(200, 'Please confirm your sign-up', 'Sign up ' . $email . ' to this list?',
        tdo_back_link(), 'Back to the form', $form);
}

// Remembers in this browser that the visitor has signed up, under which name, and the page
// they were sent to, so that the opt-in page can welcome them back.
function tdo_remember_subscriber(string $name, string $page): void
{
    $options = ['expires' => time() + 365 * 86400, 'path' => '/', 'secure' => tdo_https(),
        'httponly' => false, 'samesite' => 'Lax'];
    setrawcookie('tdo_name', rawurlencode($name), $options);
    if ($page !== '') {
        setrawcookie('tdo_page', rawurlencode($page), $options);
    }
}

// Tandeo asks after publishing whether the script can keep data: only whether its data folder
// is there and writable, and the name of a probe file in it, whose text the program then asks
// for over the web to see whether the folder is closed to it. Nothing else is revealed.
function tdo_answer_check(): void
{
    header('Content-Type: text/plain; charset=UTF-8');
    header('Cache-Control: no-store');
    header('X-Content-Type-Options: nosniff');
    $dir = tdo_data_folder();
    $writable = false;
    $probe = '';
    if ($dir !== null) {
        $probe = bin2hex(random_bytes(8));
        $writable = @file_put_contents($dir . '/check.txt', $probe) === strlen($probe);
        clearstatcache();
    }
    echo json_encode([
        'tandeo' => 1,
        'folder' => $dir !== null || is_dir(__DIR__ . '/' . TDO_DATA_FOLDER),
        'writable' => $writable,
        'probe' => $writable ? $probe : '',
    ]);
}

function tdo_main(): void
{
    $method = $_SERVER['REQUEST_METHOD'] ?? '';
    $settings = tdo_settings();
    // Every request gives one sign-up that is due another try.
    tdo_retry_one($settings);
    // Damaged settings still let the script keep sign-ups in its journal, signed with the
    // secret of its data folder.
    $secretSource = $settings ?? ['SECRET' => ''];
    if ($method === 'GET' && isset($_GET['check'])) {
        tdo_answer_check();
        return;
    }
    if ($method === 'GET' && isset($_GET['token'])) {
        // The opt-in page asks for a token when it opens.
        header('Content-Type: text/plain; charset=UTF-8');
        header('Cache-Control: no-store');
        header('X-Content-Type-Options: nosniff');
        // Whether the greeting's sound is here: the page offers its player only then, so a
        // visitor's browser never asks for a file that is not there.
        header('X-Tdo-Greeting: ' . (is_file(__DIR__ . '/greeting.mp3') ? '1' : '0'));
        $secret = tdo_secret($secretSource);
        tdo_earlier_secrets($secret);
        // The page asks once each time it opens in a browser with scripts: one view.
        if (isset($_GET['view'])) {
            $counted = tdo_count('view', tdo_split_test($settings));
            if ($counted !== null && $counted['shown'] !== '') {
                header('X-Tdo-Headline: ' . $counted['headline']);
                header('X-Tdo-Shown: ' . $counted['shown']);
            }
        }
        echo tdo_form_token($secret, tdo_bind());
        return;
    }
    if ($method !== 'POST') {
        header('Allow: POST');
        tdo_page(405, 'Sign up on the page', 'Please use the form on the page to sign up.',
            tdo_back_link(), 'Go to the form');
        return;
    }

    $thanks = $settings === null ? '' : tdo_target($settings['THANKS']);

    // Robots learn nothing: they are told all went well, and nothing is sent.
    $pretend = function () use ($thanks): void {
        if ($thanks !== '') {
            tdo_redirect($thanks);
        } else {
            tdo_page(200, 'Thank you', 'Thank you for signing up.');
        }
    };

    // People never see the extra field; robots fill it. Any value counts, a list too.
    if (isset($_POST['website']) && $_POST['website'] !== '') {
        $pretend();
        return;
    }

    if (!tdo_from_this_site()) {
        tdo_page(403, 'Please sign up on our page', 'This sign-up came from a page of another '
            . 'site, so it was not sent. Please use the form on our own page.',
            './', 'Go to the form');
        return;
    }

    $name = trim(tdo_field('fname') ?? '');
    $email = trim(tdo_field('email') ?? '');
    $choiceField = tdo_field('choice');
    // A sales-letter page offers no choice: one posted all the same is ignored.
    if ($settings === null || $settings['CHOICES'] !== '1') {
        $choiceField = null;
    }

    if (preg_match('//u', $name) !== 1 || preg_match('//u', $email) !== 1) {
        tdo_refuse('Your details could not be read.');
        return;
    }
    $nameLength = preg_match_all('/./us', $name);
    if ($nameLength < 1 || $nameLength > TDO_NAME_MAX || tdo_has_controls($name)) {
        tdo_refuse('Please enter your first name (up to ' . TDO_NAME_MAX . ' letters).');
        return;
    }
    if (strpbrk($name, '<>') !== false) {
        tdo_refuse('Please enter your first name without the signs < and >.');
        return;
    }
    if (!tdo_valid_email($email)) {
        tdo_refuse('Please enter a valid e-mail address.');
        return;
    }
    $choice = 0;
    if ($choiceField !== null) {
        if (preg_match('/^[1-5]\z/', $choiceField) !== 1) {
            tdo_refuse('Please pick one of the choices offered.');
            return;
        }
        $choice = (int) $choiceField;
    }

    $secret = tdo_secret($secretSource);
    $token = tdo_check_token(tdo_field('tdo_token'), $secret);
    if ($token === 'forged') {
        foreach (tdo_earlier_secrets($secret) as $earlier) {
            $before = tdo_check_token(tdo_field('tdo_token'), $earlier);
            if ($before !== 'forged') {
                $token = $before;
                break;
            }
        }
    }
    // A token this script cannot verify (one signed before the site was generated anew, or a
    // forged one) is never taken for a sign-up nor pretended to be one: the visitor confirms.
    if ($token !== 'ok') {
        tdo_confirm_page($name, $email, $choiceField, $secret);
        return;
    }

    // The chosen choice's autoresponder and page, or the main ones where the choice has none.
    $target = $thanks;
    if ($choice > 0) {
        $page = tdo_target($settings['CHOICE' . $choice]);
        if ($page !== '') {
            $target = $page;
        }
    }

    $over = tdo_over_limits($email, $secret);
    if ($over !== '') {
        tdo_page(429, 'Too many sign-ups', $over === 'full'
            ? 'This page has taken too many sign-ups in the last hour. Please try again later.'
            : 'This address, or this network, has signed up too often in the last hour. Please try '
                . 'again later.', tdo_back_link(), 'Back to the form');
        return;
    }

    // A sign-up the autoresponder cannot be handed loses nothing: the journal keeps it with the
    // reason, and later requests try it again. Only a sign-up that could neither be mailed nor
    // journaled is reported to the visitor.
    $now = time();
    [$mailed, $reason, $body] = tdo_hand_over($settings, $name, $email, $choice, $now);
    $entry = [
        'time' => gmdate('Y-m-d\TH:i:s\Z', $now),
        'fname' => $name,
        'email' => $email,
        'choice' => $choice > 0 ? (string) $choice : '',
        'page' => $target,
        'mailed' => $mailed,
        'reason' => $reason,
        'id' => bin2hex(random_bytes(8)),
    ];
    $journaled = tdo_journal($entry);
    if (!$mailed) {
        tdo_queue_retry($entry);
    }
    if ($settings !== null) {
        tdo_send_copy($settings['COPYTO'], $settings['DOMAIN'], $name, $email, $body,
            "A new subscriber signed up on your page.\n\n" . ($mailed
            ? "The sign-up was handed to the autoresponder as usual.\n"
            : "The sign-up could NOT be handed to the autoresponder (" . $reason . "). It will be "
                . "tried again over the next day; you will hear whether it went through.\n"));
    }
    if (!$mailed && !$journaled) {
        tdo_page(500, 'Sign-up not sent', 'Sorry, your sign-up could not be sent just now. '
            . 'Please try again later.', tdo_back_link(), 'Back to the form');
        return;
    }

    tdo_count('signup', tdo_split_test($settings), tdo_field('tdo_shown'), $email);
    tdo_remember_subscriber($name, tdo_site_path($target));
    if ($target === '') {
        tdo_page(200, 'Thank you, ' . $name, 'Thank you for signing up. Please check your e-mail.');
        return;
    }
    tdo_redirect(tdo_with_name($target, $name));
}

tdo_main();

__halt_compiler();
AR|[AR EMAIL ADDRESS]
THANKS|[THANKS URL]
DOMAIN|[DOMAIN]
CHOICE1|[CHOICE01]
CHOICE2|[CHOICE02]
CHOICE3|[CHOICE03]
CHOICE4|[CHOICE04]
CHOICE5|[CHOICE05]
AR1|[AR01]
AR2|[AR02]
AR3|[AR03]
AR4|[AR04]
AR5|[AR05]
SECRET|[SIGNING SECRET]
COPYTO|[COPY TO]
CHOICES|[CHOICES MODE]
SPLIT|[SPLIT TEST]
