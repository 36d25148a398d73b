/*
 * Throws std::logic_error unless the button already sits in the dialog's window, then marks it
 * default.
 */
#include "ui/defaultbutton.h"

#include <QDialog>
#include <QPushButton>

#include <stdexcept>

namespace ui {

void setDialogDefault(QDialog& dialog, QPushButton& button)
{
    if (button.window() != &dialog)
        throw std::logic_error("the default button is not inside its dialog yet");
    button.setDefault(true);
}

} // namespace ui
