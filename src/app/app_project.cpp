// The project commands of the File menu: New, Open, Save and Save As.

#include "app/app.h"

#include "platform/desktop.h"
#include "project/pagesettings.h"
#include "project/projectfile.h"
#include "project/xmlprefs.h"
#include "ui/wndmain.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

const QString kTitle = QStringLiteral("Tandeo");
const QString kProposedName = QStringLiteral("untitled.tdo");

QString filedTitle(const QString& file)
{
    return kTitle + QStringLiteral(" - ") + QFileInfo(file).fileName();
}

void capture(XMLPrefs& prefs, QWidget* control)
{
    if (auto* line = qobject_cast<QLineEdit*>(control))
        prefs.addItem(line);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
        prefs.addItem(text);
    else if (auto* radio = qobject_cast<QRadioButton*>(control))
        prefs.addItem(radio);
    else if (auto* popup = qobject_cast<QComboBox*>(control))
        prefs.addItem(popup);
    else if (auto* list = qobject_cast<QListWidget*>(control))
        prefs.addItem(list);
}

void apply(const XMLPrefs& prefs, QWidget* control)
{
    if (auto* line = qobject_cast<QLineEdit*>(control))
        prefs.setItem(line);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
        prefs.setItem(text);
    else if (auto* radio = qobject_cast<QRadioButton*>(control))
        prefs.setItem(radio);
    else if (auto* popup = qobject_cast<QComboBox*>(control))
        prefs.setItem(popup);
    else if (auto* list = qobject_cast<QListWidget*>(control))
        prefs.setItem(list);
}

void reportUnreadable(const PrefsFileError& error)
{
    platform::desktop().showMessage(project::unreadableMessage(error), platform::Icon::Stop);
}

void reportUnwritable(const PrefsFileError& error)
{
    platform::desktop().showMessage(QStringLiteral("Could not save the project file \"%1\".\n"
                                                   "Reason: %2\nThe project has not been saved.")
                                        .arg(QDir::toNativeSeparators(error.file), error.reason),
                                    platform::Icon::Stop);
}

} // namespace

void App::AddConfigItems()
{
    XMLPrefs& prefs = m_main->XMLPrefs1;
    for (const project::PageSetting* setting : project::registrationOrder())
        capture(prefs, m_main->control(QLatin1StringView(setting->name)));
    // The folder this project was generated into, and whether its site is current; a project
    // never generated remembers none, whatever a project before it in the run did.
    const QString name = project::kOutputFolderItem;
    prefs.repository.erase(name);
    if (const std::optional<project::OutputFolder> folder = m_main->outputFolder())
        prefs.repository.emplace(name, project::outputFolderItem(*folder));
}

void App::NewConfig()
{
    m_main->commitBulletEdit();
    if (!DiscardChanges())
        return;
    ResetAllFields();
    m_main->forgetGeneratedSite();
    m_main->setWindowTitle(kTitle);
    SavedConfig.clear();
    isDirty = false;
}

void App::OpenConfig()
{
    m_main->commitBulletEdit();
    if (!DiscardChanges())
        return;
    const QString file = platform::desktop().openFile(platform::FileDialogRequest{});
    if (file.isEmpty())
        return;
    openProjectFile(file);
}

void App::openProjectFile(const QString& file)
{
    XMLPrefs::Items items;
    try {
        items = project::readProjectFile(file);
    } catch (const PrefsFileError& error) {
        reportUnreadable(error);
        return;
    }

    ResetAllFields();
    m_main->forgetGeneratedSite();
    XMLPrefs& prefs = m_main->XMLPrefs1;
    // What belongs to one project only comes from its own file or is the default: the store
    // keeps the items of earlier projects of the run, and a file from before a setting existed
    // must not take the last project's server, split test or output folder.
    for (const project::PageSetting& setting : project::pageSettings())
        if (project::opensAsDefaultWhenMissing(setting))
            prefs.repository.erase(QString::fromLatin1(setting.name));
    prefs.repository.erase(QString(project::kOutputFolderItem));
    prefs.mergeItems(items);
    for (const project::PageSetting* setting : project::registrationOrder())
        apply(prefs, m_main->control(QLatin1StringView(setting->name)));
    // Only once every setting is in place: applying them is no change to the site.
    m_main->takeUpOutputFolder(project::outputFolder(items));

    m_main->setWindowTitle(filedTitle(file));
    isDirty = false;
    SavedConfig = file;
}

void App::SaveConfig()
{
    m_main->commitBulletEdit();
    if (SavedConfig.isEmpty()) {
        SaveConfigAs();
        return;
    }
    AddConfigItems();
    try {
        m_main->XMLPrefs1.savePrefs(SavedConfig);
    } catch (const PrefsFileError& error) {
        reportUnwritable(error);
        return;
    }
    m_main->setWindowTitle(filedTitle(SavedConfig));
    isDirty = false;
}

void App::SaveConfigAs()
{
    m_main->commitBulletEdit();
    platform::FileDialogRequest request;
    request.proposedName = kProposedName;
    const QString previous = SavedConfig;
    SavedConfig = platform::desktop().saveFile(request);
    if (SavedConfig.isEmpty())
        return;
    AddConfigItems();
    try {
        m_main->XMLPrefs1.savePrefs(SavedConfig);
    } catch (const PrefsFileError& error) {
        // Nothing was written, so the project stays filed where it was.
        SavedConfig = previous;
        reportUnwritable(error);
        return;
    }
    m_main->setWindowTitle(filedTitle(SavedConfig));
    isDirty = false;
}
