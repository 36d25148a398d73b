#pragma once

#include "platform/textfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include <sys/stat.h>

namespace generator {

// A move into the folder that failed half-way and could not be undone: some files of the folder
// are new, some old, each one whole, until the next run completes the move.
class PartlyPlacedError : public platform::TextFileError {
public:
    explicit PartlyPlacedError(const platform::TextFileError& error)
        : platform::TextFileError(error)
    {
    }
};

// Puts a generated site into its folder whole or not at all, whatever moment a kill or a power
// cut strikes.
//
// The usual way: a new folder is made complete beside the output folder (the site's files
// written into it, every other item of the output folder carried over as a hard link, its
// folders as new folders of links, with the owner, group and rights of each) and the two
// folders are exchanged in one step; the earlier folder, now beside, is then removed. Until the
// exchange the output folder holds the earlier site, from it on the new one.
//
// Where the folder cannot be exchanged (a disk of its own, a parent that takes no new folder,
// items of another user's or that cannot be linked, a very large folder, a folder a running
// program works in, a file system without the exchange), the site is staged beside the folder or inside it and its entries are moved in
// one by one after a journal of the moves is on the disk. An interruption then leaves some
// files old and some new, each one whole, and the next run completes the moves before anything
// else, so that the folder holds the whole new site.
//
// Every run begins with finishInterruptedGeneration(), which settles what an interrupted one
// left: a journalled move is completed, and every staging folder beside or inside the output
// folder goes.
class SiteStaging {
public:
    // Makes the staging folder. Throws platform::TextFileError when neither the output folder's
    // parent nor the folder itself takes a new folder.
    explicit SiteStaging(const QString& output);
    ~SiteStaging(); // removes whatever is still staged
    SiteStaging(const SiteStaging&) = delete;
    SiteStaging& operator=(const SiteStaging&) = delete;

    QString path() const { return m_path; }
    QString filePath(const QString& name) const;

    // The error of a staged file as the user knows the file: in the output folder.
    platform::TextFileError asOutputError(const platform::TextFileError& error) const;

    // An entry of the output folder that goes when the new site is put in place.
    void removeOnCommit(const QString& name) { m_removed << name; }

    // Carries an item of the output folder (a path inside it, such as "img/photo.jpg") into the
    // staged site as it is: a link to the same file where it can, else a copy. Throws
    // platform::TextFileError.
    void keep(const QByteArray& relative);

    // Puts the staged site in place. Throws platform::TextFileError, with the output folder as
    // it was.
    void commit();

private:
    void commitByExchange(const QStringList& siteEntries);
    void commitEntryByEntry(const QStringList& siteEntries);

    QString m_output; // the output folder, links resolved
    struct stat m_folder {}; // the output folder's owner, group and rights
    QString m_path;   // the staging folder
    bool m_exchange = false;
    QStringList m_removed;
};

// The files and links in a folder at every depth, as paths inside it, their names as the
// bytes they are.
QList<QByteArray> filesUnder(const QString& folder);

// Settles what an interrupted generation into the folder left (see SiteStaging). Safe to call
// on any folder, any number of times.
void finishInterruptedGeneration(const QString& output);

// Before a folder's site is used (published): what an interrupted generation left is settled,
// unless a generation is running there now. False when one is.
bool settleBeforeUse(const QString& folder);

// Keeps a second generation into the same folder (another window, another command) out while
// one runs: held from before the interrupted run's leftovers are settled until the new site is
// in place. A lock left by a process that is gone is taken over.
class GenerationLock {
public:
    explicit GenerationLock(const QString& output);
    ~GenerationLock();
    GenerationLock(const GenerationLock&) = delete;
    GenerationLock& operator=(const GenerationLock&) = delete;

    // False when another run holds the folder.
    bool held() const { return m_held; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    bool m_held = false;
};

} // namespace generator
