/*
 * Works out what a project file does to the page's settings, and reads and writes the
 * output-folder item stored beside them, all on plain values without any window. readProjectFile
 * reads the whole file through XMLPrefs and checks it before anything is applied. openedValues
 * first resets every setting from pageSettings() to its default, then replays the stored items in
 * registrationOrder(). It follows the same rules as XMLPrefs::setItem, so the command line gets
 * the values a window would. The output folder goes through XMLPrefs::otherItem, whose kind no
 * control applies.
 */
#include "project/projectfile.h"

#include "project/pagesettings.h"

#include <QDir>

namespace project {

XMLPrefs::Items readProjectFile(const QString& file)
{
    XMLPrefs::Items items = XMLPrefs::readPrefsFile(file);
    // Only radio button items are checked, because XMLPrefs::setItem throws on a value without
    // content; refusing the file here leaves the open project unchanged.
    for (const PageSetting* setting : registrationOrder()) {
        if (setting->kind != SettingKind::Choice)
            continue;
        const auto found = items.find(QString::fromLatin1(setting->name));
        // fitsRadioButton fails for an item such as one holding an empty value element, which
        // reads as a value without content.
        if (found != items.end() && !XMLPrefs::fitsRadioButton(found->second))
            throw PrefsFileError(file, QStringLiteral("the setting \"%1\" has no value")
                                           .arg(QLatin1StringView(setting->name)));
    }
    return items;
}

QString unreadableMessage(const PrefsFileError& error)
{
    // Native separators show the path the way the platform writes it, for example with backslashes
    // on Windows.
    return QStringLiteral("Could not open the project file \"%1\".\nReason: %2")
        .arg(QDir::toNativeSeparators(error.file), error.reason);
}

namespace {

SettingValue defaultValue(const PageSetting& setting, int rows)
{
    SettingValue value;
    switch (setting.kind) {
    case SettingKind::Text:
        value.text = defaultText(setting);
        break;
    case SettingKind::Choice:
    case SettingKind::Check:
        // Check and Choice share one rule: any nonzero numberDefault starts the control selected.
        value.selected = setting.numberDefault != 0;
        break;
    case SettingKind::Index:
        // The default row is used only when the menu has it: with 3 rows a default of 2 stays 2,
        // and a default of 5 becomes -1.
        value.index = rows > setting.numberDefault ? setting.numberDefault : -1;
        break;
    case SettingKind::Rows:
        break;
    }
    return value;
}

// The rules of XMLPrefs::setItem for each kind of control, on plain values.
void applyItem(const PageSetting& setting, const QString& item, int rows,
               std::map<QString, SettingValue>& values)
{
    const QList<XMLPrefs::ItemChild> children = XMLPrefs::itemChildren(item);
    // Taken by reference so each branch writes straight into the map entry that openedValues
    // filled with its default.
    SettingValue& value = values[QString::fromLatin1(setting.name)];
    using Role = XMLPrefs::ItemChild::Role;
    switch (setting.kind) {
    case SettingKind::Text:
        for (const XMLPrefs::ItemChild& child : children)
            if (child.role == Role::Value && child.hasContent)
                value.text = child.text;
        break;
    case SettingKind::Choice: {
        // The two radio buttons form one group: selecting one clears the other, and the
        // selected one cannot be cleared on its own.
        for (const XMLPrefs::ItemChild& child : children) {
            if (child.role != Role::Value)
                continue;
            if (child.text.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
                continue;
            // A "true" value selects this setting and clears every other Choice; "false" changes
            // nothing, as an unchecked button in a group does.
            for (const PageSetting& other : pageSettings())
                if (other.kind == SettingKind::Choice)
                    values[QString::fromLatin1(other.name)].selected = &other == &setting;
        }
        break;
    }
    case SettingKind::Index:
        for (const XMLPrefs::ItemChild& child : children) {
            if (child.role != Role::Value || !child.hasContent)
                continue;
            // With 4 rows, "2.9" gives 2 and is kept, "-1" is kept, and "4" is ignored.
            const int index = XMLPrefs::numberValue(child.text);
            if (index >= -1 && index < rows)
                value.index = index;
        }
        break;
    case SettingKind::Rows:
        // The selection is not a value of the project's page; only the rows are.
        value.rows.clear();
        for (const XMLPrefs::ItemChild& child : children)
            if (child.role == Role::ListItem && !child.text.isEmpty())
                value.rows << child.text;
        break;
    case SettingKind::Check:
        break;
    }
}

} // namespace

std::map<QString, SettingValue> openedValues(const XMLPrefs::Items& items,
                                             const std::function<int(const QString&)>& rowCount)
{
    std::map<QString, SettingValue> values;
    for (const PageSetting& setting : pageSettings()) {
        // rowCount is only asked about Index settings; every other kind passes 0, which its rules
        // never read.
        const int rows =
            setting.kind == SettingKind::Index ? rowCount(QString::fromLatin1(setting.name)) : 0;
        values[QString::fromLatin1(setting.name)] = defaultValue(setting, rows);
    }
    // Items are applied after all defaults and in registration order, so a later Choice item's
    // "true" overrides an earlier one.
    for (const PageSetting* setting : registrationOrder()) {
        const auto found = items.find(QString::fromLatin1(setting->name));
        if (found == items.end())
            continue;
        const int rows =
            setting->kind == SettingKind::Index ? rowCount(QString::fromLatin1(setting->name)) : 0;
        applyItem(*setting, found->second, rows, values);
    }
    return values;
}

QString outputFolderItem(const OutputFolder& folder)
{
    // An empty path becomes a self-closing value element, so outputFolder reads it back as no
    // folder.
    return XMLPrefs::otherItem(
        QStringLiteral("folder"), kOutputFolderItem,
        {{QStringLiteral("value"), folder.path},
         {QStringLiteral("current"),
          folder.current ? QStringLiteral("true") : QStringLiteral("false")}});
}

std::optional<OutputFolder> outputFolder(const XMLPrefs::Items& items)
{
    const auto found = items.find(QString(kOutputFolderItem));
    if (found == items.end())
        return std::nullopt;
    OutputFolder folder;
    // A later value child replaces an earlier one; children with other tags are skipped.
    for (const XMLPrefs::ItemChild& child : XMLPrefs::itemChildren(found->second)) {
        if (child.role == XMLPrefs::ItemChild::Role::Value)
            folder.path = child.text;
        else if (child.tag.compare(QLatin1String("current"), Qt::CaseInsensitive) == 0)
            folder.current =
                child.text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    // A relative path would depend on where the program was started.
    if (folder.path.isEmpty() || !QDir::isAbsolutePath(folder.path))
        return std::nullopt;
    // cleanPath removes "." and ".." parts and a trailing slash, turning "/a/b/../c/" into "/a/c".
    folder.path = QDir::cleanPath(folder.path);
    return folder;
}

} // namespace project
