// The main window from the keyboard and for screen readers: the wizard finished with keys
// alone, Tab order page by page, Return and Enter, Tab leaving multi-line fields, Escape, the
// accessible names and descriptions of every control that takes the focus, and the Alt keys of
// each page.

#include "apptest.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "app/menubar.h"
#include "news/urlbutton.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

// Counts the mouse events the application delivers, to show that a run used none.
class MouseEventCounter : public QObject {
public:
    // Incremented once for each press, release, double click, move or wheel event seen by the
    // application-wide filter.
    int count = 0;

protected:
    // Only counts: it passes every event on to the base class, so the application handles the keys
    // and the mouse as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            ++count;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Empty when no widget has the focus, so a failed comparison prints a readable value.
QString focusName()
{
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QString();
}

} // namespace

// Unlike TestGenerate, the application starts in init(), because every test here works on the
// window as it is built.
class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void finishTheWizardByKeyboard();
    void tabOrder_data();
    void tabOrder();
    void arrowsChooseTheMode();
    void returnAndEnter_data();
    void returnAndEnter();
    void tabLeavesMultiLineFields_data();
    void tabLeavesMultiLineFields();
    void escapeKeepsTheWindow();
    void bulletsByKeyboard();
    void arrowsThroughTheTemplateMenu_data();
    void arrowsThroughTheTemplateMenu();
    void tickerMenuByKeyboard();
    void accessibleNames();
    void namesAndDescriptions_data();
    void namesAndDescriptions();
    void mnemonics_data();
    void mnemonics();

private:
    wndMain& window() { return m_started->window(); }
    // Shows the window and waits until it is active, because key events only reach a focused
    // widget inside the active window.
    void activate();
    // Sends a key to whatever has the focus, as the keyboard does.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Types each character of the text as its own key press into the focused widget, or into the
    // window if none has the focus.
    void type(const QString& text);
    // Presses Tab until the named control has the focus; fails after a full round.
    bool tabTo(const QString& name);
    // Shows the page, then puts the focus on the named control.
    void focusOn(int page, const QString& name);

    std::unique_ptr<ResourceFixture> m_fixture;
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<StartedApp> m_started;
};

void TestKeyboard::init()
{
    m_fixture = std::make_unique<ResourceFixture>();
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_started = std::make_unique<StartedApp>(m_fixture->resources());
}

// The order is the same as in TestGenerate: the scripted answers are checked only after the
// application and the folders are gone, so a failure still leaves a clean start for the next test.
void TestKeyboard::cleanup()
{
    m_started.reset();
    const bool allUsed = m_desktop->allAnswersUsed();
    m_desktop.reset();
    m_fixture.reset();
    QVERIFY(allUsed);
}

void TestKeyboard::activate()
{
    window().show();
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
}

// Falls back to the window when nothing has the focus, so a lost focus shows up as a failed
// comparison of focus names.
void TestKeyboard::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &window(), key, modifiers);
}

void TestKeyboard::type(const QString& text)
{
    QWidget* target = QApplication::focusWidget();
    QTest::keyClicks(target ? target : &window(), text);
}

// The 60 presses are far more than the longest round listed in tabOrder_data, the 20 stops of step
// 2 with choices, so running out means the control is not in the Tab order at all.
bool TestKeyboard::tabTo(const QString& name)
{
    for (int presses = 0; presses < 60; ++presses) {
        if (focusName() == name)
            return true;
        key(Qt::Key_Tab);
    }
    qWarning("Tab never reached %s", qPrintable(name));
    return false;
}

// The page is switched before the window is activated so that the control is on the visible page;
// the focus is given for the Tab reason, as if it had been reached by Tab.
void TestKeyboard::focusOn(int page, const QString& name)
{
    window().pnlMain->setCurrentIndex(page);
    activate();
    QWidget* control = window().findChild<QWidget*>(name);
    QVERIFY(control);
    control->setFocus(Qt::TabFocusReason);
    // The focus change can arrive later, through the event loop, so the check is retried until it
    // holds or times out.
    QTRY_COMPARE(focusName(), name);
}

