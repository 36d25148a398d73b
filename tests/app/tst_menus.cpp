// The menu bar: its items, the Edit items following the focused field, the Help pages and the
// about window.

#include "apptest.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "app/menubar.h"
#include "news/urlbutton.h"
#include "tandeo_version.h"
#include "ui/wndabout.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

// Checks the application's menu bar end to end through Qt Test, which calls each private slot as a
// test and, for a slot with a matching _data slot, once per row that slot adds. init and cleanup
// run around every row, so each row gets a fresh scripted desktop, a freshly started application
// and an empty clipboard. The tests act the way a user would, with QAction::trigger, key and mouse
// clicks, and read the results back from the fields, the clipboard and the desktop's record of
// opened pages and questions asked. menuTable is the one test that keeps state across rows: a
// static counter gives each row the position of its item.
class TestMenus : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuTable_data();
    void menuTable();
    void editEnabling_data();
    void editEnabling();
    void editCommands();
    void editMenuFollowsTheField_data();
    void editMenuFollowsTheField();
    void editMenuEndsWithItsSeparator();
    void helpPages_data();
    void helpPages();
    void aboutTwiceIsOneWindow();
    void okHidesAbout();
    void aboutLink();
    void aboutByKeyboard();
    void shortcutsFromTheAboutWindow();
    void quitClosesAbout();

private:
    // Valid only between init and cleanup, while m_started holds a running application; menuBar()
    // is dereferenced without a check.
    MenuBar1& bar() { return *m_started->app.menuBar(); }
    wndMain& window() { return m_started->window(); }
    // Shows the main window in front, on the page that holds the field, and focuses it.
    void focusField(QWidget* field);

    // The desktop is created before the application and outlives it, so whatever the application
    // does through the desktop during start-up and shutdown is recorded.
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<StartedApp> m_started;
};

void TestMenus::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_started = std::make_unique<StartedApp>();
    // Rows that expect Paste to be disabled, such as "empty line", depend on no text being left on
    // the clipboard by an earlier test.
    QGuiApplication::clipboard()->clear();
}

void TestMenus::cleanup()
{
    // The application is destroyed first, and only then are the scripted answers checked, so a
    // question asked during shutdown also uses up an answer.
    m_started.reset();
    // If the desktop was never made, there is nothing to check and the test passes this point.
    const bool allAnswersUsed = !m_desktop || m_desktop->allAnswersUsed();
    m_desktop.reset();
    // The check comes after both resets because a failed QVERIFY2 returns at once, and nothing may
    // be left alive for the next test.
    QVERIFY2(allAnswersUsed, "a scripted answer was not asked for");
}

// Every page of pnlMain is tested, so a field on any page can be used. If no page holds the field,
// the current page stays as it is. A failed check here returns only from this helper, and the
// caller goes on with a test that is already marked as failed.
void TestMenus::focusField(QWidget* field)
{
    wndMain& w = window();
    for (int page = 0; page < w.pnlMain->count(); ++page)
        if (w.pnlMain->widget(page)->isAncestorOf(field))
            w.pnlMain->setCurrentIndex(page);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    field->setFocus(Qt::OtherFocusReason);
    // Focus can arrive a little later than setFocus, so this polls until it does.
    QTRY_COMPARE(QApplication::focusWidget(), field);
}

