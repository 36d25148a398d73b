/*
 * Carries out the program's dialogs, beep and URL opening with Qt, and decides which Desktop
 * answers. desktop() returns a test's replacement when one is set, else a QtDesktop made on first
 * use. Every dialog is modal and parented to the active window, and icons go through toQt. The
 * open and save dialogs take their type list from qtFilterString; the folder dialog is built, then
 * prepared by prepareFolderDialog, then run.
 */
#include "platform/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace platform {

namespace {

// Set by setDesktop and not owned, so the caller keeps it alive until it clears it with nullptr.
Desktop* g_replacement = nullptr;

QWidget* dialogParent()
{
    // Null when none of the program's windows is active; the dialog then has no parent.
    return QApplication::activeWindow();
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Note: return QMessageBox::Information;
    case Icon::Caution: return QMessageBox::Warning;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Stop: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

Desktop& desktop()
{
    // Made on the first call and kept, so clearing a replacement returns to the same instance.
    static QtDesktop real;
    return g_replacement ? *g_replacement : real;
}

void setDesktop(Desktop* replacement)
{
    g_replacement = replacement;
}

QString qtFilterString(const QList<FileFilter>& filters)
{
    QStringList parts;
    // Each extension carries its dot, so {"Web", {".htm", ".html"}} gives "Web (*.htm *.html)".
    // Further filters follow after ";;", and an empty list gives an empty string.
    for (const FileFilter& filter : filters) {
        QStringList patterns;
        for (const QString& extension : filter.extensions)
            patterns << QLatin1Char('*') + extension;
        parts << QStringLiteral("%1 (%2)").arg(filter.name, patterns.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral(";;"));
}

void QtDesktop::showMessage(const QString& text, Icon icon)
{
    QMessageBox box(toQt(icon), QString(), text, QMessageBox::Ok, dialogParent());
    box.exec();
}

bool QtDesktop::askYesNo(const QString& text, Icon icon, bool yesIsDefault)
{
    QMessageBox box(toQt(icon), QString(), text, QMessageBox::Yes | QMessageBox::No,
                    dialogParent());
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    // Escape counts as No, so the result is true only for Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool QtDesktop::askContinueCancel(const QString& text, Icon icon)
{
    QMessageBox box(toQt(icon), QString(), text, QMessageBox::NoButton, dialogParent());
    QPushButton* go = box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape makes the escape button, Cancel, the clicked one, so anything but Continue gives
    // false.
    return box.clickedButton() == go;
}

QString QtDesktop::openFile(const FileDialogRequest& request)
{
    return QFileDialog::getOpenFileName(dialogParent(), request.title, request.initialFolder,
                                        qtFilterString(request.filters));
}

QString saveDialogStart(const FileDialogRequest& request)
{
    QString start = request.initialFolder;
    // Folder "/docs" with name "page.html" gives "/docs/page.html". Without a folder it is just
    // the name, without a name just the folder, and with neither an empty string.
    if (!request.proposedName.isEmpty())
        start = start.isEmpty() ? request.proposedName
                                : start + QLatin1Char('/') + request.proposedName;
    return start;
}

void prepareFolderDialog(QFileDialog& dialog, const FileDialogRequest& request)
{
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.actionCaption.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.actionCaption);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::LookIn, request.prompt);
}

QUrl urlToOpen(const QString& url)
{
    return QUrl(url, QUrl::TolerantMode);
}

QString QtDesktop::saveFile(const FileDialogRequest& request)
{
    return QFileDialog::getSaveFileName(dialogParent(), request.title, saveDialogStart(request),
                                        qtFilterString(request.filters));
}

QString QtDesktop::chooseFolder(const FileDialogRequest& request)
{
    QFileDialog dialog(dialogParent(), request.title, request.initialFolder);
    prepareFolderDialog(dialog, request);
    // A cancelled dialog, or one that returns no selection, yields an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void QtDesktop::beep()
{
    QApplication::beep();
}

void QtDesktop::openUrl(const QString& url)
{
    QDesktopServices::openUrl(urlToOpen(url));
}

} // namespace platform
