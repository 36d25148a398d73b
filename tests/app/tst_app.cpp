// Start-up, quitting, the reset to defaults and the application-wide error handler.

#include "apptest.h"
#include "project/pagesettings.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "app/menubar.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

namespace {

// The value a setting's control shows, as text, to compare with its default.
QString shownValue(wndMain& window, const project::PageSetting& setting)
{
    // Kinds are tried in this order. A radio button matches as QAbstractButton and gives "1" or
    // "0", a list gives its row count, and "?" marks a control of no known kind, which matches no
    // default.
    QWidget* control = window.control(QLatin1StringView(setting.name));
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(control))
        return text->toPlainText();
    if (auto* radio = qobject_cast<QAbstractButton*>(control))
        return radio->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return QString::number(combo->currentIndex());
    if (auto* list = qobject_cast<QListWidget*>(control))
        return QString::number(list->count());
    return QStringLiteral("?");
}

// Mirrors shownValue: text settings compare their text, Rows settings start with no rows, and each
// other kind compares its numeric default as text, such as a combo index or 1 for a checked
// button.
QString defaultValue(const project::PageSetting& setting)
{
    switch (setting.kind) {
    case project::SettingKind::Text:
        return project::defaultText(setting);
    case project::SettingKind::Rows:
        return QStringLiteral("0");
    default:
        return QString::number(setting.numberDefault);
    }
}

} // namespace

class TestApp : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh application and window, and cleanup destroys them, so a dirty flag or
    // saved file from one test does not carry into the next.
    void init() { m_started = std::make_unique<StartedApp>(); }
    void cleanup() { m_started.reset(); }

    void startUpState();
    void settingsTable();
    void resetRunsChangeHandlersAndKeepsThePage();
    void quitWithoutChangesAsksNothing();
    void quitWithChanges_data();
    void quitWithChanges();
    void closeBoxAsksLikeQuit();
    void savedProject_data();
    void savedProject();
    void outOfRangeErrorsShowTheMessageEachTime();
    void otherErrorsAreSilentAndKeepTheWorkDone();

private:
    App& app() { return m_started->app; }
    wndMain& window() { return m_started->window(); }
    std::unique_ptr<StartedApp> m_started;
};

void TestApp::startUpState()
{
    QCOMPARE(window().windowTitle(), QStringLiteral("Tandeo"));
    QCOMPARE(window().pnlMain->currentIndex(), 0);
    QVERIFY(!window().cmdPrev->isEnabled());
    QVERIFY(window().cmdNext->isEnabled());
    // The version must be both the expected text and the one the application object reports.
    QCOMPARE(app().theVersion, QStringLiteral("1.0.0"));
    QCOMPARE(app().theVersion, QCoreApplication::applicationVersion());
    QVERIFY(app().SavedConfig.isEmpty());
    // Start-up selected the first template row, yet nothing counts as changed.
    QCOMPARE(window().popTemplate->currentIndex(), 0);
    QVERIFY(!app().isDirty);
    QVERIFY(window().menuBar() == app().menuBar());

    // Each registered setting's control must show its default, compared as text through the two
    // helpers above.
    for (const project::PageSetting& setting : project::pageSettings())
        QCOMPARE(shownValue(window(), setting), defaultValue(setting));
}

void TestApp::settingsTable()
{
    // 44 saved settings, captured in a fixed order that starts and ends as project files do;
    // the settings added later come after all the first 34, so older files keep their order.
    const auto& order = project::registrationOrder();
    QCOMPARE(order.size(), 44);
    QCOMPARE(QLatin1StringView(order.first()->name), QLatin1StringView("txtSalutation"));
    QCOMPARE(QLatin1StringView(order.at(14)->name), QLatin1StringView("popTemplate"));
    QCOMPARE(QLatin1StringView(order.at(26)->name), QLatin1StringView("popChoiceFormat"));
    QCOMPARE(QLatin1StringView(order.at(33)->name), QLatin1StringView("lstBullets"));
    QCOMPARE(QLatin1StringView(order.at(34)->name), QLatin1StringView("txtPrivacyURL"));
    QCOMPARE(QLatin1StringView(order.at(35)->name), QLatin1StringView("txtCopyTo"));
    QCOMPARE(QLatin1StringView(order.at(41)->name), QLatin1StringView("txtPublishPage"));
    QCOMPARE(QLatin1StringView(order.at(42)->name), QLatin1StringView("txtHeadlineB"));
    QCOMPARE(QLatin1StringView(order.last()->name), QLatin1StringView("txtDescription"));
    // Registration numbers count from 1 in list order, so the setting at index n carries n + 1;
    // index 14 (popTemplate) carries 15.
    for (int n = 0; n < order.size(); ++n)
        QCOMPARE(order.at(n)->registration, n + 1);
    // Every setting has its control on the window, and the URL defaults hold the example domain.
    for (const project::PageSetting& setting : project::pageSettings())
        QVERIFY2(window().control(QLatin1StringView(setting.name)), setting.name);
    QVERIFY(window().txtThanksURL->text().contains(project::kExampleDomain));
    QVERIFY(window().txtSalesLetterURL->text().contains(project::kExampleDomain));
    QVERIFY(QString(project::kExampleAddress).endsWith(QLatin1String("@") + project::kExampleDomain));
}