void TestMenus::menuTable_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption"); // "-" for a separator
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("byField"); // enabled by the focused field, not always

    // The row's data tag is the item's object name, which menuTable compares against the action's
    // objectName.
    auto row = [](const char* menu, const char* name, const char* caption,
                  QKeySequence shortcut = {}, bool byField = false) {
        QTest::newRow(name) << QString::fromLatin1(menu) << QString::fromLatin1(caption) << shortcut
                            << byField;
    };
    const auto cmd = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    row("FileMenu", "FileNew", "New", cmd(Qt::Key_N));
    row("FileMenu", "FileOpen", "Open...", cmd(Qt::Key_O));
    row("FileMenu", "FileSave", "Save", cmd(Qt::Key_S));
    row("FileMenu", "FileSaveAs", "Save As...");
    // Rows must stay in the same order as the items in their menu, because menuTable derives each
    // item's position by counting the earlier rows of the same menu.
    row("FileMenu", "UntitledMenu3", "-");
    row("FileMenu", "FilePublish", "Publish Site...");
    row("FileMenu", "FileDownloadSignups", "Download Sign-ups...");
    row("FileMenu", "FilePageStatistics", "Page Statistics...");
    row("FileMenu", "UntitledMenu2", "-");
    row("FileMenu", "FileQuit", "Quit", cmd(Qt::Key_Q));
    row("EditMenu", "EditUndo", "Undo", cmd(Qt::Key_Z), true);
    row("EditMenu", "UntitledMenu1", "-");
    row("EditMenu", "EditCut", "Cut", cmd(Qt::Key_X), true);
    row("EditMenu", "EditCopy", "Copy", cmd(Qt::Key_C), true);
    row("EditMenu", "EditPaste", "Paste", cmd(Qt::Key_V), true);
    row("EditMenu", "EditClear", "Clear");
    row("EditMenu", "EditSelectAll", "Select All", cmd(Qt::Key_A), true);
    row("EditMenu", "UntitledMenu0", "-");
    row("HelpMenu", "HelpOnlineManual", "Online Manual...");
    row("HelpMenu", "HelpCheckforUpdates", "Check for Updates...");
    row("HelpMenu", "UntitledItem", "-");
    row("HelpMenu", "HelpTestimonials", "Testimonials...");
    row("HelpMenu", "HelpAboutTandeo", "About Tandeo...");
}

void TestMenus::menuTable()
{
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, byField);

    // The menus themselves, in order, with their captions.
    QStringList menus;
    // This check repeats for every row and needs only the bar, not the row's data.
    for (QAction* m : bar().actions())
        menus << m->objectName() + QLatin1Char('=') + m->text();
    QCOMPARE(menus, (QStringList{QStringLiteral("FileMenu=&File"), QStringLiteral("EditMenu=&Edit"),
                                 QStringLiteral("HelpMenu=Help")}));
    QVERIFY(!bar().isNativeMenuBar());
    QCOMPARE(window().menuBar(), &bar());

    // This row's item sits in its menu right after the previous row's item of that menu.
    static QHash<QString, int> nextIndex;
    if (QTest::currentDataTag() == QLatin1String("FileNew"))
        nextIndex.clear();
    const int index = nextIndex[menu]++;
    auto* m = bar().findChild<QMenu*>(menu);
    QVERIFY(m);
    QVERIFY(index < m->actions().count());
    QAction* item = m->actions().at(index);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QCOMPARE(item->objectName(), name);
    // findChild returns the first match in the bar's tree, so getting the same pointer back shows
    // that no other action above it uses this name.
    QCOMPARE(bar().findChild<QAction*>(name), item);

    if (caption == QLatin1String("-")) {
        QVERIFY(item->isSeparator());
    } else {
        QVERIFY(!item->isSeparator());
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->shortcut(), shortcut);
        // The shortcut works from any window of the application, and shortcutsFromTheAboutWindow
        // depends on that for Ctrl+Q.
        QCOMPARE(item->shortcutContext(), Qt::ApplicationShortcut);
        // Nothing has the focus after start-up.
        QCOMPARE(item->isEnabled(), !byField);
    }
    // The Edit menu ends with its separator; nothing follows the last Help item.
    if (name == QLatin1String("UntitledMenu0") || name == QLatin1String("HelpAboutTandeo") ||
        name == QLatin1String("FileQuit"))
        QCOMPARE(m->actions().count(), index + 1);
}

