// The sign-up journal on arbitrary bytes, read and turned into CSV: a plain CSV reader gets
// back every sign-up's fields from that CSV, a cell that a spreadsheet would take for a formula
// with an apostrophe in front, and nothing else changed.

#include "fuzzinput.h"
#include "publish/journal.h"

#include <algorithm>

using fuzzing::check;

namespace {

// The rows of a CSV text as RFC 4180 reads them; every row ends with CRLF.
QList<QStringList> readCsv(const QString& csv)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < csv.size() && csv.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < csv.size() && csv.at(i + 1) == QLatin1Char('\n')) {
            row << field;
            field.clear();
            rows << row;
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    check(!quoted && field.isEmpty() && row.isEmpty(), "the CSV ends with a whole row");
    return rows;
}

// A value as its cell reads back: controls other than tab, line feed and carriage return
// (C0, DEL and C1) show as U+FFFD.
QString shown(QString value)
{
    for (QChar& c : value) {
        const ushort u = c.unicode();
        const bool control = u <= 0x1F || (u >= 0x7F && u <= 0x9F);
        if (control && u != 0x09 && u != 0x0A && u != 0x0D)
            c = QChar(0xFFFD);
    }
    return value;
}

// A name or choice as its cell reads back: kept from running as a spreadsheet formula. Time,
// address and page read back exactly, as shown().
QString asCell(const QString& raw)
{
    const QString value = shown(raw);
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return !value.isEmpty() && formulaStarts.contains(value.front()) ? QLatin1Char('\'') + value
                                                                     : value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray journal = fuzzing::bytes(data, size);
    QList<qsizetype> damaged;
    const QList<publish::Signup> signups = publish::readJournal(journal, &damaged);
    // Every line that holds more than white space and is no guard line (the first line's
    // "<?php ...", or the guard wherever a journal began anew) is a sign-up or a damaged line,
    // named by its number in order.
    const QList<QByteArray> lines = journal.split('\n');
    qsizetype written = 0;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        const bool tooLong = lines[n].size() > 64 * 1024; // longer than any entry: damaged
        const bool guard = line == "<?php exit; ?>" || (n == 0 && line.startsWith("<?php"));
        written += tooLong || (!line.isEmpty() && !guard) ? 1 : 0;
    }
    check(signups.size() + damaged.size() == written, "each line a sign-up or a damaged line");
    check(std::is_sorted(damaged.cbegin(), damaged.cend()) &&
              (damaged.isEmpty() || (damaged.first() >= 1 && damaged.last() <= lines.size())),
          "damaged lines by their numbers, in order");
    const QList<QStringList> rows = readCsv(publish::signupsCsv(signups));
    check(rows.size() == signups.size() + 1, "one header row and one row a sign-up");
    check(rows.first().join(QLatin1Char(',')) ==
              QLatin1String("Time (UTC),First name,E-mail,Choice,Page,Mailed"),
          "the header row");
    for (qsizetype n = 0; n < signups.size(); ++n) {
        const publish::Signup& s = signups[n];
        const QStringList expected{
            shown(s.time),  asCell(s.fname),
            shown(s.email), asCell(s.choice),
            shown(s.page),  s.mailed ? QStringLiteral("yes") : QStringLiteral("no")};
        check(rows[n + 1] == expected, "each sign-up's fields read back from its row");
    }
    return 0;
}
