/*
 * Builds the window's File, Edit and Help menus and keeps the Edit items tied to the single- or
 * multi-line text field that last held the focus. The application's focusChanged signal reaches
 * followFocus, which records that field in m_field, cuts the previous field's connections kept in
 * m_fieldWatch and connects the new field's change signals to updateEditItems. updateEditItems
 * enables each item by what the recorded field can do now, and editFocusedField runs the chosen
 * item on that field. The event filter, installed on one-line fields, keeps their selection when
 * the keyboard moves the focus into the menu bar.
 */
#include "app/menubar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextDocument>

namespace {

// The menu and its action in the bar get the same object name, so either one can be found by it.
QMenu* menu(QMenuBar* bar, const char* name, const QString& caption)
{
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(QLatin1StringView(name));
    m->menuAction()->setObjectName(QLatin1StringView(name));
    return m;
}

// Adds one command at the end of the menu; the empty default shortcut leaves the item without a
// key.
QAction* item(QMenu* menu, const char* name, const QString& caption,
              const QKeySequence& shortcut = {})
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1StringView(name));
    a->setShortcut(shortcut);
    // The commands belong to the application: their shortcuts work in every window of it.
    a->setShortcutContext(Qt::ApplicationShortcut);
    return a;
}

// Separators are named like the items, so every entry of a menu has an object name.
QAction* separator(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(QLatin1StringView(name));
    return a;
}

} // namespace

