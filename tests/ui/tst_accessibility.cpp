// What a screen reader finds in the accessibility tree: every control that takes the focus,
// on every page of the window and in every dialog, by its role and a name that says what it
// is; drop-down menus by their name with their choice as the value; links as links; and no
// rows of a closed drop-down list.

#include "apptest.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "news/urlbutton.h"
#include "ui/publishdialog.h"
#include "ui/wndabout.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

namespace {

// The role a screen reader must hear for each kind of control.
QAccessible::Role expectedRole(const QWidget* widget)
{
    // Tested first, so a URLButton is expected to be a Link even if it would also match one of the
    // casts below.
    if (qobject_cast<const URLButton*>(widget))
        return QAccessible::Link;
    if (qobject_cast<const QComboBox*>(widget))
        return QAccessible::ComboBox;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget))
        return QAccessible::EditableText;
    if (qobject_cast<const QCheckBox*>(widget))
        return QAccessible::CheckBox;
    if (qobject_cast<const QRadioButton*>(widget))
        return QAccessible::RadioButton;
    if (qobject_cast<const QPushButton*>(widget))
        return QAccessible::Button;
    if (qobject_cast<const QListWidget*>(widget))
        return QAccessible::List;
    return QAccessible::NoRole;
}

// Every interface under the given one, depth first.
void collect(QAccessibleInterface* node, QList<QAccessibleInterface*>& all, int depth = 0)
{
    // The depth limit stops the walk from running without end in a tree that loops back on itself.
    if (!node || depth > 30)
        return;
    all << node;
    for (int n = 0; n < node->childCount(); ++n)
        collect(node->child(n), all, depth + 1);
}

// Checks every control of the window that the keyboard reaches; returns what is wrong.
QStringList problems(QWidget* window)
{
    QStringList wrong;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // Only what a keyboard user can reach is checked. That means controls that are visible,
        // belong to this window rather than one of its own windows, take the focus by Tab, and are
        // enabled.
        if (!widget->isVisible() || widget->window() != window ||
            !(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled())
            continue;
        const QAccessible::Role role = expectedRole(widget);
        // Kinds of control with no expected role, such as plain containers, are not checked.
        if (role == QAccessible::NoRole)
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        // The object name identifies the control in the report; when it has none, its class name
        // stands in.
        const QString id = widget->objectName().isEmpty()
                               ? QString::fromLatin1(widget->metaObject()->className())
                               : widget->objectName();
        if (!iface) {
            wrong << id + ": no interface";
            continue;
        }
        if (iface->role() != role)
            wrong << QStringLiteral("%1: role %2, not %3").arg(id).arg(iface->role()).arg(role);
        const QString name = iface->text(QAccessible::Name);
        if (name.trimmed().isEmpty())
            wrong << id + ": no name";
        // A drop-down menu must be named by what it is, not by its current choice. The choice
        // belongs in the Value text. For example, a menu named "Audio" showing a track has that
        // track as its value.
        if (auto* menu = qobject_cast<QComboBox*>(widget)) {
            if (name == menu->currentText())
                wrong << id + ": named by its choice \"" + name + "\"";
            if (iface->text(QAccessible::Value) != menu->currentText())
                wrong << id + ": its choice is not its value";
        }
    }

    // No row of a closed list is in the tree, so none is focusable or showing.
    QList<QAccessibleInterface*> all;
    // The whole tree from the window down, including nodes made for item views that are not
    // widgets themselves.
    collect(QAccessible::queryAccessibleInterface(window), all);
    for (QAccessibleInterface* node : all) {
        if (node->role() != QAccessible::ListItem)
            continue;
        const QAccessible::State state = node->state();
        // A row counts only when its parent is an item view.
        if (node->parent() && node->parent()->object() &&
            qobject_cast<QAbstractItemView*>(node->parent()->object())) {
            auto* view = static_cast<QAbstractItemView*>(node->parent()->object());
            // A combo box's popup list sits in a container whose parent is the combo box itself,
            // hence the two steps up.
            const bool inMenu = qobject_cast<QComboBox*>(
                view->parentWidget() ? view->parentWidget()->parentWidget() : nullptr);
            // While its list is hidden, a row of a drop-down must be neither focusable nor marked
            // visible.
            if (inMenu && !view->isVisible() && (state.focusable || !state.invisible))
                wrong << QStringLiteral("\"%1\": a focusable row of a closed list")
                             .arg(node->text(QAccessible::Name));
        }
    }
    return wrong;
}

} // namespace

// Walks the accessibility tree of the main window's pages and the program's dialogs. Each case
// starts on a fresh program whose resources come from a ResourceFixture and whose desktop
// interactions are scripted.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyPageOfTheWindow_data();
    void everyPageOfTheWindow();
    void menusByNameWithTheirChoice_data();
    void menusByNameWithTheirChoice();
    void closedListsHaveNoRowsInTheTree();
    void publishDialogs_data();
    void publishDialogs();
    void aboutWindow();

private:
    wndMain& window() { return m_started->window(); }

    std::unique_ptr<ResourceFixture> m_fixture;
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<StartedApp> m_started;
};

