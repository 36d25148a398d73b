// The real desktop: the parts of its dialogs that can be checked without a person, and its
// message boxes shown offscreen and answered from the keyboard.

#include "apptest.h"
#include "scripteddesktop.h"

#include "platform/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// Answers the next modal message box with a key as soon as it shows, and keeps what it showed.
// A box the key does not close is closed by other means, so that the test ends and says so.
class BoxAnswerer : public QObject {
public:
    // Polls every 10 ms instead of waiting for a show event, because the box's exec() blocks
    // inside the call under test; the timer keeps firing within that modal event loop, and look()
    // runs there.
    explicit BoxAnswerer(Qt::Key key) : m_key(key)
    {
        connect(&m_poll, &QTimer::timeout, this, &BoxAnswerer::look);
        m_poll.start(10);
    }

    // Set by the first box seen and never cleared, so a test can tell that a box appeared at all.
    bool answered = false;
    // Starts true and turns false only when the box already keyed is still the active modal widget
    // on a later tick.
    bool closedByTheKey = true;
    // The text, icon and title are copied before the key is sent, because the box may be gone
    // after the key.
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;

private:
    // Runs on each tick; it returns at once while no message box is the active modal widget, which
    // is the case before the call under test opens one and after it closes.
    void look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // m_answered is a QPointer, so it reads null once the keyed box is destroyed, and a new
        // box created at the same address is not taken for the old one.
        if (box == m_answered) {
            // Still open after the key: close it so exec() returns, and fail the check.
            closedByTheKey = false;
            // Ends exec() with result -1 so the call under test returns and the test can report
            // the failure instead of hanging.
            box->done(-1);
            return;
        }
        answered = true;
        text = box->text();
        icon = box->icon();
        title = box->windowTitle();
        m_answered = box;
        // Sends a press and release of the key to the box as if typed; a second, different box
        // later on would be recorded and keyed the same way.
        QTest::keyClick(box, m_key);
    }

    Qt::Key m_key;
    QTimer m_poll;
    QPointer<QMessageBox> m_answered;
};

} // namespace

// Each slot pair runs once per row of its _data table; handleUrl is public so that
// QDesktopServices can invoke it by name.
class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void filterStrings_data();
    void filterStrings();
    void saveDialogStart_data();
    void saveDialogStart();
    void folderDialogLabels_data();
    void folderDialogLabels();
    void urlToOpen_data();
    void urlToOpen();
    void openUrlGoesToTheHandler();
    void questionAnsweredFromTheKeyboard_data();
    void questionAnsweredFromTheKeyboard();
    void messageClosedWithReturn();
    void scriptedDesktopsRemoveOnlyThemselves();

public slots:
    // Stands in for the browser as the handler of a test scheme.
    void handleUrl(const QUrl& url) { m_handled << url; }

private:
    // URLs delivered to handleUrl, in arrival order; cleared at the start of
    // openUrlGoesToTheHandler.
    QList<QUrl> m_handled;
};

// Each filter becomes its label followed by its extensions, each prefixed with a star, in
// parentheses; filters are joined by ";;" in list order, and an empty list gives an empty string.
// The "two" row reuses the web extensions under another label, so the label is shown to be taken
// as given.
void TestDesktop::filterStrings_data()
{
    QTest::addColumn<QList<platform::FileFilter>>("filters");
    QTest::addColumn<QString>("expected");
    const QStringList web = {".htm", ".html", ".php"};
    QTest::newRow("none") << QList<platform::FileFilter>() << QString();
    QTest::newRow("one") << QList<platform::FileFilter>{{"Web/HTML Files", web}}
                         << "Web/HTML Files (*.htm *.html *.php)";
    QTest::newRow("two, in order")
        << QList<platform::FileFilter>{{"Text Files", web}, {"Projects", {".tdo"}}}
        << "Text Files (*.htm *.html *.php);;Projects (*.tdo)";
}

void TestDesktop::filterStrings()
{
    QFETCH(QList<platform::FileFilter>, filters);
    QFETCH(QString, expected);
    QCOMPARE(platform::qtFilterString(filters), expected);
}

