// How the wizard's fields react to typing, clicks and focus changes: change marking, the
// domain and address carried into placeholder fields, the two modes, the thanks URL switch,
// the bullet list, and the dialogs of the second headline and the page's description.

#include "apptest.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "app/menubar.h"
#include "generator/generation.h"
#include "project/xmlprefs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

// Drives the wizard's fields as a user would: keys, clicks and focus changes. Each case checks the
// effects on the other fields and on the project's isDirty flag. Every case starts a fresh program
// with the shipped resources and a scripted desktop that answers its questions and file dialogs. A
// scripted answer left unused fails the case in cleanup.
class TestFields : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void changesMarkTheProject_data();
    void changesMarkTheProject();
    void domainPropagation_data();
    void domainPropagation();
    void domainWaitsForTheFocusToLeave();
    void addressPropagation();
    void modeAndThanksEnabling();
    void enablingFollowsResetAndLoad();
    void addingAndDeletingBullets();
    void editingABullet();
    void bulletEditInProgressIsKept_data();
    void bulletEditInProgressIsKept();
    void oneLineFieldsHoldOneLineOfAnyLength();
    void secondHeadline_data();
    void secondHeadline();
    void usingAHeadline_data();
    void usingAHeadline();
    void description_data();
    void description();
    void descriptionOffersTheWording_data();
    void descriptionOffersTheWording();

private:
    wndMain& window() { return m_started->window(); }
    // The application object behind the window; its isDirty flag is what "the project is changed"
    // means in these cases.
    App& app() { return m_started->app; }
    // Shows the page holding the control, so that it can take the focus and clicks.
    void showPageOf(QWidget* control);
    // The in-place editor of the bullet list, when one is open.
    QLineEdit* bulletEditor();
    // Opens the description's dialog from the keyboard (Alt+D in the product's name) and hands
    // it, with its field, to the answer, which closes it.
    void answerDescriptionDialog(const std::function<void(QDialog&, QPlainTextEdit&)>& answer);

    // Made before m_started in init and reset after it in cleanup, so the scripted desktop is
    // there for the program's whole life in each case.
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<StartedApp> m_started;
};

void TestFields::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_started = std::make_unique<StartedApp>();
    // Active, so that key clicks and focus changes behave as for a user.
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    // Start-up alone must not mark the project as changed; the cases rely on starting clean.
    QVERIFY(!app().isDirty);
}

void TestFields::cleanup()
{
    m_started.reset();
    // The check is taken before the resets and verified last, because a failing QVERIFY returns at
    // once. Both objects are gone either way before the next case. A missing desktop counts as no
    // unused answer.
    const bool allAnswersUsed = !m_desktop || m_desktop->allAnswersUsed();
    m_desktop.reset();
    QVERIFY2(allAnswersUsed, "a scripted answer was not asked for");
}

void TestFields::showPageOf(QWidget* control)
{
    // The loop does not stop early, so the last page holding the control wins. A control on no
    // page leaves the current page as it was.
    for (int page = 0; page < window().pnlMain->count(); ++page)
        if (window().pnlMain->widget(page)->isAncestorOf(control))
            window().pnlMain->setCurrentIndex(page);
}

QLineEdit* TestFields::bulletEditor()
{
    // The item editor of the list is a QLineEdit inside it; any other focus yields null.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return editor && window().lstBullets->isAncestorOf(editor) ? editor : nullptr;
}

void TestFields::changesMarkTheProject_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("marks");

    // Fields that take typing; each gets one X key.
    const char* typed[] = {
        "txtProductName", "txtSalutation",    "txtDomain",    "txtARAddress", "txtSalesLetterURL",
        "txtThanksURL",   "txtChoiceWording", "txtDisplay1",  "txtDisplay2",  "txtDisplay3",
        "txtDisplay4",    "txtDisplay5",      "txtChoice1",   "txtChoice2",   "txtChoice3",
        "txtChoice4",     "txtChoice5",       "txtChoiceAR1", "txtChoiceAR2", "txtChoiceAR3",
        "txtChoiceAR4",   "txtChoiceAR5",     "txtHeadline",  "txtBody",      "txtOptin",
        "txtTestimonial", "txtSubmit",        "txtPrivacyURL", "txtCopyTo"};
    for (const char* name : typed)
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // The remaining controls are changed by the input natural to each: arrow keys, a click on a
    // row, or a click.
    QTest::newRow("popAudio") << QStringLiteral("popAudio") << true;
    QTest::newRow("popChoiceFormat") << QStringLiteral("popChoiceFormat") << true;
    QTest::newRow("lstBullets") << QStringLiteral("lstBullets") << true;
    QTest::newRow("RadioButton2") << QStringLiteral("RadioButton2") << true;
    QTest::newRow("chkThanks") << QStringLiteral("chkThanks") << true;
    QTest::newRow("cmdAdd") << QStringLiteral("cmdAdd") << true;
    // The notes are saved with the project; the navigation is not part of it.
    QTest::newRow("txtNotes") << QStringLiteral("txtNotes") << true;
    // Moving between pages is not a change to the project.
    QTest::newRow("cmdNext") << QStringLiteral("cmdNext") << false;
}

