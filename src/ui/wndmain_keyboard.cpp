// The window for keyboard and assistive use: the order Tab visits the controls in, the names
// and descriptions that screen readers announce, the labels that name their fields, and what
// Return, Enter and Ctrl+Tab do.

#include "ui/wndmain.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// One control that takes the focus, in the order Tab visits them: each page top to bottom
// and left to right, then the controls below the pages. A control is named by the label
// beside it (which becomes its buddy) or, where no label names it, by its own name here.
// A new control goes in where it sits on its page.
struct FocusRow {
    const char* control;
    const char* label = nullptr; // the label naming the control
    const char* name = nullptr;  // the accessible name, where no label gives one
};

const FocusRow kFocusOrder[] = {
    // Page 1
    {"txtProductName", "StaticText37"},
    {"cmdDescription", nullptr, "Description"},
    {"txtSalutation", "StaticText3"},
    {"txtDomain", "StaticText4"},
    {"txtARAddress", "StaticText5"},
    {"txtCopyTo", "lblCopyTo"},
    // Page 2
    {"RadioButton1", nullptr, "Send subscribers to a Sales Letter or Thank You page"},
    {"txtSalesLetterURL", "StaticText9"},
    {"chkThanks", nullptr, "Use a different thanks page"},
    {"txtThanksURL", "lblThanks"},
    {"RadioButton2", nullptr, "Let subscribers choose an option"},
    {"txtChoiceWording", "StaticText46"},
    {"popChoiceFormat", "StaticText21", "Display choices as"},
    {"txtDisplay1", nullptr, "Display Text 1"},
    {"txtChoice1", nullptr, "Page URL 1"},
    {"txtChoiceAR1", nullptr, "AR Email Address 1"},
    {"txtDisplay2", nullptr, "Display Text 2"},
    {"txtChoice2", nullptr, "Page URL 2"},
    {"txtChoiceAR2", nullptr, "AR Email Address 2"},
    {"txtDisplay3", nullptr, "Display Text 3"},
    {"txtChoice3", nullptr, "Page URL 3"},
    {"txtChoiceAR3", nullptr, "AR Email Address 3"},
    {"txtDisplay4", nullptr, "Display Text 4"},
    {"txtChoice4", nullptr, "Page URL 4"},
    {"txtChoiceAR4", nullptr, "AR Email Address 4"},
    {"txtDisplay5", nullptr, "Display Text 5"},
    {"txtChoice5", nullptr, "Page URL 5"},
    {"txtChoiceAR5", nullptr, "AR Email Address 5"},
    // Page 3
    {"txtHeadline", "StaticText14"},
    {"cmdHeadlineB", nullptr, "Headline B"},
    {"popTemplate", "StaticText40"},
    {"txtBody", "StaticText15"},
    {"popAudio", "StaticText17"},
    {"txtPrivacyURL", "lblPrivacyURL"},
    {"lstBullets", "StaticText48"},
    {"cmdAdd", nullptr, "Add Bullet"},
    {"cmdDelete", nullptr, "Delete Bullet"},
    {"txtOptin", "StaticText12"},
    {"txtSubmit", "StaticText13"},
    {"txtTestimonial", "StaticText16"},
    // Page 4
    {"cmdStatistics"},
    {"PushButton2"},
    {"cmdPublish"},
    {"PushButton1"},
    {"txtNotes", nullptr, "Installation Notes"},
    {"cmdInsertCode"},
    // Below the pages
    {"cmdPrev", nullptr, "Previous Step"},
    {"cmdNext", nullptr, "Next Step"},
    {"URLButton1"},
};

// "Product Name:" names its field "Product Name".
QString nameFromLabel(const QLabel* label)
{
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

bool isEnterKey(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

void wndMain::setUpKeyboard()
{
    QWidget* previous = nullptr;
    for (const FocusRow& row : kFocusOrder) {
        // Until the pages are built, only the controls below them are there.
        QWidget* widget = findChild<QWidget*>(QLatin1StringView(row.control));
        Q_ASSERT_X(widget || !m_pagesBuilt, "wndMain::setUpKeyboard", row.control);
        if (!widget)
            continue;
        auto* label = row.label ? findChild<QLabel*>(QLatin1StringView(row.label)) : nullptr;
        if (label)
            label->setBuddy(widget);
        if (row.name)
            widget->setAccessibleName(QString::fromUtf8(row.name));
        else if (label)
            widget->setAccessibleName(nameFromLabel(label));
        // A meaning told only in a tooltip is told to screen readers too.
        if (!widget->toolTip().isEmpty())
            widget->setAccessibleDescription(widget->toolTip());
        else if (label && !label->toolTip().isEmpty())
            widget->setAccessibleDescription(label->toolTip());
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }

    // Tab leaves the multi-line fields as it leaves every other control: a tab character in
    // the wording would only reach the page. Ctrl+Tab leaves them too.
    for (QPlainTextEdit* text : findChildren<QPlainTextEdit*>()) {
        text->setTabChangesFocus(true);
        text->installEventFilter(this);
    }
    if (popTemplate)
        popTemplate->installEventFilter(this);
}

bool wndMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == popTemplate &&
        templateMenuKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::KeyPress && qobject_cast<QPlainTextEdit*>(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        if ((modifiers & Qt::ControlModifier) &&
            (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            const bool backwards = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
            focusNextPrevChild(!backwards);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void wndMain::keyPressEvent(QKeyEvent* event)
{
    if (isEnterKey(event)) {
        QWidget* focused = QApplication::focusWidget();
        // A focused button acts itself. Any other control that leaves Return alone (a
        // one-line field, a menu, a check box) takes the page's natural step: "Generate
        // Code" on the last page, "Next >>" before it.
        if (auto* button = qobject_cast<QPushButton*>(focused); button && isAncestorOf(button)) {
            if (button->isEnabled())
                button->click();
            return;
        }
        QPushButton* step = pnlMain->currentIndex() == pnlMain->count() - 1 ? PushButton2 : cmdNext;
        if (step->isVisible() && step->isEnabled())
            step->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
