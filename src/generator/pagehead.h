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

// The address of the folder the page is published in, taken from the domain: "example.com"
// gives "https://example.com/", "http://example.com/join" gives "http://example.com/join/".
// Empty when the domain names no host.
QString siteAddress(const QString& domain);

// Puts into the page's head, before its end, what search engines and link previews read (the
// description, the canonical address, the Open Graph and card tags) and the page's icon. A tag
// of the same kind that the template has of its own is left to it; a page without a head is
// left as it is. imageFolder is the template's image folder, which the site has as "img"
// (empty for none): its "share.png" (or .jpg) is the preview's image, its "favicon.svg" (or
// .png, .ico) the icon; without one the page gets a small icon of its own.
void addHeadTags(QString& page, const PageValues& values, const QString& imageFolder);

} // namespace generator
