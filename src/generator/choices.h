#pragma once

#include <QString>

#include <array>

namespace generator {

// The subscriber's choice list, as table rows for the opt-in form. The wording and the five
// display texts are taken as typed and trimmed here; a choice whose display text is empty
// leaves its token ("<taCHOICE03>") in place. Nothing is HTML-escaped: markup is wanted.
QString DropDownChoices(const QString& wording, const std::array<QString, 5>& display);
QString RadioButtonChoices(const QString& wording, const std::array<QString, 5>& display);

// The same choices for a browser that runs no scripts: a table section whose <noscript> holds
// a copy in which the question names the list (or the group of radio buttons) and each radio
// button is one label with its text (the scripts' own <noscript> in the head hides the section
// named "tdo-choices" holding the list above). Choices with an empty display text are left out. The copy's controls
// come after the hidden ones: of the two values a drop-down posts, the script keeps the last.
QString ChoicesWithoutScripts(bool radioButtons, const QString& wording,
                              const std::array<QString, 5>& display);

// The choice markup as it goes into a page: the rows and tokens of choices left empty are
// taken out, so that no placeholder reaches the page.
QString withoutUnfilledChoices(const QString& markup);

// A trimmed display text as a drop-down option shows it: up to and including its first full
// stop.
QString FormatDropDownText(const QString& text);
// A trimmed display text as a radio button's label: the first sentence in bold, the rest
// after a line break.
QString FormatRadioText(const QString& text);

} // namespace generator