MenuBar1::MenuBar1(QWidget* parent)
    : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MenuBar1"));
    // Linux desktops have no application menu; keep the items in the window.
    setNativeMenuBar(false);

    // Each menu's items are created in the order they appear in it.
    FileMenu = menu(this, "FileMenu", QStringLiteral("&File"));
    FileNew = item(FileMenu, "FileNew", QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    FileOpen = item(FileMenu, "FileOpen", QStringLiteral("Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    FileSave = item(FileMenu, "FileSave", QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    FileSaveAs = item(FileMenu, "FileSaveAs", QStringLiteral("Save As..."));
    UntitledMenu3 = separator(FileMenu, "UntitledMenu3");
    FilePublish = item(FileMenu, "FilePublish", QStringLiteral("Publish Site..."));
    FileDownloadSignups = item(FileMenu, "FileDownloadSignups", QStringLiteral("Download Sign-ups..."));
    FilePageStatistics = item(FileMenu, "FilePageStatistics", QStringLiteral("Page Statistics..."));
    UntitledMenu2 = separator(FileMenu, "UntitledMenu2");
    FileQuit = item(FileMenu, "FileQuit", QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The roles mark which items are Quit and About, for platforms that place such items
    // themselves.
    FileQuit->setMenuRole(QAction::QuitRole);

    EditMenu = menu(this, "EditMenu", QStringLiteral("&Edit"));
    EditUndo = item(EditMenu, "EditUndo", QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    UntitledMenu1 = separator(EditMenu, "UntitledMenu1");
    EditCut = item(EditMenu, "EditCut", QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
    EditCopy = item(EditMenu, "EditCopy", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    EditPaste = item(EditMenu, "EditPaste", QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    // Clear has no shortcut and updateEditItems never touches it, so it stays enabled;
    // editFocusedField checks on its own whether there is anything to clear.
    EditClear = item(EditMenu, "EditClear", QStringLiteral("Clear"));
    EditSelectAll = item(EditMenu, "EditSelectAll", QStringLiteral("Select All"),
                         QKeySequence(Qt::CTRL | Qt::Key_A));
    UntitledMenu0 = separator(EditMenu, "UntitledMenu0");
    // The menu ends with its separator line; Qt would hide a trailing one.
    EditMenu->setSeparatorsCollapsible(false);

    HelpMenu = menu(this, "HelpMenu", QStringLiteral("Help"));
    HelpOnlineManual = item(HelpMenu, "HelpOnlineManual", QStringLiteral("Online Manual..."));
    HelpCheckforUpdates = item(HelpMenu, "HelpCheckforUpdates", QStringLiteral("Check for Updates..."));
    UntitledItem = separator(HelpMenu, "UntitledItem");
    HelpTestimonials = item(HelpMenu, "HelpTestimonials", QStringLiteral("Testimonials..."));
    HelpAboutTandeo = item(HelpMenu, "HelpAboutTandeo", QStringLiteral("About Tandeo..."));
    HelpAboutTandeo->setMenuRole(QAction::AboutRole);

    // Every editing item goes through editFocusedField, which picks the operation by comparing the
    // triggered action with the members.
    for (QAction* editing : {EditUndo, EditCut, EditCopy, EditPaste, EditClear, EditSelectAll})
        connect(editing, &QAction::triggered, this, [this, editing] { editFocusedField(editing); });
    // A focus change decides which field the items follow; a clipboard change or the Edit menu
    // opening refreshes them, since Paste depends on the clipboard and a refresh just before
    // showing keeps every item current.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { followFocus(now); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &MenuBar1::updateEditItems);
    connect(EditMenu, &QMenu::aboutToShow, this, &MenuBar1::updateEditItems);
    // No field is recorded yet, so this first refresh leaves Undo, Cut, Copy, Paste and Select All
    // disabled.
    updateEditItems();

    // F10 opens the menus from the keyboard, as on the desktops the program runs on.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setObjectName(QStringLiteral("MenuBarKey"));
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, [this] {
        // Opens the bar at its first menu, File; an empty bar is left alone.
        if (!actions().isEmpty())
            setActiveAction(actions().constFirst());
    });
}

void MenuBar1::followFocus(QWidget* now)
{
    // The menu bar and its menus take the focus while the user works in them (Alt+E, F10,
    // Escape back into the bar); the items keep following the field the user came from.
    if (!now || qobject_cast<QMenuBar*>(now) || qobject_cast<QMenu*>(now))
        return;
    // The old field's signals are cut first, so a field left behind no longer refreshes the items.
    for (const QMetaObject::Connection& c : std::as_const(m_fieldWatch))
        disconnect(c);
    m_fieldWatch.clear();
    // Any other widget taking the focus, such as a button, leaves no field, and the refresh below
    // disables every item but Clear.
    m_field = nullptr;

    auto update = [this] { updateEditItems(); };
    if (auto* line = qobject_cast<QLineEdit*>(now)) {
        m_field = line;
        // Only one-line fields get the filter, since eventFilter acts on a QLineEdit alone.
        line->installEventFilter(this);
        m_fieldWatch << connect(line, &QLineEdit::textChanged, this, update)
                     << connect(line, &QLineEdit::selectionChanged, this, update);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(now)) {
        m_field = text;
        // A multi-line field also reports undoAvailable; for a one-line field, textChanged is what
        // signals a change to its undo state.
        m_fieldWatch << connect(text, &QPlainTextEdit::textChanged, this, update)
                     << connect(text, &QPlainTextEdit::selectionChanged, this, update)
                     << connect(text, &QPlainTextEdit::undoAvailable, this, update);
    }
    updateEditItems();
}

bool MenuBar1::eventFilter(QObject* watched, QEvent* event)
{
    // A one-line field drops its selection when it loses the focus, unless to a pop-up. The
    // menu bar taking the focus from the keyboard is the user on the way to a menu that
    // works on that selection: the field hears of it as of a pop-up.
    if (event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason
        && qobject_cast<QLineEdit*>(watched)) {
        // A focus-out with PopupFocusReason goes to the field in place of the real event, which
        // returning true swallows, so the field keeps its selection for Cut or Copy.
        QFocusEvent toPopup(QEvent::FocusOut, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(watched, &toPopup);
        return true;
    }
    return QMenuBar::eventFilter(watched, event);
}

void MenuBar1::updateEditItems()
{
    // The same rules as the fields' own context menus.
    bool undo = false, cut = false, copy = false, paste = false, selectAll = false;
    // Used only by the one-line field's Paste; a multi-line field answers canPaste instead.
    const bool clipboardHasText = !QGuiApplication::clipboard()->text().isEmpty();
    if (auto* line = qobject_cast<QLineEdit*>(m_field.data())) {
        // A password or hidden-text field never lets its text be cut or copied.
        const bool shown = line->echoMode() == QLineEdit::Normal;
        undo = line->isUndoAvailable() && !line->isReadOnly();
        cut = line->hasSelectedText() && shown && !line->isReadOnly();
        copy = line->hasSelectedText() && shown;
        paste = clipboardHasText && !line->isReadOnly();
        // Off when the field is empty or already wholly selected: with "abc" holding "abc"
        // selected, Select All would change nothing.
        selectAll = !line->text().isEmpty() && line->selectedText() != line->text();
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(m_field.data())) {
        const bool selection = text->textCursor().hasSelection();
        undo = text->document()->isUndoAvailable() && !text->isReadOnly();
        cut = selection && !text->isReadOnly();
        copy = selection;
        paste = text->canPaste();
        // Stays on in a multi-line field even when all of its text is already selected.
        selectAll = !text->document()->isEmpty();
    }
    EditUndo->setEnabled(undo);
    EditCut->setEnabled(cut);
    EditCopy->setEnabled(copy);
    EditPaste->setEnabled(paste);
    EditSelectAll->setEnabled(selectAll);
}

void MenuBar1::editFocusedField(QAction* item)
{
    // With no field recorded, or the field deleted (the QPointer then reads null), no branch runs
    // and only the refresh happens.
    if (auto* line = qobject_cast<QLineEdit*>(m_field.data())) {
        if (item == EditUndo)
            line->undo();
        else if (item == EditCut)
            line->cut();
        else if (item == EditCopy)
            line->copy();
        else if (item == EditPaste)
            line->paste();
        else if (item == EditSelectAll)
            line->selectAll();
        else if (item == EditClear && line->hasSelectedText() && !line->isReadOnly())
            line->del(); // with a selection, deletes just the selection
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(m_field.data())) {
        if (item == EditUndo)
            text->undo();
        else if (item == EditCut)
            text->cut();
        else if (item == EditCopy)
            text->copy();
        else if (item == EditPaste)
            text->paste();
        else if (item == EditSelectAll)
            text->selectAll();
        else if (item == EditClear && !text->isReadOnly())
            text->textCursor().removeSelectedText();
    }
    // Refreshes at once after the action, whether or not one of the field's signals reported the
    // change.
    updateEditItems();
}