// Goes through every page with keys alone; the counter is installed on the whole application, so
// any mouse event on the way would make the final check fail.
void TestKeyboard::finishTheWizardByKeyboard()
{
    MouseEventCounter mouse;
    qApp->installEventFilter(&mouse);
    const QString out = m_fixture->newFolder("site");
    const QString project = m_fixture->path("keys.tdo");
    wndMain& w = window();
    activate();

    // The title page: on to step 1.
    QVERIFY(tabTo("cmdNext"));
    key(Qt::Key_Return);
    QCOMPARE(w.pnlMain->currentIndex(), 1);

    // Step 1: the product and the domain; Return in a field steps on.
    QVERIFY(tabTo("txtProductName"));
    // Ctrl+A selects the default text, so the typing replaces it rather than adding to it.
    key(Qt::Key_A, Qt::ControlModifier);
    type("Keyboard Widgets");
    QVERIFY(tabTo("txtDomain"));
    key(Qt::Key_A, Qt::ControlModifier);
    type("keys.example.net");
    // Return in a single-line field goes on to the next step.
    key(Qt::Key_Return);
    QCOMPARE(w.pnlMain->currentIndex(), 2);

    // Step 2: the sales letter, as the domain left it.
    QVERIFY(tabTo("txtSalesLetterURL"));
    // The sales-letter address was filled in from the domain typed on step 1.
    QVERIFY(w.txtSalesLetterURL->text().contains("keys.example.net"));
    // The keypad's Enter, sent with the keypad modifier a real keypad adds, steps on just as
    // Return does.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(w.pnlMain->currentIndex(), 3);

    // Step 3: a headline of two lines, Tab out of it to the template menu, a bullet.
    QVERIFY(tabTo("txtHeadline"));
    key(Qt::Key_A, Qt::ControlModifier);
    type("Learn the keys");
    // In the multi-line headline Return starts a new line instead of going on to the next step.
    key(Qt::Key_Return);
    type("in a day");
    // Tab leaves the field for the next control and inserts no tab.
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), QString("cmdHeadlineB"));
    QCOMPARE(w.txtHeadline->toPlainText(), QString("Learn the keys\nin a day"));
    QVERIFY(tabTo("txtSubmit"));
    key(Qt::Key_Return);
    QCOMPARE(w.pnlMain->currentIndex(), 4);

    // Step 4: Generate Code into the chosen folder.
    QVERIFY(tabTo("PushButton2"));
    // The folder answer is queued before Return presses Generate Code.
    m_desktop->answerFolder(out);
    key(Qt::Key_Return);
    QCOMPARE(w.dest, out);
    QCOMPARE(m_desktop->messages(), QStringList());
    const QString page = QString::fromLatin1(readBytes(out + "/index.html"));
    QVERIFY(page.contains("<title>Keyboard Widgets</title>"));
    QVERIFY(page.contains("Learn the keys"));
    QVERIFY(QFileInfo(out + "/lgsignup.php").isFile());
    QVERIFY(!w.GroupBox1->isHidden());
    // The result's commands are in reach too.
    QVERIFY(tabTo("cmdInsertCode"));

    // Save the project.
    m_desktop->answerSaveFile(project);
    // Ctrl+S on a project that was never saved asks for a file name.
    key(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QFileInfo(project).isFile());
    const QByteArray saved = readBytes(project);
    QVERIFY(saved.contains("Keyboard Widgets"));
    QVERIFY(saved.contains("keys.example.net"));
    QVERIFY(!m_started->app.isDirty);

    // The filter is removed before the count is read, so no event sent after the wizard is
    // counted.
    qApp->removeEventFilter(&mouse);
    QCOMPARE(mouse.count, 0);
}

