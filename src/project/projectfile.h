#pragma once

#include "project/xmlprefs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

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

} // namespace project
