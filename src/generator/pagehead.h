#pragma once

#include <QString>

namespace generator {

struct PageValues;

// What search engines and link previews show of the page: the owner's own description when
// there is one, else one taken from the page's wording (the body, else the opt-in message,
// else the headline, else the product's name), as plain text of at most 160 characters, cut
// at a word.
QString pageDescription(const PageValues& values);
// The description taken from the page's wording alone, as the window offers it.
QString descriptionFromWording(const PageValues& values);

} // namespace generator