void TestKeyboard::tabOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("state");
    // The state column names extra controls to show or enable before the round.
    QTest::addColumn<QStringList>("order"); // from the first control, one full round

    QTest::newRow("title page") << 0 << QString() << QStringList{"cmdNext"};
    QTest::newRow("step 1") << 1 << QString()
                            << QStringList{"txtProductName", "cmdDescription", "txtSalutation",
                                           "txtDomain",      "txtARAddress",   "txtCopyTo",
                                           "cmdPrev",        "cmdNext"};
    QTest::newRow("step 1, headlines showing")
        << 1 << QString("ticker")
        << QStringList{"txtProductName", "cmdDescription", "txtSalutation",
                       "txtDomain",      "txtARAddress",   "txtCopyTo",
                       "cmdPrev",        "cmdNext",        "URLButton1"};
    // Tab visits the chosen one of the two radio buttons; the arrow keys choose (below).
    QTest::newRow("step 2, sales letter")
        << 2 << QString()
        << QStringList{"RadioButton1", "txtSalesLetterURL", "chkThanks", "cmdPrev", "cmdNext"};
    QTest::newRow("step 2, sales letter and thanks page")
        << 2 << QString("thanks") << QStringList{"RadioButton1", "txtSalesLetterURL", "chkThanks",
                                                 "txtThanksURL", "cmdPrev",           "cmdNext"};
    // Each of the five choice rows puts its display field, address field and autoresponder field
    // in the order, one row after the other.
    QStringList choices{"RadioButton2", "txtChoiceWording", "popChoiceFormat"};
    for (int row = 1; row <= 5; ++row)
        choices << QString("txtDisplay%1").arg(row) << QString("txtChoice%1").arg(row)
                << QString("txtChoiceAR%1").arg(row);
    choices << "cmdPrev"
            << "cmdNext";
    QTest::newRow("step 2, choices") << 2 << QString("choices") << choices;
    QTest::newRow("step 3") << 3 << QString()
                            << QStringList{"txtHeadline", "cmdHeadlineB", "popTemplate",
                                           "txtBody",     "popAudio",     "txtPrivacyURL",
                                           "lstBullets",  "cmdAdd",       "cmdDelete",
                                           "txtOptin",    "txtSubmit",    "txtTestimonial",
                                           "cmdPrev",     "cmdNext"};
    // Page Statistics needs no generation: the site may have been published before.
    QTest::newRow("step 4") << 4 << QString()
                            << QStringList{"cmdStatistics", "PushButton2", "cmdPrev"};
    QTest::newRow("step 4, generated")
        << 4 << QString("generated")
        << QStringList{"cmdStatistics", "PushButton2",   "cmdPublish", "PushButton1",
                       "txtNotes",      "cmdInsertCode", "cmdPrev"};
}

// The state is set up before the focus is placed, so the controls it shows or enables are in the
// Tab order from the start.
void TestKeyboard::tabOrder()
{
    QFETCH(int, page);
    QFETCH(QString, state);
    QFETCH(QStringList, order);
    wndMain& w = window();
    if (state == "ticker") {
        w.lblHeadlines->show();
        w.URLButton1->show();
    } else if (state == "thanks") {
        w.chkThanks->setChecked(true);
    } else if (state == "choices") {
        w.RadioButton2->setChecked(true);
    } else if (state == "generated") {
        // As a generation leaves the page: the result shown, Publish ready for its site.
        w.GroupBox1->show();
        w.cmdPublish->setEnabled(true);
    }
    focusOn(page, order.constFirst());

    // One press per control should visit each once and come back to the first, so the expected
    // list is the order with its first entry added at the end.
    QStringList forwards{focusName()};
    for (int presses = 0; presses < order.size(); ++presses) {
        key(Qt::Key_Tab);
        forwards << focusName();
    }
    QCOMPARE(forwards, order + QStringList{order.constFirst()});

    // Shift+Tab goes the same way back.
    QStringList backwards{focusName()};
    for (int presses = 0; presses < order.size(); ++presses) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        backwards.prepend(focusName());
    }
    QCOMPARE(backwards, order + QStringList{order.constFirst()});
}

