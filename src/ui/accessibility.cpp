/*
 * Gives screen readers better interfaces for drop-down menus and link buttons, through a factory
 * Qt consults when it needs an object's interface. programInterfaces() answers only when both the
 * class name and the qobject_cast match, and returns null otherwise so Qt's own interfaces serve
 * every other object. installAccessibleInterfaces() registers that factory once per process.
 */
#include "ui/accessibility.h"

#include "news/urlbutton.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>

namespace ui {

namespace {

// A closed drop-down menu: Qt's own interface on Linux announces the current choice as the
// name, and offers the rows of the list as focusable and showing while the list is closed.
class MenuAccessible final : public QAccessibleWidget {
public:
    explicit MenuAccessible(QComboBox* menu) : QAccessibleWidget(menu, QAccessible::ComboBox) {}

    QComboBox* menu() const { return static_cast<QComboBox*>(object()); }

    // For Name, an explicit accessible name wins and the current choice is the fallback, while
    // Value always gives the choice. A named menu therefore reads as its name plus its choice.
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? menu()->currentText() : name;
        }
        case QAccessible::Value:
            return menu()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The list is a child only while it shows.
    int childCount() const override { return listShowing() ? 1 : 0; }
    // The only child is the list's view, at index 0, and only while it is visible, matching
    // childCount().
    QAccessibleInterface* child(int index) const override
    {
        if (index != 0 || !listShowing())
            return nullptr;
        return QAccessible::queryAccessibleInterface(menu()->view());
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && listShowing() && child->object() == menu()->view() ? 0 : -1;
    }

    // Both actions open the list; no key bindings are reported for either.
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            menu()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Also false for a menu without a view, so child() never queries a null object.
    bool listShowing() const { return menu()->view() && menu()->view()->isVisible(); }
};

// A link control: a link by role, named by its caption (or the name given it).
class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(URLButton* link) : QAccessibleWidget(link, QAccessible::Link) {}

    URLButton* link() const { return static_cast<URLButton*>(object()); }

    // As for the menu, a given accessible name wins over the caption.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? link()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // Press goes through the control's OpenURL(); any other action name does nothing.
        if (action == pressAction())
            link()->OpenURL();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* programInterfaces(const QString& className, QObject* object)
{
    if (className == QLatin1String("QComboBox"))
        if (auto* menu = qobject_cast<QComboBox*>(object))
            return new MenuAccessible(menu);
    if (className == QLatin1String("URLButton"))
        if (auto* link = qobject_cast<URLButton*>(object))
            return new LinkAccessible(link);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    // The flag makes every later call return before touching Qt's factory list.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&programInterfaces);
}

} // namespace ui
