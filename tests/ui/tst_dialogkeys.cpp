// The program's dialogs driven by keys alone: wherever Tab has taken the focus, Return in a
// field presses the dialog's default button and never Cancel, so what was typed is not lost.

#include "apptest.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "ui/publishdialog.h"
#include "ui/wndabout.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

// Presses Tab in whatever has the focus.
void tab()
{
    QTest::keyClick(focused(), Qt::Key_Tab);
}

} // namespace

class TestDialogKeys : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void returnInAFieldPressesTheDefaultButton_data();
    void returnInAFieldPressesTheDefaultButton();
    void returnOnCancelStillCancels();
    void aboutWindowClosesWithReturnAfterTabs_data();
    void aboutWindowClosesWithReturnAfterTabs();

private:
    wndMain& window() { return m_started->window(); }
    PublishDialog* openDialog(PublishDialog::Task task);

    std::unique_ptr<ResourceFixture> m_fixture;
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<StartedApp> m_started;
};

void TestDialogKeys::init()
{
    m_fixture = std::make_unique<ResourceFixture>();
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_started = std::make_unique<StartedApp>(m_fixture->resources());
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
}

void TestDialogKeys::cleanup()
{
    m_started.reset();
    QVERIFY(m_desktop->allAnswersUsed());
    m_desktop.reset();
    m_fixture.reset();
}

PublishDialog* TestDialogKeys::openDialog(PublishDialog::Task task)
{
    auto* dialog = new PublishDialog(window(), task, window().connectionSettings());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QApplication::setActiveWindow(dialog);
    if (!QTest::qWaitForWindowActive(dialog))
        return nullptr;
    return dialog;
}

void TestDialogKeys::returnInAFieldPressesTheDefaultButton_data()
{
    QTest::addColumn<int>("task");
    QTest::addColumn<int>("tabs");
    // Past every control of the dialog, its buttons and round again.
    for (int tabs = 0; tabs <= 14; ++tabs) {
        QTest::addRow("publish, %d tabs", tabs) << int(PublishDialog::Task::Publish) << tabs;
        QTest::addRow("download sign-ups, %d tabs", tabs)
            << int(PublishDialog::Task::DownloadSignups) << tabs;
    }
}

void TestDialogKeys::returnInAFieldPressesTheDefaultButton()
{
    QFETCH(int, task);
    QFETCH(int, tabs);
    QPointer<PublishDialog> dialog = openDialog(PublishDialog::Task(task));
    QVERIFY(dialog);
    QSignalSpy started(dialog->cmdStart, &QPushButton::clicked);
    QSignalSpy cancelled(dialog->cmdCancel, &QPushButton::clicked);

    for (int n = 0; n < tabs; ++n)
        tab();
    // On into the next field, as a user tabs back to the one to correct.
    for (int n = 0; n < 20 && !qobject_cast<QLineEdit*>(focused()); ++n)
        tab();
    auto* field = qobject_cast<QLineEdit*>(focused());
    QVERIFY(field);
    QCOMPARE(field->window(), dialog.data());
    QTest::keyClicks(field, QStringLiteral("typed"));
    QTest::keyClick(field, Qt::Key_Return);

    QCOMPARE(cancelled.count(), 0);
    QCOMPARE(started.count(), 1);
    // The fields are incomplete: the dialog says so and stays open with what was typed.
    QVERIFY(!dialog.isNull());
    QVERIFY(dialog->isVisible());
    QVERIFY(field->text().endsWith(QStringLiteral("typed")));
    QCOMPARE(m_desktop->messages().size(), 1);
    delete dialog;
}

void TestDialogKeys::returnOnCancelStillCancels()
{
    QPointer<PublishDialog> dialog = openDialog(PublishDialog::Task::Publish);
    QVERIFY(dialog);
    QSignalSpy started(dialog->cmdStart, &QPushButton::clicked);
    for (int n = 0; n < 20 && focused() != dialog->cmdCancel; ++n)
        tab();
    QCOMPARE(focused(), dialog->cmdCancel);
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(started.count(), 0);
    QTRY_VERIFY(dialog.isNull());
}

void TestDialogKeys::aboutWindowClosesWithReturnAfterTabs_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addRow("no tab") << 0;
    QTest::addRow("two tabs") << 2;
    QTest::addRow("five tabs") << 5;
}

// The about window has no field; Return on its OK button, reached by any number of Tabs,
// closes it.
void TestDialogKeys::aboutWindowClosesWithReturnAfterTabs()
{
    QFETCH(int, tabs);
    wndAbout about(QStringLiteral("1.2.3"), QStringLiteral("https://tandeo.example/"), &window());
    about.showInFront();
    QApplication::setActiveWindow(&about);
    QVERIFY(QTest::qWaitForWindowActive(&about));
    for (int n = 0; n < tabs; ++n)
        tab();
    for (int n = 0; n < 4 && focused() != about.BevelButton1; ++n)
        tab();
    QCOMPARE(focused(), about.BevelButton1);
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY(!about.isVisible());
    QVERIFY(m_desktop->openedUrls.isEmpty());
}

TANDEO_TEST_MAIN(TestDialogKeys)
#include "tst_dialogkeys.moc"
