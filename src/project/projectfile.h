#pragma once

#include "project/xmlprefs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace project {

// Reads a project file whole and checks that every setting in it can be applied, so that a
// bad file is refused before anything of the open project changes. Throws PrefsFileError.
XMLPrefs::Items readProjectFile(const QString& file);

// The message for a project file that cannot be opened, naming the file and the reason.
QString unreadableMessage(const PrefsFileError& error);

// One saved setting as its control holds it once a project has been opened.
struct SettingValue {
    QString text;          // Text: the field's text
    bool selected = false; // Choice: the radio button is selected
    int index = 0;         // Index: the selected row, -1 for none
    QStringList rows;      // Rows: the list's rows
};

// The values of the saved settings, by control name, after Open of these items in a fresh
// run: every setting reset to its default, then each stored item applied in the registration
// order by its control's rules. rowCount gives the number of rows of a popup menu by name; a
// stored row outside them leaves the menu as it is. Works on plain values, without a window,
// for the command line.
std::map<QString, SettingValue> openedValues(const XMLPrefs::Items& items,
                                             const std::function<int(const QString&)>& rowCount);

// The folder a project was last generated into, which its file remembers once a generation
// has completed:
//   <folder><name>OutputFolder</name><value>/home/anna/sites/garden</value>
//   <current>true</current></folder>
// current: the site in the folder was generated from the settings as saved, so Open may take
// it up again (for Publish) while the folder still holds it; false once a page setting changed
// after that generation, when the folder only tells where the next one's dialog opens.
struct OutputFolder {
    QString path; // absolute
    bool current = false;
};

// The name of the item; no control has it.
inline constexpr QLatin1StringView kOutputFolderItem{"OutputFolder"};

// The item text of the folder.
QString outputFolderItem(const OutputFolder& folder);
// The folder the items remember: none without the item, or when it names no absolute path.
std::optional<OutputFolder> outputFolder(const XMLPrefs::Items& items);

} // namespace project
