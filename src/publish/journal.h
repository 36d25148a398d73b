#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace publish {

// One sign-up as the site's sign-up script journals it.
struct Signup {
    QString time; // UTC, "2026-12-12T14:05:09Z"
    QString fname;
    QString email;
    QString choice;      // the choice's number as text, empty on a sales-letter page
    QString page;        // where the visitor was sent
    bool mailed = false; // the web host's mailer accepted the autoresponder's mail
    QString id;          // the same for a sign-up and the script's later attempts to deliver it
    int attempt = 1;     // 2 and on: a later attempt
};

// The sign-ups of a journal file: its first line (the guard that keeps PHP from printing the
// file) is skipped, and so is every line that is not a sign-up's JSON object; the numbers of
// those damaged lines (the guard is line 1) go to `damaged` when it is given.
QList<Signup> readJournal(const QByteArray& journal, QList<qsizetype>* damaged = nullptr);

// The sign-ups with each later attempt folded into the sign-up it was made for: one row per
// sign-up, marked delivered when any attempt was. An attempt whose sign-up is not in the list
// keeps a row of its own.
QList<Signup> withAttemptsFolded(const QList<Signup>& entries);

// The sign-ups as the text of a CSV file: CRLF line ends, one header row. The time, the address
// and the page are kept exactly, for import into the autoresponder; a name or choice that a
// spreadsheet would take for a formula starts with an apostrophe, so it cannot run as one.
// Control characters other than tabs and line breaks (NUL among them), which no sign-up the
// script takes can hold, show as U+FFFD instead of reaching a cell.
QString signupsCsv(const QList<Signup>& signups);
// Writes that CSV whole, in UTF-8 with a byte order mark, so that spreadsheet programs read it
// as UTF-8. Throws platform::TextFileError.
void writeSignupsCsv(const QString& path, const QList<Signup>& signups);

// "2 sign-ups saved in PATH, from 2026-12-01 on." and how many of them were not delivered to
// the autoresponder, as the window and the command line report a saved CSV; and the journal
// lines that could not be read ("signups.php line 7"), which the CSV lacks.
QString signupsSavedMessage(const QList<Signup>& signups, const QString& path,
                            const QStringList& damaged = {});

class Session;

// What fetching the journal found.
struct SignupsResult {
    enum class Outcome { Fetched, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    QList<Signup> signups; // oldest first
    int files = 0;         // journal files found
    QStringList damaged;   // lines that are no sign-up: "signups-1.php line 7
    QString message;       // why it failed
};

// Fetches every journal from the site's protected data folder over the session's connection:
// those set aside (signups-1.php, signups-2.php, ...) oldest first, then the current one.
SignupsResult fetchSignups(Session& session);

} // namespace publish
