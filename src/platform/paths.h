#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The folder that holds the program.
QString applicationFolder();

// The user's documents folder; empty when the desktop names none.
QString documentsFolder();

// The places the resource folder "tautils" is looked for, in order: beside the program (the
// build tree and portable copies), ../share/tandeo/tautils relative to the program (an
// installed program), then tandeo/tautils in each of the standard data locations.
QStringList resourceFolderPlaces();

// The resource folder: the folder a test pointed it at, else the first of the places that
// exists, else the place beside the program (which then does not exist, and generation says
// so).
QString resourceFolder();
// Points the resource folder elsewhere (tests); an empty path goes back to the default.
void setResourceFolder(const QString& path);

// True when the folder is one of the resource folders that exist (the one in use or any other
// of the places), also through a link or another spelling. Generated files never go there.
bool isResourceFolder(const QString& folder);

// Whether a path lost its name on the way in: a name that is not UTF-8 text is decoded with
// its odd bytes as U+FFFD, after which the path names nothing (or something else). Such a
// name cannot be used as it stands; the user is asked to rename it.
bool nameLostInDecoding(const QString& path);

// Why such a name cannot be used, for a message: "... holds characters that are not text ...".
QString undecodableNameReason();

// A name given as bytes, shown as text: the bytes that are not UTF-8 text as \xHH.
// Empty when every byte is text.
QString undecodableName(const QByteArray& name);

} // namespace platform