// Down both moves the focus to the other radio button and checks it, which enables the choices box
// and disables the sales-letter box.
void TestKeyboard::arrowsChooseTheMode()
{
    wndMain& w = window();
    focusOn(2, "RadioButton1");
    key(Qt::Key_Down);
    QCOMPARE(focusName(), QString("RadioButton2"));
    QVERIFY(w.RadioButton2->isChecked());
    QVERIFY(w.GroupBox3->isEnabled());
    QVERIFY(!w.GroupBox2->isEnabled());
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), QString("txtChoiceWording"));
    // Shift+Tab from the wording field goes back to the checked radio button, where Up chooses the
    // sales letter again.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Up);
    QCOMPARE(focusName(), QString("RadioButton1"));
    QVERIFY(w.RadioButton1->isChecked());
    QVERIFY(w.GroupBox2->isEnabled());
}

void TestKeyboard::returnAndEnter_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("pageAfter");
    // The number of folder dialogs and open-file dialogs the key is expected to bring up; each one
    // is answered with a cancel.
    QTest::addColumn<int>("folderDialogs");
    QTest::addColumn<int>("openDialogs");

    // Plain Return without modifier; the one Enter row is sent with the keypad modifier by
    // returnAndEnter.
    const int ret = Qt::Key_Return;
    QTest::newRow("Next >> focused") << 1 << "cmdNext" << ret << 2 << 0 << 0;
    QTest::newRow("<< Prev focused") << 1 << "cmdPrev" << ret << 0 << 0 << 0;
    QTest::newRow("one-line field, step 1") << 1 << "txtProductName" << ret << 2 << 0 << 0;
    QTest::newRow("one-line field, Enter")
        << 1 << "txtARAddress" << int(Qt::Key_Enter) << 2 << 0 << 0;
    QTest::newRow("menu, step 2") << 2 << "popChoiceFormat" << ret << 3 << 0 << 0;
    QTest::newRow("check box, step 2") << 2 << "chkThanks" << ret << 3 << 0 << 0;
    QTest::newRow("one-line field, step 3") << 3 << "txtSubmit" << ret << 4 << 0 << 0;
    // In the multi-line body Return adds a line and the page stays; returnAndEnter counts the line
    // breaks to check it.
    QTest::newRow("multi-line field keeps its line break") << 3 << "txtBody" << ret << 3 << 0 << 0;
    QTest::newRow("step 4, << Prev focused") << 4 << "cmdPrev" << ret << 3 << 0 << 0;
    // Return presses the focused button: Generate Code asks for a folder and, cancelled, stays on
    // step 4.
    QTest::newRow("step 4, Generate Code focused") << 4 << "PushButton2" << ret << 4 << 1 << 0;
    QTest::newRow("step 4, Insert Code... focused") << 4 << "cmdInsertCode" << ret << 4 << 0 << 1;
}

void TestKeyboard::returnAndEnter()
{
    QFETCH(int, page);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, pageAfter);
    QFETCH(int, folderDialogs);
    QFETCH(int, openDialogs);
    wndMain& w = window();
    // The choice-format menu only takes part when the page is set to choices, and Insert Code only
    // when the result box is shown, so each needs this setup before it can get the focus.
    if (focus == "popChoiceFormat")
        w.RadioButton2->setChecked(true);
    if (focus == "cmdInsertCode")
        w.GroupBox1->show();
    // Answers are queued only for the dialogs expected, because cleanup() fails the test when a
    // queued answer is never used.
    if (folderDialogs)
        m_desktop->answerFolder(QString()); // cancelled
    if (openDialogs)
        m_desktop->answerOpenFile(QString()); // cancelled
    focusOn(page, focus);
    const QString body = w.txtBody->toPlainText();

    this->key(Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    QCOMPARE(w.pnlMain->currentIndex(), pageAfter);
    // Counts the dialogs by kind, so a dialog of the wrong kind shows up in the comparison too.
    int shownFolders = 0, shownOpens = 0;
    for (const ScriptedDesktop::Shown& shown : m_desktop->shown) {
        shownFolders += shown.kind == ScriptedDesktop::Kind::Folder;
        shownOpens += shown.kind == ScriptedDesktop::Kind::OpenFile;
    }
    QCOMPARE(shownFolders, folderDialogs);
    QCOMPARE(shownOpens, openDialogs); // "Insert Code..." asks for its pages
    // The body gained exactly one line break, which shows that Return was typed into the field.
    if (focus == "txtBody")
        QCOMPARE(w.txtBody->toPlainText().count(u'\n'), body.count(u'\n') + 1);
}

