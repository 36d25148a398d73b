/*
 * Runs the command-line publishing commands: uploading a generated site folder, saving the
 * sign-ups as a CSV file, and fetching the page's statistics. Each command first checks its
 * arguments, turns the URL into a connection with connectionFor and opens a publish::Session on
 * it. The session's questions are answered by CommandLineQuestions, which refuses whatever would
 * need a person to decide. Messages go to standard error through tell; only the statistics report
 * goes to standard output.
 */
#include "app/publishcommand.h"

#include "app/commandline.h"
#include "generator/sitestaging.h"
#include "platform/textfile.h"
#include "project/pagesettings.h"
#include "publish/journal.h"
#include "publish/pagestats.h"
#include "publish/sitecheck.h"
#include "publish/transfer.h"
#include "publish/trust.h"
#include "stats/pagestats.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

// The environment variable an FTPS password is taken from: never from the command line,
// where other users of the computer could read it.
constexpr const char* kPasswordVariable = "TANDEO_PASSWORD";

void tell(const QString& text)
{
    // Flushed, so that each message is out before the command goes on or ends.
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

// Nobody is there to answer: what the window would ask is refused with the reason.
class CommandLineQuestions final : public publish::Questions {
public:
    // Prints the key's type, its fingerprint and the known-hosts file it would belong in, then
    // refuses, so the connection fails rather than using a new key.
    bool trustNewHostKey(const QString& server, const QString& keyType,
                         const QString& fingerprint) override
    {
        tell(QStringLiteral("The server %1 is not in %2 yet (its %3 key is %4). Check the "
                            "fingerprint with your host, then connect once with ssh or with "
                            "Publish Site... in the window to add it.")
                 .arg(server, QDir::toNativeSeparators(publish::knownHostsFile()), keyType,
                      fingerprint));
        return false;
    }
    // The certificate is refused after printing its fingerprint and the reason it failed.
    bool trustCertificate(const QString& server, const QString& reason,
                          const QString& fingerprint) override
    {
        tell(QStringLiteral("The certificate of %1 could not be verified (%2); its SHA-256 "
                            "fingerprint is %3. A self-signed certificate can be trusted with "
                            "Publish Site... in the window.")
                 .arg(server, reason, fingerprint));
        return false;
    }
    bool allowPlainFtp(const QString&) override { return false; }
    // Progress is never shown and never cancels the transfer.
    bool progress(const publish::Progress&) override { return true; }
    // Given on the command line with --delete.
    bool removeFormer = false;
    // Server files the site no longer has are removed only with --delete; otherwise they stay, and
    // publishCommand then suggests --delete when the result lists kept files.
    bool removeFormerFiles(const QString&, const QStringList&) override { return removeFormer; }
};

// The connection a URL names, with the password from where it may come; empty after telling
// why not.
std::optional<publish::Connection> connectionFor(const QString& url)
{
    QString error;
    std::optional<publish::Connection> c = publish::connectionFromUrl(url, &error);
    // The parser's error text is printed as it stands.
    if (!c) {
        tell(error);
        return std::nullopt;
    }
    // A password written inside the URL is refused outright rather than used.
    if (!c->password.isEmpty()) {
        tell(QStringLiteral("Leave the password out of the address: for ftps:// put it in the "
                            "environment variable %1; sftp:// uses your SSH keys or agent.")
                 .arg(QLatin1StringView(kPasswordVariable)));
        return std::nullopt;
    }
    switch (c->protocol) {
    case publish::Protocol::Sftp:
        c->useKeys = true;
        break;
    case publish::Protocol::Ftps:
        // An unset variable and an empty one both end the command here.
        c->password = qEnvironmentVariable(kPasswordVariable);
        if (c->password.isEmpty()) {
            tell(QStringLiteral("Set the environment variable %1 to the FTP password of %2.")
                     .arg(QLatin1StringView(kPasswordVariable), c->user));
            return std::nullopt;
        }
        break;
    case publish::Protocol::Ftp:
        tell(QStringLiteral("Plain ftp:// sends the password unencrypted; the command line "
                            "publishes over sftp:// or ftps:// only."));
        return std::nullopt;
    }
    return c;
}

} // namespace