void TestFields::changesMarkTheProject()
{
    QFETCH(QString, control);
    QFETCH(bool, marks);

    wndMain& w = window();
    QWidget* widget = w.control(control);
    QVERIFY(widget);
    // Make the control usable first, then start from an unchanged project.
    if (w.GroupBox3->isAncestorOf(widget))
        w.RadioButton2->setChecked(true);
    // The thanks URL is disabled until chkThanks is ticked.
    if (widget == w.txtThanksURL)
        w.chkThanks->setChecked(true);
    // The notes' group is shown so the notes field can take the focus.
    if (widget == w.txtNotes)
        w.GroupBox1->show();
    // Two rows, so that clicking the second changes the current row.
    if (widget == w.lstBullets)
        w.lstBullets->addItems({QStringLiteral("one"), QStringLiteral("two")});
    showPageOf(widget);
    // The setup above may itself mark the project; the flag is cleared so only the tested input
    // counts.
    app().isDirty = false;

    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget)) {
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_X);
    } else if (widget == w.popAudio || widget == w.popChoiceFormat) {
        widget->setFocus();
        // Down moves a menu from its first choice, index 0, to index 1. The comparison proves the
        // key did change it.
        QTest::keyClick(widget, Qt::Key_Down);
        QCOMPARE(static_cast<QComboBox*>(widget)->currentIndex(), 1);
    } else if (widget == w.lstBullets) {
        const QRect second = w.lstBullets->visualItemRect(w.lstBullets->item(1));
        QTest::mouseClick(w.lstBullets->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(w.lstBullets->currentRow(), 1);
    } else {
        // Radio buttons, the check box and the buttons are clicked in their middle.
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QCOMPARE(app().isDirty, marks);
    // One "No" is scripted for the quit question. Exactly one question must be asked, and the
    // window must stay.
    if (marks) {
        // The change is not dropped silently: Quit asks.
        m_desktop->answerNo();
        app().requestQuit();
        QCOMPARE(m_desktop->questions().size(), 1);
        QVERIFY(w.isVisible());
    }
}

void TestFields::domainPropagation_data()
{
    QTest::addColumn<QString>("thanks");
    QTest::addColumn<QString>("sales");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("thanksAfter");
    QTest::addColumn<QString>("salesAfter");

    const QString thanks = QStringLiteral("http://example.com/thanks.html");
    const QString sales = QStringLiteral("http://example.com/salescopy.html");
    // The expectations show that the domain replaces "example.com" in both URLs.
    QTest::newRow("defaults") << thanks << sales << "mine.net"
                              << "http://mine.net/thanks.html"
                              << "http://mine.net/salescopy.html";
    // Once the URLs no longer hold "example.com", a new domain changes nothing.
    QTest::newRow("already replaced: nothing changes") << "http://mine.net/thanks.html"
                                                       << "http://mine.net/salescopy.html"
                                                       << "other.org"
                                                       << "http://mine.net/thanks.html"
                                                       << "http://mine.net/salescopy.html";
    // An empty domain is put in as it is, leaving an empty host.
    QTest::newRow("emptied domain") << thanks << sales << ""
                                    << "http:///thanks.html"
                                    << "http:///salescopy.html";
    // The domain is not trimmed; its spaces go into the URLs.
    QTest::newRow("untrimmed") << thanks << sales << " mine.net "
                               << "http:// mine.net /thanks.html"
                               << "http:// mine.net /salescopy.html";
    QTest::newRow("any letter case, first occurrence only") << "http://EXAMPLE.com/example.com.html"
                                                            << "https://www.Example.Com/x"
                                                            << "mine.net"
                                                            << "http://mine.net/example.com.html"
                                                            << "https://www.mine.net/x";
    // Each URL is handled on its own: the one without "example.com" keeps its text.
    QTest::newRow("only one URL still holds it") << thanks << "http://shop.org/buy.html"
                                                 << "mine.net"
                                                 << "http://mine.net/thanks.html"
                                                 << "http://shop.org/buy.html";
    // The thanks URL already holds "myexample.com" and is left as it is. The sales URL gets the
    // domain once, not "mymyexample.com".
    QTest::newRow("domain containing the example domain is put in once")
        << "http://myexample.com/thanks.html" << sales << "myexample.com"
        << "http://myexample.com/thanks.html"
        << "http://myexample.com/salescopy.html";
}

void TestFields::domainPropagation()
{
    QFETCH(QString, thanks);
    QFETCH(QString, sales);
    QFETCH(QString, domain);
    QFETCH(QString, thanksAfter);
    QFETCH(QString, salesAfter);

    wndMain& w = window();
    // The thanks URL is still updated while disabled.
    w.txtThanksURL->setText(thanks); // disabled, as chkThanks is not ticked
    w.txtSalesLetterURL->setText(sales);
    QVERIFY(!w.txtThanksURL->isEnabled());
    // Records which URLs fired textChanged, and in what order.
    QStringList order;
    connect(w.txtThanksURL, &QLineEdit::textChanged, [&] { order << QStringLiteral("thanks"); });
    connect(w.txtSalesLetterURL, &QLineEdit::textChanged,
            [&] { order << QStringLiteral("sales"); });

    showPageOf(w.txtDomain);
    w.txtDomain->setFocus();
    // Ctrl+A then Delete empties the field before typing, so the typed domain is its whole text.
    QTest::keyClick(w.txtDomain, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.txtDomain, Qt::Key_Delete);
    QTest::keyClicks(w.txtDomain, domain);
    QCOMPARE(w.txtDomain->text(), domain);
    // Leaving the field by Tab is what carries the domain over.
    QTest::keyClick(w.txtDomain, Qt::Key_Tab);
    QVERIFY(!w.txtDomain->hasFocus());

    QCOMPARE(w.txtThanksURL->text(), thanksAfter);
    QCOMPARE(w.txtSalesLetterURL->text(), salesAfter);
    QStringList expectedOrder;
    // Only URLs whose text changed may signal, thanks before sales; an unchanged URL must not
    // fire.
    if (thanksAfter != thanks)
        expectedOrder << QStringLiteral("thanks");
    if (salesAfter != sales)
        expectedOrder << QStringLiteral("sales");
    QCOMPARE(order, expectedOrder);
}

void TestFields::domainWaitsForTheFocusToLeave()
{
    wndMain& w = window();
    showPageOf(w.txtDomain);
    w.txtDomain->setFocus();
    QTest::keyClick(w.txtDomain, Qt::Key_End);
    QTest::keyClicks(w.txtDomain, QStringLiteral(".au"));
    // Typing alone carries nothing over.
    QCOMPARE(w.txtThanksURL->text(), QStringLiteral("http://example.com/thanks.html"));

    // A menu opening over the field is not leaving it.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(w.txtDomain, &popup);
    QCOMPARE(w.txtSalesLetterURL->text(), QStringLiteral("http://example.com/salescopy.html"));

    // A real move of the focus to another field carries the edited domain: "example.com" plus
    // ".au" gives "example.com.au" in both URLs.
    QTest::mouseClick(w.txtARAddress, Qt::LeftButton);
    QVERIFY(w.txtARAddress->hasFocus());
    QCOMPARE(w.txtThanksURL->text(), QStringLiteral("http://example.com.au/thanks.html"));
    QCOMPARE(w.txtSalesLetterURL->text(), QStringLiteral("http://example.com.au/salescopy.html"));
}

void TestFields::addressPropagation()
{
    wndMain& w = window();
    QLineEdit* fields[] = {w.txtChoiceAR1, w.txtChoiceAR2, w.txtChoiceAR3, w.txtChoiceAR4,
                           w.txtChoiceAR5};
    // The address goes into the blank ones, including those holding only spaces or a tab. The
    // third, which holds an address, is kept.
    const QString before[] = {QString(), QStringLiteral("   "), QStringLiteral("kept@shop.org"),
                              QString(), QStringLiteral("\t")};
    for (int n = 0; n < 5; ++n)
        fields[n]->setText(before[n]);
    // The fields are filled even though their group is disabled in the current mode.
    QVERIFY(!w.GroupBox3->isEnabled()); // filled whichever mode is selected
    app().isDirty = false;

    showPageOf(w.txtARAddress);
    w.txtARAddress->setFocus();
    // Ctrl+A selects the old address, so the typed text replaces it.
    QTest::keyClick(w.txtARAddress, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.txtARAddress, QStringLiteral("  list@mine.net "));
    QCOMPARE(w.txtChoiceAR1->text(), QString()); // typing alone carries nothing
    QTest::mouseClick(w.txtProductName, Qt::LeftButton);

    const QString after[] = {QStringLiteral("list@mine.net"), QStringLiteral("list@mine.net"),
                             QStringLiteral("kept@shop.org"), QStringLiteral("list@mine.net"),
                             QStringLiteral("list@mine.net")};
    for (int n = 0; n < 5; ++n)
        QCOMPARE(fields[n]->text(), after[n]);
    // The source field keeps exactly what was typed.
    QCOMPARE(w.txtARAddress->text(), QStringLiteral("  list@mine.net "));
    QVERIFY(app().isDirty);
}

void TestFields::modeAndThanksEnabling()
{
    wndMain& w = window();
    showPageOf(w.RadioButton1);
    // A fresh project starts in the first mode, with GroupBox2 usable and GroupBox3 not.
    QVERIFY(w.GroupBox2->isEnabled());
    QVERIFY(!w.GroupBox3->isEnabled());

    QTest::mouseClick(w.RadioButton2, Qt::LeftButton, {}, w.RadioButton2->rect().center());
    QVERIFY(w.RadioButton2->isChecked());
    QVERIFY(!w.RadioButton1->isChecked());
    QVERIFY(!w.GroupBox2->isEnabled());
    QVERIFY(w.GroupBox3->isEnabled());
    // Switching the mode is a change to the project.
    QVERIFY(app().isDirty);
    // The controls inside keep their contents.
    QCOMPARE(w.txtSalesLetterURL->text(), QStringLiteral("http://example.com/salescopy.html"));

    QTest::mouseClick(w.RadioButton1, Qt::LeftButton, {}, w.RadioButton1->rect().center());
    QVERIFY(w.GroupBox2->isEnabled());
    QVERIFY(!w.GroupBox3->isEnabled());

    // Cleared, so the flag reflects the check box alone.
    app().isDirty = false;
    QTest::mouseClick(w.chkThanks, Qt::LeftButton, {}, w.chkThanks->rect().center());
    QVERIFY(w.chkThanks->isChecked());
    QVERIFY(w.lblThanks->isEnabled());
    QVERIFY(w.txtThanksURL->isEnabled());
    QVERIFY(app().isDirty);
    w.chkThanks->setFocus();
    // Space toggles the focused check box off; the label and the URL field follow it.
    QTest::keyClick(w.chkThanks, Qt::Key_Space);
    QVERIFY(!w.chkThanks->isChecked());
    QVERIFY(!w.lblThanks->isEnabled());
    QVERIFY(!w.txtThanksURL->isEnabled());
}

void TestFields::enablingFollowsResetAndLoad()
{
    wndMain& w = window();
    showPageOf(w.RadioButton2);
    // The thanks box is ticked and the choices mode chosen, so the load must switch both groups
    // back.
    QTest::mouseClick(w.chkThanks, Qt::LeftButton, {}, w.chkThanks->rect().center());
    QTest::mouseClick(w.RadioButton2, Qt::LeftButton, {}, w.RadioButton2->rect().center());
    QVERIFY(w.GroupBox3->isEnabled());

    // Loading a project in the other mode shows its group; the check box is not the project's.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mode.tdo"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // A minimal project holding only the two radio buttons, with nothing for chkThanks.
    out.write("<prefs><radiobutton><name>RadioButton1</name><value>true</value></radiobutton>"
              "<radiobutton><name>RadioButton2</name><value>false</value></radiobutton></prefs>");
    out.close();
    // Both scripted answers must be consumed, or cleanup fails the case: first a Yes, then the
    // file the open dialog returns.
    m_desktop->answerYes();
    m_desktop->answerOpenFile(file);
    app().OpenConfig();
    QVERIFY(w.RadioButton1->isChecked());
    QVERIFY(w.GroupBox2->isEnabled());
    QVERIFY(!w.GroupBox3->isEnabled());
    // The file says nothing of the check box, so it stays ticked and keeps its field usable.
    QVERIFY(w.chkThanks->isChecked());
    QVERIFY(w.txtThanksURL->isEnabled());

    // And back through the choices mode and a reset.
    QTest::mouseClick(w.RadioButton2, Qt::LeftButton, {}, w.RadioButton2->rect().center());
    QVERIFY(w.GroupBox3->isEnabled());
    // Another Yes is consumed by NewConfig, which then returns the window to the first mode.
    m_desktop->answerYes();
    app().NewConfig();
    QVERIFY(w.RadioButton1->isChecked());
    QVERIFY(w.GroupBox2->isEnabled());
    QVERIFY(!w.GroupBox3->isEnabled());
    QVERIFY(w.lblThanks->isEnabled());
}

void TestFields::addingAndDeletingBullets()
{
    wndMain& w = window();
    showPageOf(w.lstBullets);

    // "-" with nothing selected does nothing.
    QTest::mouseClick(w.cmdDelete, Qt::LeftButton);
    // With no row selected, "-" changes neither the list nor the project.
    QCOMPARE(w.lstBullets->count(), 0);
    QVERIFY(!app().isDirty);

    // "+" adds an empty row at the end and opens it for typing.
    QTest::mouseClick(w.cmdAdd, Qt::LeftButton);
    QCOMPARE(w.lstBullets->count(), 1);
    // Adding a row marks the project at once, before anything is typed.
    QVERIFY(app().isDirty);
    QLineEdit* editor = bulletEditor();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("Free shipping"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor hands its text over once the event loop runs.
    QTRY_COMPARE(w.lstBullets->item(0)->text(), QStringLiteral("Free shipping"));

    QTest::mouseClick(w.cmdAdd, Qt::LeftButton);
    // The second "+" closes the first new row's editor, which stays empty, and opens one on a
    // third row.
    QTest::mouseClick(w.cmdAdd, Qt::LeftButton); // the first empty row's editor closes
    QCOMPARE(w.lstBullets->count(), 3);
    QCOMPARE(w.lstBullets->item(1)->text(), QString());
    QVERIFY(bulletEditor());
    QTest::keyClicks(bulletEditor(), QStringLiteral("Third"));
    w.txtBody->setFocus(); // leaving the cell ends the editing too
    // No waiting here: moving the focus away commits the text before setFocus returns.
    QCOMPARE(w.lstBullets->item(2)->text(), QStringLiteral("Third"));

    // "-" removes the selected row and marks the change.
    const QRect first = w.lstBullets->visualItemRect(w.lstBullets->item(0));
    QTest::mouseClick(w.lstBullets->viewport(), Qt::LeftButton, {}, first.center());
    app().isDirty = false;
    // Removing row 0 shifts the rest up: the empty row, then "Third".
    QTest::mouseClick(w.cmdDelete, Qt::LeftButton);
    QCOMPARE(w.lstBullets->count(), 2);
    QCOMPARE(w.lstBullets->item(0)->text(), QString());
    QCOMPARE(w.lstBullets->item(1)->text(), QStringLiteral("Third"));
    QVERIFY(app().isDirty);
}

void TestFields::editingABullet()
{
    wndMain& w = window();
    showPageOf(w.lstBullets);
    // Rows as a loaded project leaves them.
    w.lstBullets->addItems({QStringLiteral("Loaded one"), QStringLiteral("Loaded two")});
    QCOMPARE(bulletEditor(), nullptr);

    const QRect second = w.lstBullets->visualItemRect(w.lstBullets->item(1));
    QTest::mouseClick(w.lstBullets->viewport(), Qt::LeftButton, {}, second.center());
    app().isDirty = false;
    // The first click selects the row; the double-click opens its editor.
    QTest::mouseDClick(w.lstBullets->viewport(), Qt::LeftButton, {}, second.center());
    QVERIFY(bulletEditor());
    QVERIFY(!app().isDirty); // opening the editor is no change

    // Escape leaves the row as it was, and the project unchanged.
    QTest::keyClick(bulletEditor(), Qt::Key_Escape);
    QTRY_COMPARE(bulletEditor(), nullptr);
    QCOMPARE(w.lstBullets->item(1)->text(), QStringLiteral("Loaded two"));
    QVERIFY(!app().isDirty);

    QTest::mouseDClick(w.lstBullets->viewport(), Qt::LeftButton, {}, second.center());
    QLineEdit* editor = bulletEditor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Loaded two"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Edited"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(w.lstBullets->item(1)->text(), QStringLiteral("Edited"));
    QCOMPARE(w.lstBullets->item(0)->text(), QStringLiteral("Loaded one"));
    QVERIFY(app().isDirty);

    // Without a selected row a double-click edits nothing.
    w.lstBullets->clearSelection();
    // The slot is called directly with nothing selected; it must open no editor.
    w.lstBullets_DoubleClick();
    QCOMPARE(bulletEditor(), nullptr);
}

void TestFields::bulletEditInProgressIsKept_data()
{
    // Four combinations of a new or an existing bullet with saving or quitting while the editor is
    // still open.
    QTest::addColumn<bool>("added");      // "+" and typing; otherwise a double-click on a row
    QTest::addColumn<QString>("command"); // the key pressed in the open editor
    QTest::newRow("new bullet, Ctrl+S") << true << "save";
    QTest::newRow("new bullet, Ctrl+Q") << true << "quit";
    QTest::newRow("edited bullet, Ctrl+Q") << false << "quit";
    QTest::newRow("edited bullet, Ctrl+S") << false << "save";
}

void TestFields::bulletEditInProgressIsKept()
{
    QFETCH(bool, added);
    QFETCH(QString, command);
    wndMain& w = window();
    showPageOf(w.lstBullets);
    QTemporaryDir folder;
    const QString file = folder.filePath("bullets.tdo");
    if (!added) {
        // A saved project with a bullet.
        w.lstBullets->addItem(QStringLiteral("Loaded"));
        // The project is saved to a file first, so a later Ctrl+S writes there without asking.
        m_desktop->answerSaveFile(file);
        app().SaveConfigAs();
        QVERIFY(!app().isDirty);
        const QRect row = w.lstBullets->visualItemRect(w.lstBullets->item(0));
        QTest::mouseClick(w.lstBullets->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(w.lstBullets->viewport(), Qt::LeftButton, {}, row.center());
        // The double-click may touch the flag; it is cleared so only the typed edit counts.
        app().isDirty = false;
    } else {
        QTest::mouseClick(w.cmdAdd, Qt::LeftButton);
    }
    QLineEdit* editor = bulletEditor();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Typed, not yet entered"));

    if (command == "save") {
        // A new project has no file yet, so Ctrl+S asks where to save, and the same file is
        // scripted.
        if (added)
            m_desktop->answerSaveFile(file);
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        // The edit went into the file, and the project is saved.
        QVERIFY(!app().isDirty);
        // The saved file is read back into a separate list given the window's list name. The
        // uncommitted edit must be the one saved row.
        XMLPrefs saved;
        saved.getPrefs(file);
        QListWidget list;
        list.setObjectName(QStringLiteral("lstBullets"));
        saved.setItem(&list);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.item(0)->text(), QStringLiteral("Typed, not yet entered"));
    } else {
        // The edit is a change, so Quit asks; No keeps the program and the edit.
        m_desktop->answerNo();
        QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(m_desktop->questions().size(), 1);
        QVERIFY(w.isVisible());
        QVERIFY(app().isDirty);
    }
    // In both branches the edit ends up in the row and the editor closes.
    QCOMPARE(w.lstBullets->item(0)->text(), QStringLiteral("Typed, not yet entered"));
    QTRY_COMPARE(bulletEditor(), nullptr);
}

void TestFields::oneLineFieldsHoldOneLineOfAnyLength()
{
    wndMain& w = window();
    // 40000 characters, more than QLineEdit's default limit of 32767.
    const QString longValue(40000, QLatin1Char('u'));
    for (QLineEdit* field : w.findChildren<QLineEdit*>()) {
        // The bullet editor is tested below, once it is open.
        if (w.lstBullets->isAncestorOf(field))
            continue;
        // No cut at the default 32,767 characters.
        field->setText(longValue);
        QCOMPARE(field->text().size(), longValue.size());
    }

    // Line breaks pasted into a field become spaces, wherever they are.
    QLineEdit* url = w.txtSalesLetterURL;
    showPageOf(url);
    url->setFocus();
    url->clear();
    QTest::keyClicks(url, QStringLiteral("http://a"));
    // CRLF, LF and CR each become one space: "/b\r\n/c\nd\re" pastes as "/b /c d e".
    QGuiApplication::clipboard()->setText(QStringLiteral("/b\r\n/c\nd\re"));
    QTest::keyClick(url, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(url->text(), QStringLiteral("http://a/b /c d e"));
    // The cursor ends after the pasted text, so typing continues at the end.
    QCOMPARE(url->cursorPosition(), url->text().size());
    QTest::keyClicks(url, QStringLiteral("f"));
    QCOMPARE(url->text(), QStringLiteral("http://a/b /c d ef"));

    // The bullets' in-place editor too.
    showPageOf(w.lstBullets);
    QTest::mouseClick(w.cmdAdd, Qt::LeftButton);
    QLineEdit* editor = bulletEditor();
    QVERIFY(editor);
    editor->setText(longValue);
    QCOMPARE(editor->text().size(), longValue.size());
    editor->clear();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // The clipboard still holds the text set above.
    QCOMPARE(editor->text(), QStringLiteral("/b /c d e"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(w.lstBullets->item(0)->text(), QStringLiteral("/b /c d e"));
}

void TestFields::answerDescriptionDialog(
    const std::function<void(QDialog&, QPlainTextEdit&)>& answer)
{
    wndMain& w = window();
    showPageOf(w.cmdDescription);
    // Alt+D is pressed in the product's name field, so the focus must be there first.
    w.txtProductName->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w.txtProductName);

    // The button clicks itself a moment after its key, as after a mouse click: the dialog is
    // answered once it shows.
    bool answered = false;
    // The dialog opens some time after the key, inside its own event loop. The timer polls every
    // 10 ms and answers it once it is the active modal widget.
    QTimer whileOpen; // gone with this call, should no dialog have opened
    connect(&whileOpen, &QTimer::timeout, this, [&] {
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before anything else, so the dialog is answered once.
        whileOpen.stop();
        // A failed check does not leave the dialog waiting.
        const auto closer = qScopeGuard([&] {
            if (dialog && dialog->isVisible())
                dialog->reject();
        });
        QCOMPARE(dialog->objectName(), QStringLiteral("dlgDescription"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Description"));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("txtPageDescription"));
        QVERIFY(field);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // The label names the field, and its mnemonic reaches it.
        bool labelled = false;
        // The label must be the field's buddy and carry the "&Description:" mnemonic.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            labelled = labelled || (label->buddy() == field &&
                                    label->text() == QStringLiteral("&Description:"));
        QVERIFY(labelled);
        answer(*dialog, *field);
        answered = true;
    });
    whileOpen.start(10);
    QTest::keyClick(w.txtProductName, Qt::Key_D, Qt::AltModifier);
    // Waits up to two seconds for the answer; a dialog that never opens fails here.
    QTRY_VERIFY_WITH_TIMEOUT(answered, 2000);
    // Whatever the answer, no modal dialog is left open.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestFields::description_data()
{
    QTest::addColumn<QString>("before"); // the description when the dialog opens
    // What the field holds when the dialog ends; null: as it was.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer"); // the button pressed from the keyboard; NoButton: Escape
    QTest::addColumn<QString>("after");
    const int ok = QDialogButtonBox::Ok;
    const int cancel = QDialogButtonBox::Cancel;
    QTest::newRow("typed, OK") << QString() << "Hand-forged knives, one a month" << ok
                               << "Hand-forged knives, one a month";
    QTest::newRow("two lines, OK") << QString() << "Hand-forged knives\nOne a month" << ok
                                   << "Hand-forged knives\nOne a month";
    QTest::newRow("changed, OK") << "Mine"
                                 << "Yours" << ok << "Yours";
    QTest::newRow("typed, Cancel") << QString() << "Not this" << cancel << QString();
    QTest::newRow("changed, Escape") << "Mine"
                                     << "Not this" << int(QDialogButtonBox::NoButton) << "Mine";
    QTest::newRow("OK without an edit") << "Mine" << QString() << ok << "Mine";
    // OK after emptying clears the description, and the project counts as changed.
    QTest::newRow("emptied, OK") << "Mine" << QStringLiteral("") << ok << QString();
}

// The description is asked for in a dialog of its own, used from the keyboard alone: OK with
// a change sets it and marks the project changed; Cancel, Escape or no change leave both.
void TestFields::description()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QString, after);
    wndMain& w = window();
    w.txtDescription->setPlainText(before);
    app().isDirty = false;

    answerDescriptionDialog([&](QDialog& dialog, QPlainTextEdit& field) {
        QCOMPARE(field.toPlainText(), before);
        // Saves one screenshot for people to look at, from the row that opens on an empty
        // description.
        if (before.isEmpty() && QTest::currentDataTag() == QByteArrayLiteral("typed, OK"))
            QVERIFY(dialog.grab().save(testOutputFolder() + QStringLiteral("/description.png")));
        if (!typed.isNull()) {
            field.selectAll();
            QTest::keyClick(&field, Qt::Key_Delete);
            // Lines are typed with Return between them, so Return inside the field makes a new
            // line rather than pressing OK.
            const QStringList lines = typed.split(u'\n');
            for (qsizetype n = 0; n < lines.size(); ++n) {
                if (n > 0)
                    QTest::keyClick(&field, Qt::Key_Return);
                QTest::keyClicks(&field, lines[n]);
            }
            QCOMPARE(field.toPlainText(), typed);
        }
        if (answer == QDialogButtonBox::NoButton) {
            QTest::keyClick(&field, Qt::Key_Escape);
            return;
        }
        // Tab leaves the field for the buttons.
        QAbstractButton* button =
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::StandardButton(answer));
        QVERIFY(button);
        // Up to four Tabs, from the field to the wanted button.
        for (int presses = 0; presses < 4 && QApplication::focusWidget() != button; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Space);
    });
    // A failure inside the answer only returned from the lambda; the case stops here.
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(w.txtDescription->toPlainText(), after);
    QCOMPARE(w.pageValues().description, after);
    // The project is marked only when the text changed: "OK without an edit" leaves it clean.
    QCOMPARE(app().isDirty, after != before);
}

void TestFields::descriptionOffersTheWording_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("optin");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("description"); // the page's own
    QTest::addColumn<QString>("placeholder");
    const QString optin = QStringLiteral("Join the list for a free chapter.");
    // The body's line break becomes a space in the placeholder.
    QTest::newRow("the body") << "Knives forged by hand.\nOne a month." << optin << "Knives"
                              << QString() << "Knives forged by hand. One a month.";
    // Without a body the opt-in message is offered, then the product's name, and with none of them
    // there is no placeholder.
    QTest::newRow("the opt-in message without a body")
        << QString() << optin << "Knives" << QString() << optin;
    QTest::newRow("the product's name without any wording")
        << QString() << QString() << "Pocket Knives" << QString() << "Pocket Knives";
    QTest::newRow("nothing at all")
        << QString() << QString() << QString() << QString() << QString();
    // The page's own description fills the field, but the placeholder still comes from the body.
    QTest::newRow("beside the page's own description")
        << "Knives forged by hand." << optin << "Knives"
        << "My own words"
        << "Knives forged by hand.";
}

// While the field is empty it shows what the page says instead: the start of its wording as it
// stands when the dialog opens.
void TestFields::descriptionOffersTheWording()
{
    QFETCH(QString, body);
    QFETCH(QString, optin);
    QFETCH(QString, product);
    QFETCH(QString, description);
    QFETCH(QString, placeholder);
    wndMain& w = window();
    // The headline is cleared, so the placeholders come from the body, opt-in and product name
    // alone.
    w.txtHeadline->clear();
    w.txtBody->setPlainText(body);
    w.txtOptin->setPlainText(optin);
    w.txtProductName->setText(product);
    w.txtDescription->setPlainText(description);
    app().isDirty = false;

    answerDescriptionDialog([&](QDialog&, QPlainTextEdit& field) {
        QCOMPARE(field.placeholderText(), placeholder);
        QCOMPARE(field.toPlainText(), description);
        // Escape, so the only check is that opening and closing the dialog changes nothing.
        QTest::keyClick(&field, Qt::Key_Escape);
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(w.txtDescription->toPlainText(), description);
    QVERIFY(!app().isDirty);
}

TANDEO_TEST_MAIN(TestFields)
void TestFields::secondHeadline_data()
{
    QTest::addColumn<QString>("before"); // Headline B when the dialog opens
    // What the field holds when the dialog ends; null: as it was.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted"); // OK, else Escape
    QTest::addColumn<QString>("after");
    QTest::newRow("typed, OK") << QString() << "Free guide today" << true << "Free guide today";
    QTest::newRow("typed, Escape") << QString() << "Free guide today" << false << QString();
    QTest::newRow("OK without an edit") << "Second" << QString() << true << "Second";
    QTest::newRow("emptied, OK") << "Second" << QStringLiteral("") << true << QString();
}

void TestFields::secondHeadline()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, after);
    wndMain& w = window();
    w.txtHeadlineB->setPlainText(before);
    app().isDirty = false;
    showPageOf(w.cmdHeadlineB);
    // The split-test label shows exactly when there is a second headline.
    QCOMPARE(w.lblHeadlineB->text().isEmpty(), before.isEmpty());

    // The dialog is reached and answered from the keyboard.
    bool answered = false;
    // Posted before the Space press that opens the dialog, so it runs once the dialog is up and
    // answers it.
    QTimer::singleShot(0, this, [&] {
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // With no modal dialog the check fails inside the lambda; `answered` stays false and the
        // case fails below.
        QVERIFY(dialog);
        // A failed check does not leave the dialog waiting.
        const auto closer = qScopeGuard([&] {
            if (dialog && dialog->isVisible())
                dialog->reject();
        });
        QCOMPARE(dialog->objectName(), QStringLiteral("dlgHeadlineB"));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("txtSecondHeadline"));
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->toPlainText(), before);
        if (!typed.isNull()) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, typed);
        }
        // One screenshot, taken from the row typed into an empty field and accepted.
        if (before.isEmpty() && accepted)
            QVERIFY(dialog->grab().save(testOutputFolder() + QStringLiteral("/headline-b.png")));
        if (accepted) {
            // Tab leaves the field for OK.
            QTest::keyClick(field, Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        } else {
            QTest::keyClick(field, Qt::Key_Escape);
        }
        answered = true;
    });
    w.cmdHeadlineB->setFocus();
    QTest::keyClick(w.cmdHeadlineB, Qt::Key_Space);
    // Checked at once: the case expects the dialog to have opened, been answered and closed within
    // the key press.
    QVERIFY(answered);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    QCOMPARE(w.txtHeadlineB->toPlainText(), after);
    QCOMPARE(app().isDirty, after != before);
    // The label reads "Split test on" only while a second headline is set.
    QCOMPARE(w.lblHeadlineB->text(), after.isEmpty() ? QString() : QStringLiteral("Split test on"));
    // The button's accessible name does not change with the label.
    QCOMPARE(w.cmdHeadlineB->accessibleName(), QStringLiteral("Headline B"));
}

