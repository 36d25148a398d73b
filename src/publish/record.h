#pragma once

#include "publish/connection.h"

#include <QString>
#include <QStringList>

namespace publish {

// Which files Tandeo last published to a folder on a server, kept on this computer beside the
// trust files (one small file per server, account and folder), so that a later publish can
// offer to remove the files the site no longer has. Only Tandeo's own uploads are listed: a
// file the owner put there by hand is never offered for removal.
QString publishedRecordFile(const Connection& connection);
// The files of the record that are plain paths inside a site; others are passed over.
QStringList publishedFiles(const Connection& connection);
// Writes the record whole; an error text, empty on success.
QString recordPublishedFiles(const Connection& connection, const QStringList& files);

// Whether a path is one a site's files can have: relative, "/" between folders, no "." or
// ".." parts, no control characters, outside the site's data folder.
bool isSitePath(const QString& relative);

} // namespace publish