int publishCommand(const QStringList& given)
{
    QStringList arguments = given;
    const bool removeFormer = arguments.removeAll(QStringLiteral("--delete")) > 0;
    if (arguments.size() != 2) {
        std::fputs(qPrintable(commandline::commandUsageError(
                       QStringLiteral("publish"),
                       QStringLiteral("publish takes a site folder and an address"))),
                   stderr);
        return commandline::kUsage;
    }
    const QString folder = arguments[0];
    const std::optional<publish::Connection> connection = connectionFor(arguments[1]);
    // An address the command cannot use ends with status 2, the same value as wrong usage.
    if (!connection)
        return 2;
    if (!QFileInfo(folder).isDir()) {
        tell(QStringLiteral("The site folder %1 does not exist.").arg(folder));
        return 1;
    }
    // A site half put in place by an interrupted generation is completed first; one being
    // written now is not sent.
    if (!generator::settleBeforeUse(folder)) {
        tell(QStringLiteral("Generate Code is writing into %1 now: publish once it has finished.")
                 .arg(folder));
        return 1;
    }
    CommandLineQuestions questions;
    questions.removeFormer = removeFormer;
    publish::Session session(*connection, questions);
    const publish::UploadResult result = session.upload(folder, publish::siteFiles(folder));
    // The result's message is printed whatever the outcome, before the outcome decides the exit
    // status.
    tell(result.message);
    if (!removeFormer && !result.kept.isEmpty())
        tell(QStringLiteral("Publish again with --delete to remove them."));
    if (result.outcome != publish::UploadResult::Outcome::Published)
        return 1;
    // The files are there; whether the site can keep what people give it is told as well.
    tell(publish::checkPublishedSite(publish::signupScriptUrl(folder, project::kExampleDomain))
             .message);
    return 0;
}

int downloadSignupsCommand(const QStringList& arguments)
{
    if (arguments.size() != 2) {
        std::fputs(qPrintable(commandline::commandUsageError(
                       QStringLiteral("download-signups"),
                       QStringLiteral("download-signups takes an address and a file"))),
                   stderr);
        return commandline::kUsage;
    }
    const std::optional<publish::Connection> connection = connectionFor(arguments[0]);
    // As in publish, an unusable address ends with status 2.
    if (!connection)
        return 2;
    CommandLineQuestions questions;
    publish::Session session(*connection, questions);
    const publish::SignupsResult result = publish::fetchSignups(session);
    // Only a fetched journal is written; any other outcome prints its message and ends with status
    // 1.
    if (result.outcome != publish::SignupsResult::Outcome::Fetched) {
        tell(result.message);
        return 1;
    }
    try {
        // A failed write arrives as platform::TextFileError and ends with status 1 after naming
        // the file and the reason.
        publish::writeSignupsCsv(arguments[1], result);
    } catch (const platform::TextFileError& error) {
        tell(QStringLiteral("Could not write %1: %2.").arg(error.path, error.reason));
        return 1;
    }
    tell(publish::signupsSavedMessage(result.summary, arguments[1]));
    return 0;
}

int statsCommand(const QStringList& given)
{
    QStringList arguments = given;
    QString csv;
    const qsizetype option = arguments.indexOf(QStringLiteral("--csv"));
    if (option >= 0 && option + 1 < arguments.size()) {
        csv = arguments.takeAt(option + 1);
        arguments.removeAt(option);
    }
    // Wrong usage: not exactly one argument left, a second --csv still present, --csv as the last
    // argument (nothing was taken after it), or an empty file name after it.
    if (arguments.size() != 1 || arguments.contains(QStringLiteral("--csv")) ||
        (option >= 0 && csv.isEmpty())) {
        std::fputs(qPrintable(commandline::commandUsageError(
                       QStringLiteral("stats"),
                       QStringLiteral("stats takes an address, and --csv with a file"))),
                   stderr);
        return commandline::kUsage;
    }
    const std::optional<publish::Connection> connection = connectionFor(arguments[0]);
    if (!connection)
        return 2;
    CommandLineQuestions questions;
    publish::Session session(*connection, questions);
    const publish::PageStatsResult result = publish::fetchPageStats(session);
    if (result.outcome != publish::PageStatsResult::Outcome::Fetched) {
        tell(result.message);
        return 1;
    }
    // The CSV and the printed report are both made from these same counts.
    const stats::PageStats counted = stats::readPageStats(result.file);
    if (!csv.isEmpty()) {
        // The CSV is written before the report is printed, so a failed write ends with status 1
        // and prints no report.
        try {
            platform::writeFileWhole(csv, stats::pageStatsCsv(counted.days).toUtf8());
        } catch (const platform::TextFileError& error) {
            tell(QStringLiteral("Could not write %1: %2.").arg(error.path, error.reason));
            return 1;
        }
    }
    // The report is dated by today's date in UTC.
    std::fputs(qPrintable(stats::pageStatsReport(counted, QDateTime::currentDateTimeUtc().date())),
               stdout);
    std::fflush(stdout);
    if (!csv.isEmpty())
        tell(
            QStringLiteral("The counts of %1 days saved in %2.").arg(counted.days.size()).arg(csv));
    return 0;
}
