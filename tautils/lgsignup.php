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
 *
 * The files of the data folder are written by tdostore.php beside this script.
 */

// No message of PHP's ever reaches a visitor, whatever the host shows: they go to the server's
// error log. What a host forces on (display_errors as an administrator's setting) is caught
// here: warnings by the handler, and a fatal error's text is dropped with the answer it spoilt.
@ini_set('display_errors', '0');
@ini_set('html_errors', '0');
@ini_set('log_errors', '1');
set_error_handler(function (int $level, string $message, string $file = '', int $line = 0): bool {
    if ((error_reporting() & $level) !== 0) {
        error_log('Tandeo sign-up script: ' . $message . ' in ' . basename($file) . ' on line ' . $line);
    }
    return true;
});
ob_start();
register_shutdown_function(function (): void {
    $error = error_get_last();
    if ($error === null || ($error['type'] & (E_ERROR | E_PARSE | E_CORE_ERROR | E_COMPILE_ERROR)) === 0) {
        return;
    }
    while (ob_get_level() > 0) {
        ob_end_clean();
    }
    if (!headers_sent()) {
        http_response_code(500);
        header('Content-Type: text/plain; charset=UTF-8');
        header('Cache-Control: no-store');
    }
    echo "Sorry, your sign-up could not be taken just now. Please try again later.\n";
});

define('TDO_SIGNUP', true);
const TDO_STORE_FILE = 'tdostore.php';
if (is_file(__DIR__ . '/' . TDO_STORE_FILE)) {
    require __DIR__ . '/' . TDO_STORE_FILE;
}

// ---- Limits against abuse. Change them here; the installation notes explain each. -------
// At most this many sign-ups for one e-mail address in TDO_LIMIT_WINDOW seconds.
const TDO_MAX_PER_ADDRESS = 3;
// At most this many sign-ups from one visitor's network address (an IPv6 /64 network, which
// one household or server usually holds whole, counts as one address) in TDO_LIMIT_WINDOW
// seconds.
const TDO_MAX_PER_CLIENT = 20;
// At most this many from one IPv6 /48 network, the most a single site is usually given.
const TDO_MAX_PER_NETWORK = 100;
const TDO_LIMIT_WINDOW = 3600;
// The most sign-ups remembered for the limits within TDO_LIMIT_WINDOW (about 120 bytes each in
// the data folder, read and written once per sign-up). A sign-up still counts for the whole
// window: when this many are remembered, nothing recent is forgotten (so that nobody can flush
// a counter by signing up many other addresses from many networks); instead each further
// sign-up in that hour is confirmed by hand on a page of its own, which a person does in a
// click, and is let through when its address and network are still under their limits.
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

// ---- The secret, the form token and the limits ---------------------------------------------

// The secret that signs form tokens and disguises addresses in the data files: the one Tandeo
// wrote into the settings, or one this script makes and keeps in its data folder.
function tdo_secret(array $settings): string
{
    if (preg_match('/^[0-9a-f]{32,}\z/', $settings['SECRET']) === 1) {
        return $settings['SECRET'];
    }
    $fallback = hash('sha256', __FILE__ . php_uname() . filemtime(__FILE__));
    $lock = tdo_lock('secrets-lock.php');
    if ($lock === null) {
        return $fallback;
    }
    $kept = tdo_read_records('secret.php', function (string $line): ?string {
        return preg_match('/^[0-9a-f]{64}\z/', $line) === 1 ? $line : null;
    });
    $secret = $kept[0] ?? bin2hex(random_bytes(32));
    if (!$kept && !tdo_replace('secret.php', [$secret])) {
        // A secret that could not be kept would sign forms that no later request accepts.
        $secret = $fallback;
    }
    tdo_unlock($lock);
    return $secret;
}