void TestFields::usingAHeadline_data()
{
    QTest::addColumn<QString>("headlineB");
    QTest::addColumn<QChar>("used");
    QTest::addColumn<QString>("headline"); // the page's headline after
    // Using B makes it the headline. Using A keeps "First". With no second headline, using B still
    // keeps "First".
    QTest::newRow("B wins") << "Second" << QChar(u'B') << "Second";
    QTest::newRow("A wins") << "Second" << QChar(u'A') << "First";
    QTest::newRow("no split test") << QString() << QChar(u'B') << "First";
}

void TestFields::usingAHeadline()
{
    QFETCH(QString, headlineB);
    QFETCH(QChar, used);
    QFETCH(QString, headline);
    wndMain& w = window();
    w.txtHeadline->setPlainText(QStringLiteral("First"));
    w.txtHeadlineB->setPlainText(headlineB);
    app().isDirty = false;
    // headline(u'B') returns the second headline's text.
    QCOMPARE(w.headline(u'B'), headlineB);

    w.useHeadline(used);
    QCOMPARE(w.txtHeadline->toPlainText(), headline);
    // The test is over: the second headline is gone, and the page says so.
    QCOMPARE(w.txtHeadlineB->toPlainText(), QString());
    QCOMPARE(w.lblHeadlineB->text(), QString());
    // Ending the test marks the project only when there was a second headline to drop.
    QCOMPARE(app().isDirty, !headlineB.isEmpty());
}

#include "tst_fields.moc"
