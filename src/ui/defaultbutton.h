#pragma once

class QDialog;
class QPushButton;

namespace ui {

// Makes the button the dialog's default: Return in any of its fields presses it, however often
// Tab has been through the dialog's buttons. Call it once the button is inside the dialog (its
// button box added to the dialog's layout): a default set before is not the dialog's own, and
// the first button Tab reaches (Cancel) takes its place, so that Return in a field would close
// the dialog and lose what was typed.
void setDialogDefault(QDialog& dialog, QPushButton& button);

} // namespace ui