// The secrets this script signed forms with before the site was generated anew (a generation
// in another folder makes a new one), so that a form opened before the new script was uploaded
// still signs up: each is kept for TDO_FORM_MAX_AGE after it was replaced, and forgotten after
// that, so that a secret that was replaced signs nothing for ever. Notes the secret in use as
// it goes.
function tdo_earlier_secrets(string $secret): array
{
    $lock = tdo_lock('secrets-lock.php');
    if ($lock === null) {
        return [];
    }
    $now = time();
    $current = '';
    $earlier = [];
    $expired = false;
    foreach (tdo_read_lines('secrets.php') as $line) {
        $parts = explode(' ', $line);
        if (count($parts) !== 2 || preg_match('/^[0-9a-f]{32,}\z/', $parts[1]) !== 1) {
            continue;
        }
        if ($parts[0] === 'current') {
            $current = $parts[1];
        } elseif (ctype_digit($parts[0]) && (int) $parts[0] > $now - TDO_FORM_MAX_AGE
            && (int) $parts[0] <= $now) {
            $earlier[$parts[1]] = (int) $parts[0];
        } else {
            $expired = true;
        }
    }
    if ($current !== $secret || $expired) {
        if ($current !== '' && $current !== $secret) {
            $earlier[$current] = $now;
        }
        unset($earlier[$secret]);
        $lines = ['current ' . $secret];
        foreach ($earlier as $old => $replaced) {
            $lines[] = $replaced . ' ' . $old;
        }
        tdo_replace('secrets.php', $lines);
    }
    tdo_unlock($lock);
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

// 'ok' (a form's token), 'confirmed' (the confirmation page's), 'missing', 'early' (sent too
// soon after it was issued), 'stale' (too long after) or 'forged' (also a token of another
// browser, and a confirmation that does not come from this site's own page).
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
    if ($age > TDO_FORM_MAX_AGE) {
        return 'stale';
    }
    return $bound ? 'ok' : 'confirmed';
}

// The visitor's networks as the limits count them, each with its limit: an IPv4 address; an
// IPv6 address by its /64 network, which one household or server usually holds whole, and by
// its /48, the most one site is usually given.
function tdo_client_networks(): array
{
    $address = (string) ($_SERVER['REMOTE_ADDR'] ?? '');
    $packed = @inet_pton($address);
    if (is_string($packed) && strlen($packed) === 16) {
        return ['client|' . bin2hex(substr($packed, 0, 8)) => TDO_MAX_PER_CLIENT,
            'network|' . bin2hex(substr($packed, 0, 6)) => TDO_MAX_PER_NETWORK];
    }
    return ['client|' . $address => TDO_MAX_PER_CLIENT];
}