void TestKeyboard::tabLeavesMultiLineFields_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("next");
    QTest::newRow("Headline") << 3 << "txtHeadline"
                              << "cmdNext"
                              << "cmdHeadlineB";
    QTest::newRow("Body") << 3 << "txtBody"
                          << "popTemplate"
                          << "popAudio";
    QTest::newRow("Opt-In Message") << 3 << "txtOptin"
                                    << "cmdDelete"
                                    << "txtSubmit";
    QTest::newRow("Testimonial") << 3 << "txtTestimonial"
                                 << "txtSubmit"
                                 << "cmdPrev";
    // The notes field sits in the result box, which tabLeavesMultiLineFields shows first.
    QTest::newRow("Notes") << 4 << "txtNotes"
                           << "PushButton1"
                           << "cmdInsertCode";
}

void TestKeyboard::tabLeavesMultiLineFields()
{
    QFETCH(int, page);
    QFETCH(QString, field);
    QFETCH(QString, previous);
    QFETCH(QString, next);
    wndMain& w = window();
    // Shows the result box so the notes field and its neighbours are in the Tab order.
    w.GroupBox1->show();
    auto* text = w.findChild<QPlainTextEdit*>(field);
    QVERIFY(text);
    text->setPlainText("Some words");
    const QString before = text->toPlainText();

    // Tab and Shift+Tab, each with and without Ctrl; the keys that leave with Ctrl are checked as
    // well.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool forwards;
    } presses[] = {
        {Qt::Key_Tab, Qt::NoModifier, true},
        {Qt::Key_Backtab, Qt::ShiftModifier, false},
        {Qt::Key_Tab, Qt::ControlModifier, true},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const auto& press : presses) {
        // The focus is put back on the field before each press, so every press is measured from
        // the field itself.
        focusOn(page, field);
        key(press.key, press.modifiers);
        QCOMPARE(focusName(), press.forwards ? next : previous);
    }
    // None of the presses changed the text, and no tab character got in.
    QCOMPARE(text->toPlainText(), before);
    QVERIFY(!text->toPlainText().contains(u'\t'));
}