void TestMenus::editEnabling_data()
{
    QTest::addColumn<QString>("field"); // empty for none
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selectSome");
    QTest::addColumn<bool>("clipboardText");
    QTest::addColumn<QString>("enabled"); // of Undo, Cut, Copy, Paste, Select All: U C c P A

    // The clipboard holds text, but with no field focused even Paste stays disabled, so the
    // expected letters are empty.
    QTest::newRow("no focus") << QString() << QString() << false << true << QString();
    QTest::newRow("empty line") << "txtProductName" << QString() << false << false << QString();
    QTest::newRow("empty line, clipboard") << "txtProductName" << QString() << false << true << "P";
    // Typed text makes Undo possible, and text not yet fully selected makes Select All possible.
    // With no selection and an empty clipboard, C, c and P stay off, giving "UA".
    QTest::newRow("filled line") << "txtProductName"
                                 << "Blue Widgets" << false << false << "UA";
    QTest::newRow("filled line, selection") << "txtProductName"
                                            << "Blue Widgets" << true << true << "UCcPA";
    QTest::newRow("empty text") << "txtBody" << QString() << false << false << QString();
    QTest::newRow("filled text") << "txtBody"
                                 << "Line one\nLine two" << false << false << "UA";
    QTest::newRow("filled text, selection, clipboard")
        << "txtBody"
        << "Line one\nLine two" << true << true << "UCcPA";
}

void TestMenus::editEnabling()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, selectSome);
    QFETCH(bool, clipboardText);
    QFETCH(QString, enabled);

    if (clipboardText)
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    if (!field.isEmpty()) {
        QWidget* control = window().control(field);
        focusField(control);
        if (auto* line = qobject_cast<QLineEdit*>(control)) {
            line->setText(QString());     // also forgets what could be undone
            QTest::keyClicks(line, text); // typed, so that it can be undone
            if (selectSome)
                line->setSelection(0, 4);
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
            edit->setPlainText(QString());
            // The undo history is emptied so that the insert below is the only step Undo can take
            // back. With empty text there is no such step, and Undo stays disabled.
            edit->document()->clearUndoRedoStacks();
            edit->insertPlainText(text); // an edit that can be undone
            if (selectSome) {
                QTextCursor c = edit->textCursor();
                // Anchor at 0 and cursor at 4 select "Line", the same span that setSelection(0, 4)
                // selects in the single-line case.
                c.setPosition(0);
                c.setPosition(4, QTextCursor::KeepAnchor);
                edit->setTextCursor(c);
            }
        }
    }

    QString shown;
    // Letters are appended in this fixed order, so the enabled set reads as a string. With Undo
    // and Select All on, it reads "UA".
    const QList<std::pair<QAction*, QChar>> items{
        {bar().EditUndo, u'U'},  {bar().EditCut, u'C'},       {bar().EditCopy, u'c'},
        {bar().EditPaste, u'P'}, {bar().EditSelectAll, u'A'},
    };
    for (const auto& [item, letter] : items)
        if (item->isEnabled())
            shown += letter;
    QCOMPARE(shown, enabled);
    // Clear is enabled in every row, even with nothing focused, unlike the five items above.
    QVERIFY(bar().EditClear->isEnabled());

    // Clear with nothing focused or nothing selected deletes nothing.
    bar().EditClear->trigger();
    // Only a single-line field with nothing selected is checked. Clear must leave exactly the
    // typed text, whereas with a selection it would delete the selection.
    if (auto* line = qobject_cast<QLineEdit*>(window().control(field)); line && !selectSome)
        QCOMPARE(line->text(), text);
}