void TestApp::resetRunsChangeHandlersAndKeepsThePage()
{
    wndMain& w = window();
    w.txtProductName->setText(QStringLiteral("Red Gadgets"));
    w.txtBody->setPlainText(QStringLiteral("Body text"));
    w.RadioButton2->setChecked(true);
    w.popAudio->setCurrentIndex(2);
    w.lstBullets->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    w.txtDisplay3->setText(QStringLiteral("Third"));
    w.pnlMain->setCurrentIndex(3);
    // The flag is cleared so that only the reset can set it again.
    app().isDirty = false;

    // The spy counts SettingChanged signals; four or more shows the reset went through the
    // controls' change handlers rather than setting values silently.
    QSignalSpy changes(&w, &wndMain::SettingChanged);
    app().ResetAllFields();

    QVERIFY(app().isDirty);
    QVERIFY(changes.count() >= 4);
    QCOMPARE(w.txtProductName->text(), QStringLiteral("New Blue Widgets"));
    QCOMPARE(w.txtBody->toPlainText(), QString());
    QVERIFY(w.RadioButton1->isChecked());
    QVERIFY(!w.RadioButton2->isChecked());
    QCOMPARE(w.popAudio->currentIndex(), 0);
    QCOMPARE(w.lstBullets->count(), 0);
    QCOMPARE(w.txtDisplay3->text(), QString());
    // The page shown is not part of a project.
    QCOMPARE(w.pnlMain->currentIndex(), 3);
}

void TestApp::quitWithoutChangesAsksNothing()
{
    // The scripted desktop records the questions and messages shown and hands out the answers
    // queued on it.
    ScriptedDesktop desktop;
    window().show();
    app().menuBar()->FileQuit->trigger();
    QVERIFY(desktop.questions().isEmpty());
    // With nothing changed, quitting closes the window without a question.
    QVERIFY(!window().isVisible());
}

void TestApp::quitWithChanges_data()
{
    QTest::addColumn<bool>("discard");
    QTest::newRow("Yes ends the program") << true;
    QTest::newRow("No keeps everything") << false;
}

void TestApp::quitWithChanges()
{
    QFETCH(bool, discard);
    ScriptedDesktop desktop;
    window().show();
    window().txtHeadline->setPlainText(QStringLiteral("Unsaved headline"));
    QVERIFY(app().isDirty);

    // The answer is queued before the command so it is there when the question comes.
    discard ? desktop.answerYes() : desktop.answerNo();
    app().menuBar()->FileQuit->trigger();

    QCOMPARE(desktop.questions(),
             QStringList{QStringLiteral("You have unsaved changes.\nDo you want to discard them?")});
    QCOMPARE(desktop.shown.first().icon, platform::Icon::Caution);
    // Yes closes the window and No keeps it open; either way the text and the dirty flag stay,
    // since quitting saves nothing.
    QCOMPARE(window().isVisible(), !discard);
    QCOMPARE(window().txtHeadline->toPlainText(), QStringLiteral("Unsaved headline"));
    QVERIFY(app().isDirty);
}

void TestApp::closeBoxAsksLikeQuit()
{
    ScriptedDesktop desktop;
    window().show();
    window().txtSubmit->setText(QStringLiteral("Go"));
    desktop.answerNo();
    // The close box goes through the same question: No cancels the close, and only Yes lets the
    // window hide.
    window().close();
    QCOMPARE(desktop.questions().size(), 1);
    QVERIFY(window().isVisible());

    desktop.answerYes();
    window().close();
    QVERIFY(!window().isVisible());
}

void TestApp::savedProject_data()
{
    QTest::addColumn<QString>("command"); // "Quit" or "New"
    QTest::addColumn<bool>("changed");    // changed since it was saved
    QTest::addColumn<bool>("discard");    // the answer, when asked
    // Three rows for each command: unchanged, changed with Yes, and changed with No, six rows in
    // all.
    for (const char* command : {"Quit", "New"}) {
        QTest::addRow("%s, no changes", command) << command << false << false;
        QTest::addRow("%s, changes, Yes", command) << command << true << true;
        QTest::addRow("%s, changes, No", command) << command << true << false;
    }
}

