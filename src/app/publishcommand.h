#pragma once

#include <QStringList>

// The command line's publishing commands; arguments are those after the command's name.
// Exit status 0 on success, 1 on failure, 2 on wrong usage; messages go to standard error.

// tandeo publish [--delete] SITE-FOLDER URL: uploads the generated site in SITE-FOLDER to an
// sftp:// URL (with the user's SSH keys or agent) or an ftps:// URL (with the password from the
// environment variable TANDEO_PASSWORD).
int publishCommand(const QStringList& arguments);

// tandeo download-signups URL CSV-FILE: fetches the sign-up journal of the site published at
// the URL and saves it as CSV-FILE.
int downloadSignupsCommand(const QStringList& arguments);

// tandeo stats URL [--csv FILE]: fetches the page's statistics from the site published at the
// URL and prints its totals, its last 90 days and the headline split test's verdict to standard
// output; with --csv, saves every day's counts as FILE as well.
int statsCommand(const QStringList& arguments);