void TestKeyboard::arrowsThroughTheTemplateMenu_data()
{
    QTest::addColumn<int>("confirm");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// Arrows pass over "Browse..." without a dialog (the scripted desktop fails the test at once
// on an unasked-for one); Return, Enter or Space there asks for the file, and takes no step.
void TestKeyboard::arrowsThroughTheTemplateMenu()
{
    QFETCH(int, confirm);
    activate();
    focusOn(2, QStringLiteral("popTemplate"));
    QComboBox* menu = window().popTemplate;
    // The menu starts on its first row; two Downs reach "Browse...", the third and last row.
    QCOMPARE(menu->currentIndex(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    QCOMPARE(menu->currentText(), QStringLiteral("Browse..."));
    // End and the Up and Down after it also land on "Browse..." without asking for a file.
    key(Qt::Key_End);
    key(Qt::Key_Up);
    key(Qt::Key_Down);
    QCOMPARE(menu->currentText(), QStringLiteral("Browse..."));
    QVERIFY(m_desktop->shown.isEmpty());
    // The arrows change the current row with the popup list closed.
    QVERIFY(!menu->view()->isVisible());

    const QString file = m_fixture->newFolder("mine") + "/my-page.html";
    QVERIFY(writeBytes(file, "<html><taOPTIN FORM></html>"));
    m_desktop->answerOpenFile(file);
    // The confirm key from the data row, pressed on "Browse...", is what asks for the file.
    key(Qt::Key(confirm));
    QCOMPARE(m_desktop->shown.size(), 1);
    QCOMPARE(m_desktop->shown.constFirst().kind, ScriptedDesktop::Kind::OpenFile);
    QCOMPARE(window().lblUserTemplate->text(), QStringLiteral("Template: my-page.html"));
    // Confirming the row does not go on to another page.
    QCOMPARE(window().pnlMain->currentIndex(), 2);
    QVERIFY(!menu->view()->isVisible());
    // Back up: nothing to ask.
    key(Qt::Key_Up);
    QCOMPARE(menu->currentIndex(), 1);
    QCOMPARE(m_desktop->shown.size(), 1);
}

// "+" puts the focus in the new row, named for a screen reader while it is typed; "-" deletes
// the row the user is on, and with none left says so with the alert sound.
void TestKeyboard::bulletsByKeyboard()
{
    activate();
    wndMain& w = window();
    // The same keys are repeated for two bullets, so the second new row is checked as well.
    for (const QString& bullet : {QStringLiteral("Free shipping"), QStringLiteral("Second")}) {
        focusOn(2, QStringLiteral("cmdAdd"));
        // Space presses "+", which adds a row and puts the focus in its editor inside the list.
        key(Qt::Key_Space);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QVERIFY(w.lstBullets->isAncestorOf(editor));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(editor);
        // The name counts the new row: it is "Bullet 1" for the first bullet and "Bullet 2" for
        // the second.
        QCOMPARE(iface->text(QAccessible::Name),
                 QStringLiteral("Bullet %1").arg(w.lstBullets->count()));
        QVERIFY(iface->state().focused);
        type(bullet);
        // Return commits the row; the check retries because the committed text may only arrive
        // after the event loop runs.
        key(Qt::Key_Return);
        QTRY_COMPARE(w.lstBullets->item(w.lstBullets->count() - 1)->text(), bullet);
    }
    QCOMPARE(w.lstBullets->count(), 2);
    // Nothing selected: the row just added is the one "-" deletes.
    QVERIFY(w.lstBullets->selectedItems().isEmpty());
    focusOn(2, QStringLiteral("cmdDelete"));
    // Each press of "-" with nothing selected deletes the last row, "Second" first.
    key(Qt::Key_Space);
    QCOMPARE(w.lstBullets->count(), 1);
    QCOMPARE(w.lstBullets->item(0)->text(), QStringLiteral("Free shipping"));
    key(Qt::Key_Space);
    QCOMPARE(w.lstBullets->count(), 0);
    QCOMPARE(m_desktop->beeps, 0);
    // On an empty list the press deletes nothing and sounds one beep; the button stays enabled, so
    // the keyboard can still reach it.
    key(Qt::Key_Space);
    QCOMPARE(m_desktop->beeps, 1);
    QVERIFY(w.cmdDelete->isEnabled());
}

void TestKeyboard::escapeKeepsTheWindow()
{
    // Counts any request to close the window that Escape might send.
    QSignalSpy closing(&window(), &wndMain::CloseRequested);
    for (const char* name : {"txtProductName", "cmdNext"}) {
        // Escape is tried in a field and on a button; each time the window stays open and the
        // focus stays where it was.
        focusOn(1, QString::fromLatin1(name));
        key(Qt::Key_Escape);
        QVERIFY(window().isVisible());
        QCOMPARE(focusName(), QString::fromLatin1(name));
    }
    QCOMPARE(closing.count(), 0);
    // Escape did not change the page either.
    QCOMPARE(window().pnlMain->currentIndex(), 1);
}

void TestKeyboard::tickerMenuByKeyboard()
{
    wndMain& w = window();
    // A feed of three deals, built by hand and passed to the window as if it had been received.
    KivRSSFeed feed;
    feed.Description = "60000|Deals";
    for (int n = 1; n <= 3; ++n) {
        KivRSSEntry entry;
        entry.Title = QString("Deal %1").arg(n);
        entry.Link = QString("https://deals.example.com/%1").arg(n);
        feed.Entry << entry;
    }
    feed.Entry[1].Link = "file:///etc/passwd"; // refused: nothing to open or copy
    // The count is kept equal to the entries actually listed.
    feed.EntryCount = int(feed.Entry.size());
    w.KivRSSSocket1_RSSFeedReceived(feed);
    // The timer is stopped so only the explicit RSSTimer_Action calls move the ticker on.
    w.RSSTimer->stop();
    w.RSSTimer_Action(); // "Deal 1"
    focusOn(1, "cmdNext");
    // Once a headline is showing, the link is the next stop after "Next >>".
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), QString("URLButton1"));
    QCOMPARE(w.URLButton1->text(), QString("Deal 1"));

    // The menu key opens the link's own menu; the ticker moves on while it is up.
    key(Qt::Key_Menu);
    URLButtonCM* menu = w.URLButton1->pCM;
    QTRY_VERIFY(menu->isVisible());
    // The ticker moves on to "Deal 2" while the menu is up, yet Open opens the link of Deal 1, for
    // which the menu was opened.
    w.RSSTimer_Action();
    QCOMPARE(w.URLButton1->text(), QString("Deal 2"));
    // Makes the Open row active so that Return picks it.
    menu->setActiveAction(menu->openRow());
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(m_desktop->openedUrls, QStringList{"https://deals.example.com/1"});

    // On the refused link Copy is disabled, and what the user copied stays.
    QGuiApplication::clipboard()->setText("the user's text");
    QTRY_COMPARE(focusName(), QString("URLButton1"));
    // Shift+F10 opens the same menu as the menu key; the button now shows Deal 2, the refused
    // link.
    key(Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!menu->copyRow()->isEnabled());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // Even called directly, copying the refused link leaves the clipboard as it was.
    w.URLButton1->CopyURL();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("the user's text"));

    // Return opens the headline showing.
    w.RSSTimer_Action();
    QTRY_COMPARE(focusName(), QString("URLButton1"));
    key(Qt::Key_Return);
    QCOMPARE(m_desktop->openedUrls,
             (QStringList{"https://deals.example.com/1", "https://deals.example.com/3"}));
}