// Folder and name are joined with one slash; either one alone comes back unchanged, neither gives
// an empty string, and spaces are kept, not escaped.
void TestDesktop::saveDialogStart_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder and name") << "/home/ann/sites"
                                     << "untitled.tdo"
                                     << "/home/ann/sites/untitled.tdo";
    QTest::newRow("name only") << ""
                               << "untitled.tdo"
                               << "untitled.tdo";
    QTest::newRow("folder only") << "/home/ann/sites"
                                 << ""
                                 << "/home/ann/sites";
    QTest::newRow("neither") << ""
                             << ""
                             << "";
    QTest::newRow("spaces kept") << "/home/ann/my sites"
                                 << "my page.tdo"
                                 << "/home/ann/my sites/my page.tdo";
}

void TestDesktop::saveDialogStart()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    platform::FileDialogRequest request;
    request.initialFolder = folder;
    request.proposedName = name;
    QCOMPARE(platform::saveDialogStart(request), expected);
}

void TestDesktop::folderDialogLabels_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("the request's labels") << "Select"
                                          << "Choose a folder to hold the generated code.";
    QTest::newRow("the platform's own") << ""
                                        << "";
}

// Expected labels come from a plain folder dialog with the same title and folder, so the check
// does not depend on the platform's or locale's default wording; an empty caption or prompt means
// the default label stays.
void TestDesktop::folderDialogLabels()
{
    QFETCH(QString, caption);
    QFETCH(QString, prompt);
    platform::FileDialogRequest request;
    request.title = QStringLiteral("Save Opt-In Page");
    request.initialFolder = QDir::tempPath();
    request.actionCaption = caption;
    request.prompt = prompt;

    QFileDialog dialog(nullptr, request.title, request.initialFolder);
    // The labels a folder dialog has without the request's.
    QFileDialog plain(nullptr, request.title, request.initialFolder);
    plain.setFileMode(QFileDialog::Directory);
    plain.setOption(QFileDialog::ShowDirsOnly);
    platform::prepareFolderDialog(dialog, request);

    QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
    QVERIFY(dialog.testOption(QFileDialog::ShowDirsOnly));
    QCOMPARE(dialog.windowTitle(), request.title);
    QCOMPARE(dialog.labelText(QFileDialog::Accept),
             caption.isEmpty() ? plain.labelText(QFileDialog::Accept) : caption);
    QCOMPARE(dialog.labelText(QFileDialog::LookIn),
             prompt.isEmpty() ? plain.labelText(QFileDialog::LookIn) : prompt);
    // The other labels stay the platform's.
    QCOMPARE(dialog.labelText(QFileDialog::Reject), plain.labelText(QFileDialog::Reject));
    QCOMPARE(dialog.labelText(QFileDialog::FileName), plain.labelText(QFileDialog::FileName));
}

// A space typed in a path becomes %20, an existing %20 is not encoded twice, and file and mailto
// addresses keep their scheme.
void TestDesktop::urlToOpen_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("web page") << "https://www.example.com/deals?id=7"
                              << QByteArray("https://www.example.com/deals?id=7");
    QTest::newRow("space typed in a path") << "http://www.example.com/my page.html"
                                           << QByteArray("http://www.example.com/my%20page.html");
    QTest::newRow("already encoded stays")
        << "http://www.example.com/a%20b" << QByteArray("http://www.example.com/a%20b");
    QTest::newRow("preview of a folder with a space")
        << "file:///home/ann/my site/index.html"
        << QByteArray("file:///home/ann/my%20site/index.html");
    QTest::newRow("mail address") << "mailto:ann@example.com"
                                  << QByteArray("mailto:ann@example.com");
}

void TestDesktop::urlToOpen()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, encoded);
    const QUrl opened = platform::urlToOpen(url);
    // Checked first, so that a parse failure shows as itself rather than as a string mismatch.
    QVERIFY(opened.isValid());
    QCOMPARE(opened.toEncoded(), encoded);
}

