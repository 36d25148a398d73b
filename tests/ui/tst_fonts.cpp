// The fonts the window is drawn with: wine's Tahoma, where it is installed, is read only when a
// page that shows it comes up, and what was laid out before then is laid out again with it.
// One case a process: the font is read once in a process's life.

#include "apptest.h"
#include "testapp.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

class TestFonts : public QObject {
    Q_OBJECT

private slots:
    void tahomaComesWithThePagesThatShowIt();
};

void TestFonts::tahomaComesWithThePagesThatShowIt()
{
    const QString tahoma = QStringLiteral("Tahoma");
    if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
        QSKIP("wine's Tahoma is not installed here");
    if (QFontDatabase::families().contains(tahoma))
        QSKIP("a Tahoma of the system's own is installed");
    StartedApp started(QString(), StartedApp::Pages::WhenNeeded);
    wndMain& w = started.window();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!QFontDatabase::families().contains(tahoma));

    // A project opened before any page shows: the headline's box lays out its text while
    // Tahoma is not there yet.
    w.buildPages();
    w.txtHeadline->setPlainText(QStringLiteral("Grow Blue Widgets in Your Own Garden"));
    QTextDocument* headline = w.txtHeadline->document();
    QVERIFY(!headline->documentLayout()->blockBoundingRect(headline->firstBlock()).isEmpty());
    QVERIFY(headline->firstBlock().layout()->lineCount() > 0);
    for (int page = 1; page <= 3; ++page)
        QTest::mouseClick(w.cmdNext, Qt::LeftButton);
    QCOMPARE(w.pnlMain->currentIndex(), 3);
    QVERIFY(QFontDatabase::families().contains(tahoma));
    QCOMPARE(QFontInfo(w.StaticText32->font()).family(), tahoma);
    QCOMPARE(QFontInfo(w.txtHeadline->font()).family(), tahoma);
    // What the box shows is laid out for the picture.
    QVERIFY(!w.grab().isNull());
    const QTextBlock block = headline->firstBlock();
    QVERIFY(block.layout());
    const QList<QGlyphRun> runs = block.layout()->glyphRuns(0, block.length());
    QVERIFY(!runs.isEmpty());
    for (const QGlyphRun& run : runs)
        QCOMPARE(run.rawFont().familyName(), tahoma);
}

TANDEO_TEST_MAIN(TestFonts)
#include "tst_fonts.moc"