void TestMenus::editCommands()
{
    QLineEdit* line = window().txtProductName;
    focusField(line);
    // Selecting everything first makes the typed text replace whatever the field already held.
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("Blue Widgets"));
    line->setCursorPosition(4); // after "Blue"
    bar().EditClear->trigger();
    QCOMPARE(line->text(), QStringLiteral("Blue Widgets")); // no selection: nothing goes

    // The selection runs from 4 for a length of 8, which is " Widgets": the last eight of the
    // twelve characters.
    line->setSelection(4, 8); // " Widgets"
    bar().EditCut->trigger();
    QCOMPARE(line->text(), QStringLiteral("Blue"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(" Widgets"));
    // After the cut the cursor sits at the end of "Blue", so the paste puts " Widgets" back in the
    // same place.
    bar().EditPaste->trigger();
    QCOMPARE(line->text(), QStringLiteral("Blue Widgets"));
    bar().EditSelectAll->trigger();
    QCOMPARE(line->selectedText(), QStringLiteral("Blue Widgets"));
    QVERIFY(!bar().EditSelectAll->isEnabled()); // everything is selected already
    bar().EditCopy->trigger();
    // With everything selected, Clear empties the field. Copy before it leaves the clipboard
    // holding "Blue Widgets".
    bar().EditClear->trigger();
    QVERIFY(line->text().isEmpty());
    bar().EditUndo->trigger();
    QCOMPARE(line->text(), QStringLiteral("Blue Widgets"));

    // The same on a multi-line field.
    QPlainTextEdit* body = window().txtBody;
    focusField(body);
    body->setPlainText(QStringLiteral("First\nSecond"));
    bar().EditSelectAll->trigger();
    bar().EditCopy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("First\nSecond"));
    QTextCursor c = body->textCursor();
    c.setPosition(0);
    // Positions 0 to 6 cover "First" and its line break, so Clear leaves "Second".
    c.setPosition(6, QTextCursor::KeepAnchor);
    body->setTextCursor(c);
    bar().EditClear->trigger();
    QCOMPARE(body->toPlainText(), QStringLiteral("Second"));
    bar().EditUndo->trigger();
    QCOMPARE(body->toPlainText(), QStringLiteral("First\nSecond"));
    // Editing through the menu is an edit of the project like typing.
    QVERIFY(m_started->app.isDirty);
}

void TestMenus::editMenuFollowsTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("way");
    // Two fields times four ways give eight rows, tagged like "txtBody, F10".
    for (const char* field : {"txtProductName", "txtBody"})
        for (const char* way : {"mouse", "Alt+E", "F10", "Escape inside the menu bar"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(field, way)))
                << QString::fromLatin1(field) << QString::fromLatin1(way);
}

void TestMenus::editMenuFollowsTheField()
{
    QFETCH(QString, field);
    QFETCH(QString, way);
    QWidget* control = window().control(field);
    focusField(control);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    // Typed, then partly selected: every item the field can do is enabled.
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->clear();
        QTest::keyClicks(line, QStringLiteral("Blue Widgets"));
        line->setSelection(0, 4);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
        text->clear();
        QTest::keyClicks(text, QStringLiteral("Line one"));
        // Shift+Home selects from the cursor back to the line start, which is all of "Line one".
        // Together with the typing and the clipboard text, this makes Undo, Cut, Copy and Paste
        // possible.
        QTest::keyClick(text, Qt::Key_Home, Qt::ShiftModifier);
    }
    QMenu* edit = bar().EditMenu;

    if (way == "mouse") {
        // The click lands in the middle of the Edit title in the bar, not on the menu itself.
        QTest::mouseClick(&bar(), Qt::LeftButton, {},
                          bar().actionGeometry(edit->menuAction()).center());
    } else if (way == "Alt+E") {
        QTest::keyClick(control, Qt::Key_E, Qt::AltModifier);
    } else {
        // F10 opens the first menu; the arrow key moves on to Edit.
        QTest::keyClick(control, Qt::Key_F10);
        QTRY_VERIFY(bar().FileMenu->isVisible());
        if (way == "Escape inside the menu bar") {
            // Escape closes the menu and leaves the bar in charge; Right and Down open Edit.
            QTest::keyClick(bar().FileMenu, Qt::Key_Escape);
            QTRY_VERIFY(!bar().FileMenu->isVisible());
            QTest::keyClick(&bar(), Qt::Key_Right);
            QTest::keyClick(&bar(), Qt::Key_Down);
        } else {
            QTest::keyClick(bar().FileMenu, Qt::Key_Right);
        }
    }
    QTRY_VERIFY(edit->isVisible());

    // Focus has moved to the menu, yet the items must still reflect the field that was focused
    // before.
    for (QAction* item : {bar().EditUndo, bar().EditCut, bar().EditCopy, bar().EditPaste,
                          bar().EditSelectAll, bar().EditClear})
        QVERIFY2(item->isEnabled(), qPrintable(item->text()));

    // Cut, chosen with Return, works on the field the user came from.
    edit->setActiveAction(bar().EditCut);
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(!edit->isVisible());
    QCOMPARE(QGuiApplication::clipboard()->text(),
             field == "txtProductName" ? QStringLiteral("Blue") : QStringLiteral("Line one"));
    // The menu closing must hand focus back to the field.
    QTRY_COMPARE(QApplication::focusWidget(), control);
}