// Quit and New on a project that has its file: the question comes with changes only, whether
// or not there is a file, and only Yes (or no question) lets the command go on.
void TestApp::savedProject()
{
    QFETCH(QString, command);
    QFETCH(bool, changed);
    QFETCH(bool, discard);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("saved.tdo"));
    ScriptedDesktop desktop;
    window().show();
    window().txtProductName->setText(QStringLiteral("Saved product"));
    // Save As takes its path from the queued answer; once it has saved, the project has its file
    // and counts as clean.
    desktop.answerSaveFile(file);
    app().SaveConfigAs();
    QCOMPARE(app().SavedConfig, file);
    QVERIFY(!app().isDirty);
    // The recorded save dialog is cleared so that only what the command asks is compared below.
    desktop.clear();

    if (changed) {
        window().txtProductName->setText(QStringLiteral("Changed product"));
        QVERIFY(app().isDirty);
        discard ? desktop.answerYes() : desktop.answerNo();
    }
    QAction* action =
        command == QLatin1String("Quit") ? app().menuBar()->FileQuit : app().menuBar()->FileNew;
    action->trigger();

    QCOMPARE(desktop.questions(),
             changed ? QStringList{QStringLiteral(
                           "You have unsaved changes.\nDo you want to discard them?")}
                     : QStringList());
    // Each queued answer was taken, so a question came exactly when an answer was queued.
    QVERIFY(desktop.allAnswersUsed());
    // The command goes on without changes, or with changes and Yes. For example, "Quit, changes,
    // Yes" closes the window but stays dirty; "New, changes, Yes" resets to a clean new project;
    // "New, changes, No" stays dirty with the changed name.
    const bool wentOn = !changed || discard;
    if (command == QLatin1String("Quit")) {
        QCOMPARE(window().isVisible(), !wentOn);
        QCOMPARE(app().SavedConfig, file);
    } else {
        QVERIFY(window().isVisible());
        // New drops the saved file and resets the fields and title; when it is refused, everything
        // stays as it was.
        QCOMPARE(app().SavedConfig, wentOn ? QString() : file);
        QCOMPARE(window().windowTitle(),
                 wentOn ? QStringLiteral("Tandeo") : QStringLiteral("Tandeo - saved.tdo"));
        QCOMPARE(window().txtProductName->text(),
                 wentOn ? QStringLiteral("New Blue Widgets") : QStringLiteral("Changed product"));
    }
    // Quitting does not save: the changes stay unsaved to the end.
    QCOMPARE(app().isDirty, changed && (command == QLatin1String("Quit") || !wentOn));
}

void TestApp::outOfRangeErrorsShowTheMessageEachTime()
{
    ScriptedDesktop desktop;
    wndMain& w = window();
    // Waiting until the window is exposed lets the clicks reach a shown button.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.pnlMain->setCurrentIndex(4);
    // A command that fails with an index outside its list, run twice, in place of generation.
    disconnect(w.PushButton2, &QPushButton::clicked, &w, &wndMain::PushButton2_Action);
    connect(w.PushButton2, &QPushButton::clicked, &w,
            [] { throw std::out_of_range("row 7 of 3"); });
    QTest::mouseClick(w.PushButton2, Qt::LeftButton);
    QTest::mouseClick(w.PushButton2, Qt::LeftButton);
    // Each of the two throws gives its own message: the handler shows it each time, not only the
    // first.
    QCOMPARE(desktop.messages(), QStringList(2, App::kOutOfBoundsMessage));

    // The program stays usable: navigation still works.
    QTest::mouseClick(w.cmdPrev, Qt::LeftButton);
    // Going back from page 4 to page 3 shows events are still handled after the errors.
    QCOMPARE(w.pnlMain->currentIndex(), 3);
}

void TestApp::otherErrorsAreSilentAndKeepTheWorkDone()
{
    ScriptedDesktop desktop;
    wndMain& w = window();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.pnlMain->setCurrentIndex(4);
    bool reachedTheEnd = false;
    disconnect(w.PushButton2, &QPushButton::clicked, &w, &wndMain::PushButton2_Action);
    connect(w.PushButton2, &QPushButton::clicked, &w, [&] {
        w.lblPath->setText(QStringLiteral("work done before the failure"));
        throw std::runtime_error("disk on fire");
        // This line follows the throw and must never run; the flag shows that the lambda stopped
        // there.
        reachedTheEnd = true;
    });
    QTest::mouseClick(w.PushButton2, Qt::LeftButton);
    // A runtime_error shows no message, and the label change made before the throw stays.
    QVERIFY(desktop.messages().isEmpty());
    QVERIFY(!reachedTheEnd);
    QCOMPARE(w.lblPath->text(), QStringLiteral("work done before the failure"));

    // Errors from a timer reach the same handler.
    QTimer::singleShot(0, &w, [] { throw std::out_of_range("timer"); });
    // QTRY_COMPARE runs the event loop until the timer fires; its out_of_range gives exactly one
    // message.
    QTRY_COMPARE(desktop.messages().size(), 1);
}

TANDEO_TEST_MAIN(TestApp)
#include "tst_app.moc"
