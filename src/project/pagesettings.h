#pragma once

#include <QLatin1StringView>
#include <QString>

#include <span>

namespace project {

// The placeholder domain and address the wizard starts with. The two URL defaults hold the
// domain, and the domain propagation looks for it there.
inline constexpr QLatin1StringView kExampleDomain{"example.com"};
inline constexpr QLatin1StringView kExampleAddress{"subscribe@example.com"};

// What kind of control holds a setting, and so how it is stored in a project file.
enum class SettingKind {
    Text,   // edit field: its whole text              ("editfield")
    Choice, // radio button: selected or not            ("radiobutton")
    Check,  // check box: ticked or not (never saved)
    Index,  // popup menu: the selected row, -1 for none ("popupmenu")
    Rows,   // list box: its rows and the selected row  ("listbox")
};

// One page setting: the control that holds it, its default and where it lives.
struct PageSetting {
    const char* name;        // the control's name, and the item name in project files
    SettingKind kind;
    const char* textDefault; // Text: the default text (nullptr: see defaultText())
    int numberDefault;       // Index: the default row; Choice/Check: 1 selected, 0 not
    int page;                // wizard page, 1 to 4
    int registration;        // position in a project file's capture order, 0 = not saved
};

// All page settings, in the order the reset to defaults goes through them.
std::span<const PageSetting> pageSettings();

// The saved settings in the order they are captured into a project file and applied from it.
const QList<const PageSetting*>& registrationOrder();

// The setting of that control name, or nullptr.
const PageSetting* findSetting(const QString& name);

// The default text of a Text setting (some defaults are built from the example domain).
QString defaultText(const PageSetting& setting);

// Whether the setting goes into the page that generation writes. All do but those of step 4,
// the installation notes and where the site is published: a change of any other leaves a
// generated site behind the project.
bool makesThePage(const PageSetting& setting);

// Whether a project file that lacks the setting opens with its default, even when a project
// opened or saved earlier in the run had it. The settings added after the first project format
// (the privacy address, the owner's copy, where the site is published, the second headline,
// the page's description) belong to one project each: a file from before them must not take
// the last project's server, split test or description. A missing setting of the first format
// keeps what the store last held.
bool opensAsDefaultWhenMissing(const PageSetting& setting);

} // namespace project
