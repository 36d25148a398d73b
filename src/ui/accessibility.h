#pragma once

namespace ui {

// Gives the program's controls what screen readers need beyond Qt's own interfaces: a drop-down
// menu is announced by its name (what it is) with its choice as its value, and its list is
// part of the tree only while it is open; a link control is announced as a link. Installed
// once, when the application object exists.
void installAccessibleInterfaces();

} // namespace ui
