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

// The markup with every character outside ASCII written in a form that reads the same under
// any charset a server may announce: a numeric character reference in text and attribute
// values, a \uXXXX escape inside a <script>, a \XXXXXX escape inside a <style>. A page so
// written is the same text whether it is read as UTF-8, Windows-1252 or ISO-8859-1.
QString asciiMarkup(const QString& markup);
// A script file's text with every character outside ASCII as a \uXXXX escape.
QString asciiScript(const QString& script);

// The words of a failed read or write, naming the file and the reason.
QString failureMessage(const platform::TextFileError& error);

} // namespace generator
