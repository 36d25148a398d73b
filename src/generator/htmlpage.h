#pragma once

#include "platform/textfile.h"

#include <QString>

namespace generator {

// The charset a page's head declares (<meta charset> or the http-equiv Content-Type), as a
// browser reads it; an empty name when it declares none that a converter knows.
platform::TextEncoding declaredEncoding(const QString& page);

// Reads an HTML page: by its byte order mark, else in the charset its head declares, else as
// platform::readTextFile does. Throws platform::TextFileError.
platform::TextFile readHtmlFile(const QString& path);
// The same reading rules on bytes already in memory.
platform::TextFile decodeHtml(const QByteArray& bytes);

// The words of a failed read or write, naming the file and the reason.
QString failureMessage(const platform::TextFileError& error);

} // namespace generator