// The visitor's network as the statistics tell visitors apart.
function tdo_client(): string
{
    return (string) array_key_first(tdo_client_networks());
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
// time, and the disguised keys of its mailbox and of its client's networks. Nothing that still
// counts is ever forgotten: with TDO_MAX_REMEMBERED sign-ups in the window, the next is 'full'
// unless it was confirmed by hand ($confirmed), which lets it through uncounted when its
// address and networks are under their limits.
function tdo_over_limits(string $email, string $secret, bool $confirmed): string
{
    $lock = tdo_lock('limits-lock.php');
    if ($lock === null) {
        return '';
    }
    $now = time();
    $keys = ['a' . tdo_sign('address|' . tdo_mailbox_key($email), $secret) => TDO_MAX_PER_ADDRESS];
    foreach (tdo_client_networks() as $network => $max) {
        $keys['c' . tdo_sign($network, $secret)] = $max;
    }
    $counts = array_fill_keys(array_keys($keys), 0);
    $kept = tdo_read_records('limits.php', function (string $line) use ($now): ?string {
        $parts = explode(' ', $line);
        return count($parts) >= 2 && ctype_digit($parts[0]) && (int) $parts[0] > $now - TDO_LIMIT_WINDOW
            ? $line : null;
    });
    foreach ($kept as $line) {
        foreach (array_slice(explode(' ', $line), 1) as $key) {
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
    $full = count($kept) >= TDO_MAX_REMEMBERED;
    if ($over === '' && $full && !$confirmed) {
        $over = 'full';
    }
    if ($over === '' && !$full) {
        $kept[] = $now . ' ' . implode(' ', array_keys($keys));
    }
    // What a full disk keeps from being written still lets the sign-up through.
    tdo_replace('limits.php', $kept);
    tdo_unlock($lock);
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

// Today's salt: a new random one on a new day, and the day before's deleted with the list of
// its visitors (first, and also on a full disk: deleting needs no room). '' when the data
// folder cannot keep one. Called under the counting lock.
function tdo_stats_salt(string $day): string
{
    foreach (tdo_read_lines('stats-salt.php') as $line) {
        if (preg_match('/^(\d{4}-\d{2}-\d{2}) ([0-9a-f]{64})\z/', $line, $m) === 1 && $m[1] === $day) {
            return $m[2];
        }
    }
    if (!tdo_delete('visitors.php') || !tdo_delete('stats-salt.php')) {
        return '';
    }
    $salt = bin2hex(random_bytes(32));
    return tdo_replace('stats-salt.php', [$day . ' ' . $salt]) ? $salt : '';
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
// runs) and the fingerprint of its two headlines; "unread 2" counts the lines that could not
// be read since the file began, which Tandeo's statistics name. Read under the counting lock.
function tdo_read_stats(): array
{
    $rows = [];
    $tests = [];
    $unread = 0;
    $skipped = 0;
    foreach (tdo_read_lines('stats.php', $skipped) as $line) {
        if (preg_match('/^(\d{4}-\d{2}-\d{2}) ([AB]) (\d{1,15}) (\d{1,15}) (\d{1,15})(?: ([0-9a-f]{8,32}))?\z/',
            $line, $m) === 1) {
            $rows[$m[1] . ' ' . $m[2] . ' ' . ($m[6] ?? '')] = [(int) $m[3], (int) $m[4], (int) $m[5]];
        } elseif (preg_match('/^test ([0-9a-f]{8,32}) (\d{4}-\d{2}-\d{2}) (\d{4}-\d{2}-\d{2}|-) '
            . '([0-9a-f]{1,64}|-)\z/', $line, $m) === 1) {
            $tests[$m[1]] = [$m[2], $m[3], $m[4]];
        } elseif (preg_match('/^unread (\d{1,15})\z/', $line, $m) === 1) {
            $unread += (int) $m[1];
        } else {
            $skipped++;
        }
    }
    return [$rows, $tests, $unread + $skipped];
}

// Writes the statistics file whole. Days outside a test are kept for TDO_STATS_DAYS days; the
// days of a split test are kept with it, so that its verdict always looks at all of them.
function tdo_write_stats(array $rows, array $tests, int $unread, int $now): bool
{
    $oldest = gmdate('Y-m-d', $now - TDO_STATS_DAYS * 86400);
    ksort($rows);
    $lines = $unread > 0 ? ['unread ' . $unread] : [];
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
    return tdo_replace('stats.php', $lines);
}

// The split test that runs now, as [name, key], under the counting lock; null when none runs.
// A page whose two headlines ($fingerprint) differ from the running test's begins a new test,
// with a key of its own; a page without a second headline ends the running one. The key picks
// each visitor's headline for the whole test and is never shown to anyone; the test's
// sign-up fingerprints (split-signups.php) go with it.
function tdo_split_current(string $fingerprint, array &$tests, string $day): ?array
{
    $current = null;
    foreach (tdo_read_lines('split-test.php') as $line) {
        if (preg_match('/^([0-9a-f]{8,32}) ([0-9a-f]{1,64}) ([0-9a-f]{64})\z/', $line, $m) === 1
            && isset($tests[$m[1]]) && $tests[$m[1]][1] === '-' && $tests[$m[1]][2] === $m[2]) {
            $current = [$m[1], $m[3]];
        }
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
        tdo_delete('split-test.php');
        tdo_delete('split-signups.php');
    }
    if ($fingerprint === '') {
        return null;
    }
    $name = bin2hex(random_bytes(4));
    $key = bin2hex(random_bytes(32));
    if (!tdo_delete('split-signups.php')
        || !tdo_replace('split-test.php', [$name . ' ' . $fingerprint . ' ' . $key])) {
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
    $lock = tdo_lock('stats-lock.php');
    if ($lock === null) {
        return null;
    }
    $now = time();
    $day = gmdate('Y-m-d', $now);
    $salt = tdo_stats_salt($day);
    if ($salt === '') {
        tdo_unlock($lock);
        return null;
    }
    [$rows, $tests, $unread] = tdo_read_stats();
    $testsBefore = $tests;
    $test = tdo_split_current($split, $tests, $day);
    $agent = tdo_client() . "\n" . (string) ($_SERVER['HTTP_USER_AGENT'] ?? '');
    // A visitor seen before a test began that day is a visitor of the test all the same.
    $visitor = substr(hash_hmac('sha256', $agent . "\n" . ($test[0] ?? ''), $salt), 0, 16);
    // Searched as whole lines, so that a list that lost its guard line, or ends in a line a
    // write did not finish, still knows every visitor it holds.
    $visitors = "\n" . tdo_read_text('visitors.php');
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
        $counted = $headline !== ''
            && strpos("\n" . tdo_read_text('split-signups.php'), "\n" . $mailbox . "\n") === false
            && tdo_append('split-signups.php', [$mailbox]);
    } else {
        $counted = $known;
    }
    if (!$counted) {
        if ($tests !== $testsBefore) {
            tdo_write_stats($rows, $tests, $unread, $now);
        }
        tdo_unlock($lock);
        return null;
    }
    $newVisitor = false;
    if ($event === 'view' && !$known && substr_count($visitors, "\n") <= TDO_STATS_MAX_VISITORS) {
        $newVisitor = tdo_append('visitors.php', [$visitor]);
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
    $written = tdo_write_stats($rows, $tests, $unread, $now);
    tdo_unlock($lock);
    if (!$written) {
        return null;
    }
    return ['headline' => $headline, 'shown' => $test === null ? '' : tdo_shown_proof($test, $headline)];
}

// ---- The sign-up journal -------------------------------------------------------------------

// Appends one sign-up to the journal: a line of JSON on a line of its own, under a lock that
// every request shares, so concurrent sign-ups never mix their lines. When the journal has
// grown past TDO_JOURNAL_MAX_BYTES it is set aside first and a new one begins; nothing in it
// is ever replaced or deleted. False when the entry could not be written, and then nothing of
// it is there.
function tdo_journal(array $entry): bool
{
    $line = json_encode($entry, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
    $lock = is_string($line) ? tdo_lock('journal-lock.php') : null;
    if ($lock === null) {
        return false;
    }
    $dir = tdo_data_folder();
    $current = $dir . '/signups.php';
    clearstatcache();
    if (is_file($current) && filesize($current) > TDO_JOURNAL_MAX_BYTES) {
        tdo_set_journal_aside($dir, $current);
    }
    $written = tdo_append('signups.php', [$line]);
    tdo_unlock($lock);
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

// An entry of the list of sign-ups to try again, or null when its line cannot be read. Every
// field but the address has a sound default, and a value that is not text reads as none; the
// entry as written is kept in 'raw', so that rewriting it loses nothing.
function tdo_retry_item(string $line): ?array
{
    $raw = json_decode($line, true);
    if (!is_array($raw)) {
        return null;
    }
    $text = function (string $key) use ($raw): string {
        $value = $raw[$key] ?? '';
        return is_string($value) || is_int($value) ? (string) $value : '';
    };
    $email = $text('email');
    if (!tdo_valid_email($email)) {
        return null;
    }
    return ['raw' => $raw, 'time' => $text('time'), 'fname' => $text('fname'), 'email' => $email,
        'choice' => (int) $text('choice'), 'page' => $text('page'), 'id' => $text('id'),
        'attempts' => max(1, (int) $text('attempts')), 'next' => (int) $text('next')];
}

// Puts a sign-up that was not handed over on the list of those to try again. False when it
// could not be, and then nothing of it is on the list.
function tdo_queue_retry(array $entry): bool
{
    $line = json_encode($entry + ['attempts' => 1, 'next' => time() + TDO_RETRY_DELAYS[0]],
        JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
    $lock = is_string($line) ? tdo_lock('retry-lock.php') : null;
    if ($lock === null) {
        return false;
    }
    $queued = tdo_append('retry.php', [$line]);
    tdo_unlock($lock);
    return $queued;
}

// Takes one entry off the list, or puts it back changed, under the list's lock: the entry is
// found by its line as it was written. Lines that cannot be read stay as they are.
function tdo_update_retry(string $line, ?array $changed): bool
{
    $lock = tdo_lock('retry-lock.php');
    if ($lock === null) {
        return false;
    }
    $lines = tdo_read_lines('retry.php');
    $at = array_search($line, $lines, true);
    $updated = false;
    if ($at !== false) {
        if ($changed === null) {
            unset($lines[$at]);
        } else {
            $lines[$at] = json_encode($changed, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
        }
        $updated = tdo_replace('retry.php', array_values($lines));
    }
    tdo_unlock($lock);
    return $updated;
}

// Tries the first sign-up that is due again, once: journals the attempt and, when it was
// delivered or is given up, tells the owner. The entry is claimed first, its next attempt set
// and the list written whole: a request that cannot write the list tries nothing, so that no
// sign-up is handed over twice, and one killed while the mailer works leaves the entry to a
// later attempt. A request that finds another one trying goes on at once.
function tdo_retry_one(?array $settings): void
{
    $lock = tdo_lock('retry-lock.php', false);
    if ($lock === null) {
        return;
    }
    $now = time();
    // The one waiting longest.
    $due = null;
    foreach (tdo_read_lines('retry.php') as $line) {
        $item = tdo_retry_item($line);
        if ($item !== null && $item['next'] <= $now && ($due === null || $item['next'] < $due['next'])) {
            $due = $item + ['line' => $line];
        }
    }
    tdo_unlock($lock);
    if ($due === null) {
        return;
    }
    $attempt = $due['attempts'] + 1;
    $claimed = array_merge($due['raw'], ['attempts' => $attempt,
        'next' => $now + (TDO_RETRY_DELAYS[$attempt - 1] ?? TDO_RETRY_DELAYS[count(TDO_RETRY_DELAYS) - 1])]);
    if (!tdo_update_retry($due['line'], $claimed)) {
        return;
    }
    $signedUp = strtotime($due['time']) ?: $now;
    [$mailed, $reason, $body] = tdo_hand_over($settings, $due['fname'], $due['email'], $due['choice'], $signedUp);
    $givenUp = !$mailed && $attempt > count(TDO_RETRY_DELAYS);
    tdo_journal([
        'time' => gmdate('Y-m-d\TH:i:s\Z', $now),
        'fname' => $due['fname'],
        'email' => $due['email'],
        'choice' => $due['choice'] > 0 ? (string) $due['choice'] : '',
        'page' => $due['page'],
        'mailed' => $mailed,
        'reason' => $reason . ($givenUp ? ' (given up)' : ''),
        'id' => $due['id'],
        'attempt' => $attempt,
    ]);
    if (!$mailed && !$givenUp) {
        return;
    }
    $line = json_encode($claimed, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
    tdo_update_retry(is_string($line) ? $line : '', null);
    if ($settings !== null) {
        $when = $due['time'] !== '' ? 'The sign-up of ' . $due['time'] . ' (UTC)'
            : 'A sign-up (of a time that was not recorded)';
        tdo_send_copy($settings['COPYTO'], $settings['DOMAIN'], $due['fname'], $due['email'], $body,
            $mailed
            ? $when . " was handed to the autoresponder at attempt $attempt.\n"
            : $when . " could NOT be handed to the autoresponder after $attempt attempts ("
                . $reason . "). It is given up: add this subscriber by hand.\n",
            $mailed ? 'Sign-up delivered' : 'Sign-up given up');
    }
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

// Tandeo asks after publishing whether the script can keep data: whether its store and its data
// folder are there and writable, the room left on the folder's disk, how many sign-ups could not
// be written to the journal and when the last was, and the name of a probe file in the folder,
// whose text the program then asks for over the web to see whether the folder is closed to it.
// Nothing else is revealed.
function tdo_answer_check(): void
{
    header('Content-Type: text/plain; charset=UTF-8');
    header('Cache-Control: no-store');
    header('X-Content-Type-Options: nosniff');
    $store = function_exists('tdo_data_folder');
    $dir = $store ? tdo_data_folder() : null;
    $writable = false;
    $probe = '';
    if ($dir !== null) {
        // The probe stays the same from one check to the next, so that a check asked twice at
        // once (a client that sends its request again) names the text the file holds.
        $probe = (string) @file_get_contents($dir . '/check.txt', false, null, 0, 64);
        if (preg_match('/^[0-9a-f]{16}\z/', $probe) !== 1) {
            $probe = bin2hex(random_bytes(8));
        }
        $writable = @file_put_contents($dir . '/check.txt', $probe) === strlen($probe);
        clearstatcache();
    }
    [$unjournaled, $last] = $dir !== null ? tdo_unjournaled() : [0, ''];
    $free = $dir !== null ? tdo_free_room() : null;
    echo json_encode([
        'tandeo' => 1,
        'store' => $store,
        'folder' => $dir !== null || is_dir(__DIR__ . '/tandeo-data'),
        'writable' => $writable,
        'probe' => $writable ? $probe : '',
        'free' => $free === null ? null : (int) min($free, 9.0e15),
        'unjournaled' => $unjournaled,
        'lastUnjournaled' => $last,
    ]);
}

function tdo_main(): void
{
    $method = $_SERVER['REQUEST_METHOD'] ?? '';
    if ($method === 'GET' && isset($_GET['check'])) {
        tdo_answer_check();
        return;
    }
    if (!function_exists('tdo_data_folder')) {
        // Uploaded without its store: nothing could be kept, so nothing is taken.
        tdo_page(503, 'Sign-up not available', 'Sorry, this page cannot take sign-ups just now. '
            . 'Please try again later.', tdo_back_link(), 'Back to the form');
        return;
    }
    $settings = tdo_settings();
    // Every request gives one sign-up that is due another try.
    tdo_retry_one($settings);
    // Damaged settings still let the script keep sign-ups in its journal, signed with the
    // secret of its data folder.
    $secretSource = $settings ?? ['SECRET' => ''];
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
    if ($token !== 'ok' && $token !== 'confirmed') {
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

    $over = tdo_over_limits($email, $secret, $token === 'confirmed');
    if ($over === 'full') {
        // So many sign-ups this hour that a flood is likely: a person still gets through, by
        // confirming on a page of its own.
        tdo_confirm_page($name, $email, $choiceField, $secret);
        return;
    }
    if ($over !== '') {
        tdo_page(429, 'Too many sign-ups', 'This address, or this network, has signed up too '
            . 'often in the last hour. Please try again later.', tdo_back_link(), 'Back to the form');
        return;
    }

    // A sign-up the autoresponder cannot be handed loses nothing: the journal keeps it with the
    // reason, and the list of sign-ups to try again keeps it until a later request hands it
    // over. The visitor hears of success when it was handed over or kept, and of a failure only
    // when it was neither, and then nothing of it is kept anywhere.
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
    $queued = !$mailed && tdo_queue_retry($entry);
    if (!$journaled) {
        tdo_note_unjournaled($now);
    }
    if ($settings !== null) {
        $unkept = "It could NOT be written to the sign-up journal on your site, whose data folder "
            . "is full or cannot be written, so it is missing from the sign-ups Tandeo downloads. "
            . "Make room on your web space.\n";
        if ($mailed) {
            $note = "The sign-up was handed to the autoresponder as usual.\n" . ($journaled ? '' : $unkept);
        } elseif ($queued) {
            $note = "The sign-up could NOT be handed to the autoresponder (" . $reason . "). It will be "
                . "tried again over the next day; you will hear whether it went through.\n"
                . ($journaled ? '' : $unkept);
        } elseif ($journaled) {
            $note = "The sign-up could NOT be handed to the autoresponder (" . $reason . "), and it "
                . "could not be put on the list to try again: your site's data folder is full or "
                . "cannot be written. It is in the sign-up journal. Add this subscriber by hand.\n";
        } else {
            $note = "The sign-up could NOT be handed to the autoresponder (" . $reason . "), and it "
                . "could not be kept on your site either: its data folder is full or cannot be "
                . "written. The visitor was told that the sign-up failed and to try again later. "
                . "Make room on your web space.\n";
        }
        tdo_send_copy($settings['COPYTO'], $settings['DOMAIN'], $name, $email, $body,
            "A new subscriber signed up on your page.\n\n" . $note);
    }
    if (!$mailed && !$journaled && !$queued) {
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