void TestKeyboard::accessibleNames()
{
    wndMain& w = window();
    // Shows the result box and the headline link, so their controls are counted too.
    w.GroupBox1->show();
    w.URLButton1->show();
    int checked = 0;
    for (QWidget* control : w.findChildren<QWidget*>()) {
        // Only controls of the main window that take the focus by Tab are checked; pop-up windows
        // and controls without Tab focus are skipped.
        if (control->window() != &w || !(control->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        // A name made only of blanks counts as none.
        QVERIFY2(!accessible->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(control->objectName() + " has no accessible name"));
        QVERIFY2(!control->objectName().isEmpty(), control->metaObject()->className());
        ++checked;
    }
    // Every field, menu, button, choice and the link of the window, Publish, Page Statistics,
    // the two optional addresses, "Headline B..." and "Description..." included.
    QCOMPARE(checked, 49);
}

void TestKeyboard::namesAndDescriptions_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    // The label column names the QLabel whose buddy the control must be.
    QTest::addColumn<QString>("description"); // "*" for any, not empty
    QTest::addColumn<QString>("label");       // the label that names it, empty for none

    QTest::newRow("field named by its label") << "txtProductName"
                                              << "Product Name"
                                              << ""
                                              << "StaticText37";
    QTest::newRow("tooltip of the field") << "txtDomain"
                                          << "Domain Name"
                                          << "*"
                                          << "StaticText4";
    QTest::newRow("tooltip of the label") << "txtARAddress"
                                          << "AR Email Address"
                                          << "The email address of your autoresponder."
                                          << "StaticText5";
    QTest::newRow("check box without text") << "chkThanks"
                                            << "Use a different thanks page"
                                            << "*"
                                            << "";
    QTest::newRow("thanks field") << "txtThanksURL"
                                  << "Thanks URL"
                                  << "The URL of the page that should be seen after the opt-in "
                                     "page."
                                  << "lblThanks";
    QTest::newRow("choice row") << "txtChoiceAR3"
                                << "AR Email Address 3"
                                << ""
                                << "";
    QTest::newRow("menu") << "popTemplate"
                          << "HTML Template"
                          << ""
                          << "StaticText40";
    QTest::newRow("multi-line field") << "txtOptin"
                                      << "Opt-In Message"
                                      << ""
                                      << "StaticText12";
    QTest::newRow("button of one sign") << "cmdAdd"
                                        << "Add Bullet"
                                        << "Add a new bullet to the list."
                                        << "";
    QTest::newRow("button with a caption") << "PushButton2"
                                           << "Generate Code"
                                           << "Generate the HTML code for your web page."
                                           << "";
    QTest::newRow("button beside the product's name")
        << "cmdDescription"
        << "Description"
        << "What search engines and link previews show under your page's title."
        << "";
    QTest::newRow("button beside Generate Code")
        << "cmdStatistics"
        << "Page Statistics..."
        << "See the visits, sign-ups and headline split test your published page counted."
        << "";
    QTest::newRow("step button") << "cmdPrev"
                                 << "Previous Step"
                                 << ""
                                 << "";
}

void TestKeyboard::namesAndDescriptions()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, label);
    QWidget* widget = window().findChild<QWidget*>(control);
    QVERIFY(widget);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    // On Linux a menu's accessible name is its current row, as screen readers expect there;
    // they announce it after the label that names it (below).
    if (qobject_cast<QComboBox*>(widget))
        QCOMPARE(widget->accessibleName(), name);
    else
        QCOMPARE(accessible->text(QAccessible::Name), name);
    // "*" only asks for some description; any other value must match exactly, and an empty value
    // asks for none.
    if (description == "*")
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    else
        QCOMPARE(accessible->text(QAccessible::Description), description);
    if (!label.isEmpty()) {
        auto* l = window().findChild<QLabel*>(label);
        QVERIFY(l);
        // The label's buddy is the control, so its Alt key leads there.
        QCOMPARE(l->buddy(), widget);
        // Screen readers also learn which label names the field.
        bool labelled = false;
        // The control must also report that label in its Label relations.
        for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
            labelled = labelled || other->object() == l;
        QVERIFY(labelled);
    }
}

