<?php
/*
 * Tandeo's data store: the one place that writes the files of the sign-up script's data folder
 * "tandeo-data" (the sign-up journal, the list of sign-ups to try again, the limits, the signing
 * secrets, the statistics). lgsignup.php includes it; asked for directly, it answers nothing.
 *
 * Whatever happens to the server, a data file never says what did not happen:
 * - an append starts on a line of its own whatever the file ends with, and a write that fails
 *   takes back what it wrote, so a half-written line never hides a whole one after it;
 * - a rewrite goes to a new file beside the old one and is renamed over it only once it is
 *   written whole: a full disk or a killed request leaves the old file as it was;
 * - a line that cannot be read is skipped and counted, never a reason to drop the rest.
 */

if (!defined('TDO_SIGNUP')) {
    http_response_code(404);
    exit;
}

const TDO_DATA_FOLDER = 'tandeo-data';
// The first line of every data file: asked for through the web, the file prints nothing.
const TDO_DATA_GUARD = '<?php exit; ?>';
// A sign-up that could not be written to the journal leaves an empty file of this name and the
// time in the data folder (an empty file needs no room on the disk, only a name), so that the
// owner hears of it when Tandeo asks the script after publishing.
const TDO_UNJOURNALED_PREFIX = 'unjournaled-';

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
        if (!is_file($path) && !tdo_write_whole($path, $text)) {
            return $folder = null;
        }
    }
    return $folder = $dir;
}

// Writes a file of the folder whole under a new name beside it and renames it over the old one;
// false, with the old file as it was, when any of it could not be written.
function tdo_write_whole(string $path, string $text): bool
{
    $part = preg_replace('/(\.php)?\z/', '.part$1', $path, 1);
    $handle = @fopen($part, 'wb');
    if ($handle === false) {
        return false;
    }
    $written = @fwrite($handle, $text) === strlen($text) && @fflush($handle);
    $written = @fclose($handle) && $written;
    if (!$written || !@rename($part, $path)) {
        @unlink($part);
        return false;
    }
    return true;
}

// A lock on one of the folder's lock files, which every request that reads and writes the files
// it guards takes first (a data file itself is replaced by each rewrite, so it cannot be the
// lock). Waits for the lock, or returns null at once when $wait is false and another request
// holds it; null too when the folder cannot be used.
function tdo_lock(string $name, bool $wait = true)
{
    $dir = tdo_data_folder();
    if ($dir === null) {
        return null;
    }
    $handle = @fopen($dir . '/' . $name, 'c');
    if ($handle === false) {
        return null;
    }
    if (!@flock($handle, $wait ? LOCK_EX : LOCK_EX | LOCK_NB)) {
        fclose($handle);
        return null;
    }
    return $handle;
}

function tdo_unlock($handle): void
{
    @flock($handle, LOCK_UN);
    @fclose($handle);
}

// The text of a data file, '' when there is none.
function tdo_read_text(string $name): string
{
    $dir = tdo_data_folder();
    if ($dir === null) {
        return '';
    }
    $text = @file_get_contents($dir . '/' . $name);
    return is_string($text) ? $text : '';
}

// The whole lines of a data file, without its guard lines and blank lines. A last line without
// its line end is one that a write did not finish: it is left out and counted in $unfinished.
function tdo_read_lines(string $name, int &$unfinished = 0): array
{
    $text = tdo_read_text($name);
    $unfinished = 0;
    $lines = explode("\n", $text);
    if (array_pop($lines) !== '') {
        $unfinished = 1;
    }
    $kept = [];
    foreach ($lines as $line) {
        $line = rtrim($line, "\r");
        if ($line !== '' && $line !== TDO_DATA_GUARD) {
            $kept[] = $line;
        }
    }
    return $kept;
}

// The records of a data file: each whole line that $parse turns into a value other than null,
// in order; the number of lines it could not read in $skipped (an unfinished last line too).
function tdo_read_records(string $name, callable $parse, int &$skipped = 0): array
{
    $records = [];
    $lines = tdo_read_lines($name, $skipped);
    foreach ($lines as $line) {
        $record = $parse($line);
        if ($record === null) {
            $skipped++;
        } else {
            $records[] = $record;
        }
    }
    return $records;
}