// The real desktop hands the address to the system's handler of its scheme.
void TestDesktop::openUrlGoesToTheHandler()
{
    m_handled.clear();
    // Routes the test scheme to handleUrl; it is unset before the comparisons because a failing
    // QCOMPARE returns early and would leave the handler registered for later tests.
    QDesktopServices::setUrlHandler(QStringLiteral("tandeo-test"), this, "handleUrl");
    platform::QtDesktop().openUrl(QStringLiteral("tandeo-test://deals/half price"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("tandeo-test"));
    // The expected value comes from urlToOpen, so this checks that openUrl goes through that
    // conversion; the path check shows the space arrives decoded as "/half price".
    QCOMPARE(m_handled, QList<QUrl>{platform::urlToOpen("tandeo-test://deals/half price")});
    QCOMPARE(m_handled.value(0).path(), QStringLiteral("/half price"));
}

// Return picks whichever button is the default; Escape gives No whichever is the default.
void TestDesktop::questionAnsweredFromTheKeyboard_data()
{
    QTest::addColumn<bool>("yesIsDefault");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Return takes Yes, the default") << true << int(Qt::Key_Return) << true;
    QTest::newRow("Return takes No, the default") << false << int(Qt::Key_Return) << false;
    QTest::newRow("Escape is No, Yes the default") << true << int(Qt::Key_Escape) << false;
    QTest::newRow("Escape is No, No the default") << false << int(Qt::Key_Escape) << false;
}

void TestDesktop::questionAnsweredFromTheKeyboard()
{
    QFETCH(bool, yesIsDefault);
    QFETCH(int, key);
    QFETCH(bool, yes);
    const QString question =
        QStringLiteral("You have unsaved changes.\nDo you want to discard them?");
    // Made before the call, because askYesNo does not return until the box is closed.
    BoxAnswerer answerer{Qt::Key(key)};
    platform::QtDesktop real;
    const bool answer = real.askYesNo(question, platform::Icon::Caution, yesIsDefault);
    QVERIFY(answerer.answered);
    QVERIFY2(answerer.closedByTheKey, "the key did not close the box");
    QCOMPARE(answer, yes);
    QCOMPARE(answerer.text, question);
    // Caution is shown as a Warning box with an empty window title.
    QCOMPARE(answerer.icon, QMessageBox::Warning);
    QCOMPARE(answerer.title, QString());
}

void TestDesktop::messageClosedWithReturn()
{
    BoxAnswerer answerer{Qt::Key_Return};
    platform::QtDesktop().showMessage(QStringLiteral("Saved."), platform::Icon::Stop);
    QVERIFY(answerer.answered);
    QVERIFY2(answerer.closedByTheKey, "Return did not close the box");
    QCOMPARE(answerer.text, QStringLiteral("Saved."));
    // Stop is shown as a Critical box.
    QCOMPARE(answerer.icon, QMessageBox::Critical);
}

// A scripted desktop left alive by a failed test must not take down the next test's one.
void TestDesktop::scriptedDesktopsRemoveOnlyThemselves()
{
    // dynamic_cast gives null when the current desktop is not a QtDesktop, so the lambda is false
    // while a scripted one is in use.
    const auto isReal = [] { return dynamic_cast<platform::QtDesktop*>(&platform::desktop()); };
    QVERIFY(isReal());
    {
        // The newest one constructed becomes the current desktop.
        auto first = std::make_unique<ScriptedDesktop>();
        auto second = std::make_unique<ScriptedDesktop>();
        QCOMPARE(&platform::desktop(), second.get());
        // Removing the older one while the newer is current must leave the newer in place.
        first.reset(); // the older one goes first
        QCOMPARE(&platform::desktop(), second.get());
        second.reset();
        QVERIFY(isReal());
    }
    {
        // Nested lifetimes end in reverse order, and each end must restore the desktop that was
        // current before it.
        ScriptedDesktop outer;
        {
            ScriptedDesktop inner;
            QCOMPARE(&platform::desktop(), &inner);
        }
        QCOMPARE(&platform::desktop(), &outer); // back to the one in use before
    }
    QVERIFY(isReal());
}

TANDEO_TEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