void TestMenus::editMenuEndsWithItsSeparator()
{
    QMenu* edit = bar().EditMenu;
    // actionGeometry gives usable rectangles only while the menu is laid out on screen, so both
    // are read before hide().
    edit->popup(window().mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(edit->isVisible());
    const QRect selectAll = edit->actionGeometry(bar().EditSelectAll);
    const QRect separator = edit->actionGeometry(bar().UntitledMenu0);
    edit->hide();
    QVERIFY(!separator.isEmpty());
    // A non-empty rectangle below Select All shows that the trailing separator is really drawn,
    // not just listed.
    QVERIFY(separator.top() >= selectAll.bottom());
    QCOMPARE(edit->actions().constLast(), bar().UntitledMenu0);
}

void TestMenus::helpPages_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("page");
    const QString root = QStringLiteral("https://www.example.com/tandeo/");
    QTest::newRow("manual") << "HelpOnlineManual" << QString() << root + "help/";
    QTest::newRow("updates") << "HelpCheckforUpdates" << QString()
                             << root + "checkforupdate.php?v=" +
                                    QString::fromLatin1(tandeo::kVersionString);
    // With theVersion set, the query follows the application's version at trigger time rather than
    // the compiled version string.
    QTest::newRow("updates 1.2.3") << "HelpCheckforUpdates"
                                   << "1.2.3" << root + "checkforupdate.php?v=1.2.3";
    QTest::newRow("testimonials") << "HelpTestimonials" << QString() << root + "testimonials/";
}

void TestMenus::helpPages()
{
    QFETCH(QString, item);
    QFETCH(QString, version);
    QFETCH(QString, page);
    if (!version.isEmpty())
        m_started->app.theVersion = version;
    bar().findChild<QAction*>(item)->trigger();
    // Exactly one page was opened, and it went through the scripted desktop.
    QCOMPARE(m_desktop->openedUrls, QStringList{page});
    QVERIFY(m_desktop->shown.isEmpty());
}

void TestMenus::aboutTwiceIsOneWindow()
{
    App& app = m_started->app;
    bar().HelpAboutTandeo->trigger();
    wndAbout* about = app.aboutWindow();
    QVERIFY(QTest::qWaitForWindowActive(about));
    QCOMPARE(about->windowTitle(), QStringLiteral("About Tandeo"));
    QCOMPARE(about->size(), QSize(380, 176));
    QCOMPARE(about->StaticText1->text(), QStringLiteral("Tandeo v") + app.theVersion);
    // Two line breaks mean this text spans three lines.
    QCOMPARE(about->StaticText7->text().count(QLatin1Char('\n')), 2);
    QCOMPARE(about->BevelButton1->text(), QStringLiteral("OK"));
    // Not modal, so the main window stays usable while the about window is open.
    QVERIFY(!about->isModal());

    // Bring the main window forward, then ask again: the same window comes to the front,
    // its caption made once.
    const QString firstVersion = app.theVersion;
    // The version changes before the second request. The caption checked below keeps the first
    // version, which shows that it was set only when the window was built.
    app.theVersion = QStringLiteral("9.9.9");
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    bar().HelpAboutTandeo->trigger();
    QCOMPARE(app.aboutWindow(), about);
    QVERIFY(QTest::qWaitForWindowActive(about));
    QCOMPARE(about->StaticText1->text(), QStringLiteral("Tandeo v") + firstVersion);

    // Counting top-level windows confirms that no second about window was built and left hidden
    // behind the first.
    int abouts = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        abouts += qobject_cast<wndAbout*>(top) ? 1 : 0;
    QCOMPARE(abouts, 1);
}

