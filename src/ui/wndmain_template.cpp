/*
 * Handles the template menu's "Browse..." row. Choosing that row with the mouse, or pressing
 * Return, Enter or Space while the menu is closed, opens a file dialog for a web page. The path
 * that is picked is stored as that row's item data, and a label names the file. templateMenuKey
 * hands arrow and paging keys to the combo box itself with m_browsingTemplates set, so
 * popTemplate_Change lets them pass over the row without opening the dialog. popTemplate_Change
 * emits SettingChanged on each call.
 */
#include "ui/wndmain.h"

#include "generator/catalogue.h"
#include "platform/desktop.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>

// Compares the row's shown text with generator::kBrowseRow, ignoring case; a negative row (no
// selection) is never the browse row.
bool wndMain::isBrowseRow(int row) const
{
    return row >= 0 &&
           popTemplate->itemText(row).compare(generator::kBrowseRow, Qt::CaseInsensitive) == 0;
}

void wndMain::popTemplate_Change(int row)
{
    // Arrow keys on the closed menu only pass over "Browse..."; Return or Space asks for the
    // file then (see templateMenuKey).
    if (isBrowseRow(row) && !m_browsingTemplates)
        askForTemplateFile(row);
    emit SettingChanged();
}

bool wndMain::templateMenuKey(QKeyEvent* event)
{
    // While the popup list is open, the combo box handles its own keys, so nothing is taken here.
    if (popTemplate->view()->isVisible())
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Any modifier other than the keypad one, or any row other than Browse, leaves the key to
        // the combo box.
        if (event->modifiers() & ~Qt::KeypadModifier || !isBrowseRow(popTemplate->currentIndex()))
            return false;
        askForTemplateFile(popTemplate->currentIndex());
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
        m_browsingTemplates = true;
        static_cast<QObject*>(popTemplate)->event(event);
        m_browsingTemplates = false;
        return true;
    }
    default:
        return false;
    }
}

void wndMain::askForTemplateFile(int row)
{
    {
        platform::FileDialogRequest request;
        request.filters = {
            {QStringLiteral("Web/HTML Files"),
             {QStringLiteral(".htm"), QStringLiteral(".html"), QStringLiteral(".php")}}};
        const QString path = platform::desktop().openFile(request);
        if (path.isEmpty()) {
            // The row keeps the file picked on an earlier occasion, if any.
            lblUserTemplate->clear();
        } else {
            const QFileInfo picked(path);
            // The row's data joins the absolute path and fixed fields with '|'.
            popTemplate->setItemData(row, picked.absoluteFilePath() +
                                              QStringLiteral("|User-chosen template|ffffff|n/a"));
            lblUserTemplate->setText(QStringLiteral("Template: ") + picked.fileName());
        }
    }
}
