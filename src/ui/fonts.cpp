#include "ui/fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

namespace ui {

namespace {

const QString kTahoma = QStringLiteral("Tahoma");

// Wine's Tahoma files still to add; empty once added, or where there are none.
QStringList& deferredTahoma()
{
    static QStringList files;
    return files;
}

// Makes family stand for the first of candidates that is installed, unless family is.
void substitute(const QStringList& families, const QString& family, const QStringList& candidates)
{
    if (families.contains(family))
        return;
    for (const QString& candidate : candidates)
        if (families.contains(candidate)) {
            QFont::insertSubstitution(family, candidate);
            return;
        }
}

void substituteTahoma(const QStringList& families)
{
    substitute(families, kTahoma,
               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
}

} // namespace

void installFonts()
{
    const QDir wineFonts(QStringLiteral("/usr/share/wine/fonts"));
    QStringList& tahoma = deferredTahoma();
    tahoma.clear();
    for (const QString& file : {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")})
        if (QFile::exists(wineFonts.filePath(file)))
            tahoma << wineFonts.filePath(file);
    const QStringList families = QFontDatabase::families();
    substitute(families, QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    substitute(families, QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono")});
    if (tahoma.isEmpty())
        substituteTahoma(families);
}

void loadDeferredFonts()
{
    QStringList& tahoma = deferredTahoma();
    if (tahoma.isEmpty())
        return;
    bool added = false;
    for (const QString& file : std::as_const(tahoma))
        added |= QFontDatabase::addApplicationFont(file) >= 0;
    tahoma.clear();
    // Text laid out before with a stand-in is laid out again by the toolkit once the font
    // database has changed.
    if (!added)
        substituteTahoma(QFontDatabase::families());
}

} // namespace ui