// Appends lines to a data file, under the lock that guards it: all of them or, when any byte
// could not be written, none (what was written is taken back). They start on a line of their
// own whatever the file ends with, so that a line an earlier write left unfinished stays a line
// of its own that readers skip. A new file begins with its guard line.
function tdo_append(string $name, array $lines): bool
{
    $dir = tdo_data_folder();
    if ($dir === null || !$lines) {
        return $dir !== null;
    }
    $handle = @fopen($dir . '/' . $name, 'cb+');
    if ($handle === false) {
        return false;
    }
    $stat = @fstat($handle);
    $size = $stat === false ? -1 : (int) $stat['size'];
    $prefix = '';
    if ($size === 0) {
        $prefix = TDO_DATA_GUARD . "\n";
    } elseif ($size > 0 && (@fseek($handle, -1, SEEK_END) !== 0 || @fread($handle, 1) !== "\n")) {
        $prefix = "\n";
    }
    $text = $prefix . implode("\n", $lines) . "\n";
    $written = $size >= 0 && @fseek($handle, 0, SEEK_END) === 0
        && @fwrite($handle, $text) === strlen($text) && @fflush($handle);
    if (!$written && $size >= 0) {
        @ftruncate($handle, $size);
    }
    return @fclose($handle) && $written;
}

// Replaces a data file's lines whole, under the lock that guards it: written beside it with its
// guard line first, then renamed over it, so that a reader never sees half of it and a failed
// write leaves it as it was.
function tdo_replace(string $name, array $lines): bool
{
    $dir = tdo_data_folder();
    if ($dir === null) {
        return false;
    }
    $text = TDO_DATA_GUARD . "\n" . ($lines ? implode("\n", $lines) . "\n" : '');
    return tdo_write_whole($dir . '/' . $name, $text);
}

// Deletes a data file; true when it is gone. Deleting needs no room, so it works on a full disk.
function tdo_delete(string $name): bool
{
    $dir = tdo_data_folder();
    if ($dir === null) {
        return false;
    }
    $path = $dir . '/' . $name;
    return (@unlink($path) || !file_exists($path));
}

// The free room on the data folder's disk in bytes, or null when the host does not say.
function tdo_free_room(): ?float
{
    $dir = tdo_data_folder();
    if ($dir === null || !function_exists('disk_free_space')) {
        return null;
    }
    $free = @disk_free_space($dir);
    return is_float($free) || is_int($free) ? (float) $free : null;
}

// Notes that a sign-up could not be written to the journal. False when not even that could be
// noted.
function tdo_note_unjournaled(int $time): bool
{
    $dir = tdo_data_folder();
    if ($dir === null) {
        return false;
    }
    $name = TDO_UNJOURNALED_PREFIX . gmdate('Ymd\THis\Z', $time) . '-' . bin2hex(random_bytes(4)) . '.php';
    $handle = @fopen($dir . '/' . $name, 'xb');
    return $handle !== false && @fclose($handle);
}

// How many sign-ups could not be written to the journal, and the time of the last (UTC, ''
// when none).
function tdo_unjournaled(): array
{
    $dir = tdo_data_folder();
    $names = $dir === null ? [] : (@glob($dir . '/' . TDO_UNJOURNALED_PREFIX . '*.php') ?: []);
    $last = '';
    foreach ($names as $name) {
        if (preg_match('/(\d{8}T\d{6}Z)-[0-9a-f]+\.php\z/', $name, $m) === 1 && $m[1] > $last) {
            $last = $m[1];
        }
    }
    if ($last !== '') {
        $last = substr($last, 0, 4) . '-' . substr($last, 4, 2) . '-' . substr($last, 6, 5) . ':'
            . substr($last, 11, 2) . ':' . substr($last, 13, 3);
    }
    return [count($names), $last];
}