void TestMenus::okHidesAbout()
{
    bar().HelpAboutTandeo->trigger();
    wndAbout* about = m_started->app.aboutWindow();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QTest::mouseClick(about->BevelButton1, Qt::LeftButton);
    // OK only hides the window; the next request shows the same object again.
    QVERIFY(about->isHidden());
    bar().HelpAboutTandeo->trigger();
    QCOMPARE(m_started->app.aboutWindow(), about);
    QVERIFY(about->isVisible());
}

void TestMenus::aboutLink()
{
    bar().HelpAboutTandeo->trigger();
    wndAbout* about = m_started->app.aboutWindow();
    URLButton* link = about->URLButton1;
    QCOMPARE(link->text(), App::kSiteRoot);
    QCOMPARE(link->URL, App::kSiteRoot);
    QVERIFY(!link->IsMailto);
    QVERIFY(link->UseMyTextStyles);
    QCOMPARE(link->font().family(), QFont(QStringLiteral("Arial")).family());
    QVERIFY(link->font().underline());
    QCOMPARE(link->geometry().topLeft(), QPoint(20, 136));
    // Fitted to the address, and clear of the OK button.
    QCOMPARE(link->width(), QFontMetrics(link->font()).horizontalAdvance(App::kSiteRoot) + 4);
    QVERIFY(!link->geometry().intersects(about->BevelButton1->geometry()));

    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(m_desktop->openedUrls, QStringList{App::kSiteRoot});
    // Copying the address puts the same root on the clipboard that the click opened.
    link->CopyURL();
    QCOMPARE(QGuiApplication::clipboard()->text(), App::kSiteRoot);
}

void TestMenus::aboutByKeyboard()
{
    bar().HelpAboutTandeo->trigger();
    wndAbout* about = m_started->app.aboutWindow();
    QVERIFY(QTest::qWaitForWindowActive(about));
    // OK has the focus; Tab reaches the link, which opens with Return and with Space.
    QTRY_COMPARE(QApplication::focusWidget(), about->BevelButton1);
    QTest::keyClick(about->BevelButton1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), about->URLButton1);
    // Return and Space each open the page once, so two identical entries are expected, and the
    // window stays up.
    QTest::keyClick(about->URLButton1, Qt::Key_Return);
    QTest::keyClick(about->URLButton1, Qt::Key_Space);
    QCOMPARE(m_desktop->openedUrls, (QStringList{App::kSiteRoot, App::kSiteRoot}));
    QVERIFY(about->isVisible());
    // Return on OK hides the window.
    QTest::keyClick(about->URLButton1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), about->BevelButton1);
    QTest::keyClick(about->BevelButton1, Qt::Key_Return);
    QTRY_VERIFY(about->isHidden());
}

void TestMenus::shortcutsFromTheAboutWindow()
{
    bar().HelpAboutTandeo->trigger();
    wndAbout* about = m_started->app.aboutWindow();
    QVERIFY(QTest::qWaitForWindowActive(about));
    QSignalSpy quit(bar().FileQuit, &QAction::triggered);
    // The key goes to the about window, and the application-wide shortcut still fires the Quit
    // item exactly once.
    QTest::keyClick(about, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quit.count(), 1);
    // No unsaved changes: the program closes its windows, the about window among them.
    QVERIFY(about->isHidden());
    QVERIFY(window().isHidden());
}

void TestMenus::quitClosesAbout()
{
    bar().HelpAboutTandeo->trigger();
    wndAbout* about = m_started->app.aboutWindow();
    QVERIFY(about->isVisible());
    // With unsaved changes the quit asks first; No leaves both windows open.
    m_started->app.isDirty = true;
    m_desktop->answerNo();
    m_started->app.requestQuit();
    QVERIFY(about->isVisible());
    QVERIFY(window().isVisible());
    m_desktop->answerYes();
    m_started->app.requestQuit();
    QVERIFY(about->isHidden());
    QVERIFY(window().isHidden());
}

TANDEO_TEST_MAIN(TestMenus)
#include "tst_menus.moc"