// Order matters: the resources and the scripted desktop must exist before the program starts,
// since StartedApp reads the resource folder.
void TestAccessibility::init()
{
    m_fixture = std::make_unique<ResourceFixture>();
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_started = std::make_unique<StartedApp>(m_fixture->resources());
    // Shown and exposed, so that isVisible() in problems() holds for the controls of the current
    // page.
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
}

void TestAccessibility::cleanup()
{
    // The program goes first, then any unused scripted answer fails the case. A QVERIFY failure
    // returns at once, so the desktop and fixture are reset only when it passes.
    m_started.reset();
    QVERIFY(m_desktop->allAnswersUsed());
    m_desktop.reset();
    m_fixture.reset();
}

void TestAccessibility::everyPageOfTheWindow_data()
{
    QTest::addColumn<int>("page");
    // Page 2 is built two ways, chosen by the mode radio buttons; both are walked.
    QTest::addColumn<bool>("choices"); // the second way of page 2, with its choices
    QTest::newRow("page 1") << 0 << false;
    QTest::newRow("page 2, one page") << 1 << false;
    QTest::newRow("page 2, choices") << 1 << true;
    QTest::newRow("page 3") << 2 << false;
    QTest::newRow("page 4") << 3 << false;
}

void TestAccessibility::everyPageOfTheWindow()
{
    QFETCH(int, page);
    QFETCH(bool, choices);
    // The radio buttons pick which way page 2 is laid out before it becomes the current page.
    window().RadioButton2->setChecked(choices);
    window().RadioButton1->setChecked(!choices);
    window().pnlMain->setCurrentIndex(page);
    const QStringList wrong = problems(&window());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestAccessibility::menusByNameWithTheirChoice_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("name");
    QTest::newRow("choice format") << "popChoiceFormat"
                                   << "Display choices as";
    QTest::newRow("template") << "popTemplate"
                              << "HTML Template";
    QTest::newRow("audio") << "popAudio"
                           << "Audio";
}

void TestAccessibility::menusByNameWithTheirChoice()
{
    QFETCH(QString, menu);
    QFETCH(QString, name);
    auto* combo = window().findChild<QComboBox*>(menu);
    QVERIFY(combo);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    // The template menu's last row opens a file dialog; the rows before it are enough here.
    const int rows = menu == QLatin1String("popTemplate") ? combo->count() - 1 : combo->count();
    for (int row = 0; row < rows; ++row) {
        combo->setCurrentIndex(row);
        // The name stays the same for every choice, while the value follows the chosen row's text.
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Value), combo->itemText(row));
    }
}

void TestAccessibility::closedListsHaveNoRowsInTheTree()
{
    window().pnlMain->setCurrentIndex(2);
    QComboBox* menu = window().popAudio;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
    // Closed, the menu exposes no children at all.
    QCOMPARE(iface->childCount(), 0);
    // Open, the list and its rows are there to be read and chosen from.
    menu->showPopup();
    QTRY_VERIFY(menu->view()->isVisible());
    // Open, exactly one child, and that child is the popup's view.
    QCOMPARE(iface->childCount(), 1);
    QAccessibleInterface* list = iface->child(0);
    QVERIFY(list);
    QCOMPARE(list->object(), menu->view());
    // At least one accessible row per menu item.
    QVERIFY(list->childCount() >= menu->count());
    menu->hidePopup();
    QTRY_VERIFY(!menu->view()->isVisible());
    QCOMPARE(iface->childCount(), 0);
    // Closed again, the child is gone and asking for it returns null.
    QVERIFY(!iface->child(0));
}

void TestAccessibility::publishDialogs_data()
{
    QTest::addColumn<int>("task");
    // The task is stored as an int and cast back in the test.
    QTest::newRow("publish") << int(PublishDialog::Task::Publish);
    QTest::newRow("download sign-ups") << int(PublishDialog::Task::DownloadSignups);
}

void TestAccessibility::publishDialogs()
{
    QFETCH(int, task);
    // The dialog is built on the stack with the window's current connection settings and goes with
    // the case.
    PublishDialog dialog(window(), PublishDialog::Task(task), window().connectionSettings());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList wrong = problems(&dialog);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    QAccessibleInterface* protocol = QAccessible::queryAccessibleInterface(dialog.popProtocol);
    QCOMPARE(protocol->text(QAccessible::Name), QStringLiteral("Protocol:"));
    // The protocol menu starts on SFTP for a fresh program, and is named by its label text.
    QCOMPARE(protocol->text(QAccessible::Value), QStringLiteral("SFTP (over SSH)"));
}

void TestAccessibility::aboutWindow()
{
    // The version and URL are only shown in the window; nothing is opened.
    wndAbout about(QStringLiteral("1.2.3"), QStringLiteral("https://tandeo.example/"), &window());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QStringList wrong = problems(&about);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(about.URLButton1);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), about.URLButton1->text());
    // The ticker's headline is a link too.
    QCOMPARE(QAccessible::queryAccessibleInterface(window().URLButton1)->role(), QAccessible::Link);
}

TANDEO_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
