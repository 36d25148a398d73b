#pragma once

#include "publish/connection.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace publish {

// How far an upload has come, reported while it runs.
struct Progress {
    int file = 0;          // the file being sent, counted from 1
    int files = 0;         // files in all
    QString name;          // its path in the site
    qint64 bytesDone = 0;  // bytes sent of all files
    qint64 bytesTotal = 0; // bytes of all files
};

// The moments of putting a sent file in place over SFTP: before the rename, and, on a server
// that cannot rename over a file, between setting the old one aside and renaming the new one.
enum class ReplaceStep { BeforeRename, BetweenRenames };

// What a transfer needs from the person at the keyboard. The answers come on the thread the
// transfer runs on; the window's implementation asks on its own thread and waits.
class Questions {
public:
    virtual ~Questions() = default;
    // An SFTP server whose key is not in known_hosts yet: true adds it and connects.
    virtual bool trustNewHostKey(const QString& server, const QString& keyType,
                                 const QString& fingerprint) = 0;
    // A self-signed FTPS certificate: true trusts exactly this one for the server.
    virtual bool trustCertificate(const QString& server, const QString& reason,
                                  const QString& fingerprint) = 0;
    // Plain FTP: true accepts that the password travels unencrypted to this server.
    virtual bool allowPlainFtp(const QString& server) = 0;
    // Called often while files travel; false cancels.
    virtual bool progress(const Progress& progress) = 0;
    // Files an earlier publish from this computer put on the server that the site no longer
    // has: true removes them. Nothing is removed unless asked.
    virtual bool removeFormerFiles(const QString& /*server*/, const QStringList& /*files*/)
    {
        return false;
    }
    // Called as a file is put in place (tests break the connection there).
    virtual void reached(ReplaceStep, const QString& /*relative*/) {}
};

// What an upload did, with the message that tells the user in plain words.
struct UploadResult {
    enum class Outcome { Published, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    int filesDone = 0; // files now in place on the server
    int files = 0;
    QString message;
    // Files an earlier publish put there that the site no longer has: removed, and left on
    // the server (not asked to go, or not removable).
    QStringList removed;
    QStringList kept;
};

// What a download did: that the file came whole, or is not there, or why it failed.
struct DownloadResult {
    enum class Outcome { Fetched, Missing, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    qint64 bytes = 0; // written to the device
    QString message;
};

// The files of a generated site in the folder, as paths relative to it: the files generation
// wrote (or, without that list, those of a generated site the folder holds) but its notes, and
// every file of its img folder. Folders first-level only for the site files, whole tree for img.
QStringList siteFiles(const QString& folder, const QStringList& written = {});

// Whether a name or a command can go to a server: no control character (a line break would end
// a command and begin another), no line or paragraph separator, nothing that is not text.
bool fitsACommand(QStringView text);
// The first of the files whose name cannot go to a server; empty when all can.
QString unsendableName(const QStringList& files);
// A name as a message shows it: its control characters written out (\r, \n, \u0007).
QString shownName(const QString& name);

// Whether the folder still holds a generated site: its page and its sign-up script.
bool holdsGeneratedSite(const QString& folder);

// The sizes of the files an FTP server's listing (LIST) shows, in the Unix form most servers
// send or the DOS form of some others, by name; folders, links and lines of another form are
// left out.
QHash<QString, qint64> listingSizes(const QByteArray& listing);

// The name a file is sent under before it takes its own: "img/.logo.tandeo-part.gif" for
// "img/logo.gif". Its extension stays last, so that a web server never shows a script that an
// interrupted publish left under it as text; the next publish clears it away.
QString temporaryName(const QString& relative);

// One connection to the user's host for a series of transfers. Blocking: it runs on a worker
// thread for the window, on the main thread for the command line. Every file is sent under a
// temporary name and renamed over the old one once complete, so the server always holds a
// whole file, old or new.
class Session {
public:
    Session(const Connection& connection, Questions& questions);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Uploads the files (paths relative to localFolder, "/" between folders) into the
    // connection's folder, creating folders as needed, then compares the sizes on the server.
    UploadResult upload(const QString& localFolder, const QStringList& files);
    // Fetches one file under the connection's folder into the device as it arrives, so that
    // its size costs no memory; a file larger than the limit stops the download as failed.
    // After a failure the device holds part of the file.
    DownloadResult download(const QString& relativePath, QIODevice& into, qint64 limit);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace publish