void TestKeyboard::mnemonics_data()
{
    QTest::addColumn<int>("page");
    // Every Alt key of the window while the page shows, with what it reaches.
    QTest::addColumn<QStringList>("keys");
    // The two menu bar keys, which every page has.
    const QStringList menus{"Alt+E: Edit", "Alt+F: File"};
    QTest::newRow("title page") << 0 << menus;
    QTest::newRow("step 1") << 1
                            << QStringList{"Alt+D: cmdDescription", "Alt+E: Edit", "Alt+F: File"};
    QTest::newRow("step 2") << 2 << menus;
    QTest::newRow("step 3") << 3 << menus;
    QTest::newRow("step 4") << 4 << menus;
}

// The Alt keys of a page and of the menus are each one control's: none reaches two.
void TestKeyboard::mnemonics()
{
    QFETCH(int, page);
    QFETCH(QStringList, keys);
    wndMain& w = window();
    // Shows the result box, so its buttons on step 4 are checked as well.
    w.GroupBox1->show();
    w.pnlMain->setCurrentIndex(page);
    QStringList found;
    // QKeySequence::mnemonic gives the Alt key of an "&" in the text, or an empty sequence when
    // the text has none; only texts with a key are recorded.
    const auto add = [&found](const QString& text, const QString& owner) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            found << key.toString() + QStringLiteral(": ") + owner;
    };
    for (const QAction* menu : m_started->app.menuBar()->actions())
        add(menu->text(), QString(menu->text()).remove(u'&'));
    for (QWidget* control : w.findChildren<QWidget*>()) {
        // The window itself is not shown, so visibility is judged against it: only the current
        // page's controls and the shared ones count.
        if (!control->isVisibleTo(&w))
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            add(button->text(), button->objectName());
        else if (auto* label = qobject_cast<QLabel*>(control); label && label->buddy())
            add(label->text(), label->buddy()->objectName());
        else if (auto* box = qobject_cast<QGroupBox*>(control))
            add(box->title(), box->objectName());
    }
    found.sort();
    // After sorting, equal keys sit next to each other, so comparing each entry's key part with
    // the previous one finds any key reached by two owners.
    for (qsizetype n = 1; n < found.size(); ++n)
        QVERIFY2(found[n].section(u':', 0, 0) != found[n - 1].section(u':', 0, 0),
                 qPrintable(found[n - 1] + " and " + found[n]));
    QCOMPARE(found, keys);
}

TANDEO_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
