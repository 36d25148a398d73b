#pragma once

#include <QString>

namespace generator {

struct PageValues;

// Whether the text is exactly one e-mail address that the sign-up script accepts: the rules of
// its own check (at most 254 bytes, no control or direction characters, the usual form of an
// address with a dotted domain), so that an address the program lets through is one the live
// page can mail to.
bool isSignupAddress(const QString& address);

// The first address of the project the sign-up script could not use, as a message that names
// the field and the value; empty when every address is fine. The autoresponder address must be
// given; a choice's address and the copy address may be left empty.
QString addressRefusal(const PageValues& values);

} // namespace generator
