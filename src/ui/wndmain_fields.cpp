// How the fields of the wizard react to the user: the domain and address carried into the
// fields that still hold placeholders, the two modes of page 2, the thanks URL switch, the
// bullet list's in-place editing and the dialogs of the second headline and the page's
// description. Every change of a saved setting marks the project changed.

#include "ui/wndmain.h"

#include "generator/generation.h"
#include "generator/pagehead.h"
#include "platform/desktop.h"
#include "project/pagesettings.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {

// Calls back when the watched field loses the keyboard focus to another control. A menu or
// another window taking the focus for a moment is not the user leaving the field.
class FocusLossWatcher : public QObject {
public:
    FocusLossWatcher(QObject* field, std::function<void()> lost)
        : QObject(field), m_lost(std::move(lost))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                m_lost();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_lost;
};

// The URL with its first example domain replaced by the domain. A domain that contains the
// example domain itself ("myexample.com") is already in place when the URL shows it there;
// replacing again would grow the URL at every focus change.
QString withDomain(const QString& url, const QString& domain)
{
    const QLatin1StringView example = project::kExampleDomain;
    const qsizetype at = url.indexOf(example, 0, Qt::CaseInsensitive);
    if (at < 0)
        return url;
    if (!domain.isEmpty()) {
        for (qsizetype from = url.indexOf(domain, 0, Qt::CaseInsensitive); from >= 0 && from <= at;
             from = url.indexOf(domain, from + 1, Qt::CaseInsensitive))
            if (from + domain.size() >= at + example.size())
                return url;
    }
    return QString(url).replace(at, example.size(), domain);
}

// Sets the text only when it differs, so that nothing is marked changed for nothing.
void setTextIfDifferent(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

// The bullets' in-place editor is a one-line field like the others.
class BulletDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            holdOneLine(line);
        // The row being typed is what a screen reader announces, a new one before its text.
        editor->setAccessibleName(QStringLiteral("Bullet %1").arg(index.row() + 1));
        return editor;
    }
};

QListWidgetItem* selectedBullet(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

// The row "-" deletes: the selected one, else the current one (the row just added, or the one
// the arrow keys are on).
QListWidgetItem* bulletToDelete(const QListWidget* list)
{
    QListWidgetItem* selected = selectedBullet(list);
    return selected ? selected : list->currentItem();
}

// What a dialog that edits one multi-line setting shows.
struct TextRequest {
    const char* dialogName = nullptr;
    QString title;
    QString explanation;
    QString label; // names the field, with its mnemonic
    const char* fieldName = nullptr;
    QString text;                  // the field's text as the dialog opens
    QString placeholder;           // shown while the field is empty
    const QWidget* like = nullptr; // the field of the window whose type it takes
};

// Asks for the text in a dialog of its own: the explanation, the labelled field, OK and
// Cancel, all reached from the keyboard. The text on OK, nothing on Cancel.
std::optional<QString> askForText(QWidget* parent, const TextRequest& request)
{
    QDialog dialog(parent);
    dialog.setObjectName(QLatin1StringView(request.dialogName));
    dialog.setWindowTitle(request.title);
    auto* intro = new QLabel(request.explanation);
    intro->setWordWrap(true);
    auto* label = new QLabel(request.label);
    auto* field = new QPlainTextEdit(request.text);
    field->setObjectName(QLatin1StringView(request.fieldName));
    field->setPlaceholderText(request.placeholder);
    field->setTabChangesFocus(true);
    field->setFont(request.like->font());
    field->setPalette(request.like->palette());
    field->setMinimumSize(360, 90);
    label->setBuddy(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(intro);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->toPlainText();
}

} // namespace

void wndMain::connectFieldHandlers()
{
    new FocusLossWatcher(txtDomain, [this] { txtDomain_LostFocus(); });
    new FocusLossWatcher(txtARAddress, [this] { txtARAddress_LostFocus(); });

    // Selecting a mode runs its handler whether the user or a load or reset selected it.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            RadioButton1_Action();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            RadioButton2_Action();
    });
    connect(chkThanks, &QCheckBox::toggled, this, &wndMain::chkThanks_Action);
    // The choice list's format is saved with the project like every other setting.
    connect(popChoiceFormat, &QComboBox::currentIndexChanged, this, &wndMain::SettingChanged);

    // Bullets are edited in place only through "+" and a double-click.
    lstBullets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstBullets->setItemDelegate(new BulletDelegate(lstBullets));
    connect(cmdAdd, &QPushButton::clicked, this, &wndMain::cmdAdd_Action);
    connect(cmdDelete, &QPushButton::clicked, this, &wndMain::cmdDelete_Action);
    connect(lstBullets, &QListWidget::itemDoubleClicked, this, &wndMain::lstBullets_DoubleClick);
    // A bullet's text changed by its in-place editor.
    connect(lstBullets, &QListWidget::itemChanged, this, &wndMain::SettingChanged);

    // The label under "Headline B..." tells whether the page tests two headlines, whoever set
    // the second one: the dialog, an opened project, New or "Use this headline".
    connect(txtHeadlineB, &QPlainTextEdit::textChanged, this, [this] {
        const bool on = !txtHeadlineB->toPlainText().trimmed().isEmpty();
        lblHeadlineB->setText(on ? QStringLiteral("Split test on") : QString());
        cmdHeadlineB->setAccessibleDescription(on ? QStringLiteral("Split test on: ") +
                                                        txtHeadlineB->toPlainText().trimmed()
                                                  : cmdHeadlineB->toolTip());
    });
}

void wndMain::cmdHeadlineB_Action()
{
    TextRequest request;
    request.dialogName = "dlgHeadlineB";
    request.title = QStringLiteral("Headline B");
    request.explanation = QStringLiteral(
        "Test a second headline against your headline. Each visitor sees one of the two for a "
        "whole day, and Page Statistics tells you which one brings more sign-ups. Leave it "
        "empty to show only your headline.");
    request.label = QStringLiteral("&Headline B:");
    request.fieldName = "txtSecondHeadline";
    request.text = txtHeadlineB->toPlainText();
    request.like = txtHeadline;
    const std::optional<QString> headline = askForText(this, request);
    // Only a change marks the project changed.
    if (headline && *headline != txtHeadlineB->toPlainText())
        txtHeadlineB->setPlainText(*headline);
}

void wndMain::cmdDescription_Action()
{
    TextRequest request;
    request.dialogName = "dlgDescription";
    request.title = QStringLiteral("Description");
    request.explanation = QStringLiteral(
        "Search engines and link previews show this under your page's title, often only its "
        "first 160 characters or so. Leave it empty to use the start of your page's wording.");
    request.label = QStringLiteral("&Description:");
    request.fieldName = "txtPageDescription";
    request.text = txtDescription->toPlainText();
    // What an empty description stands for, taken from the wording as it is now.
    request.placeholder = generator::descriptionFromWording(pageValues());
    request.like = txtProductName;
    const std::optional<QString> description = askForText(this, request);
    // Only a change marks the project changed.
    if (description && *description != txtDescription->toPlainText())
        txtDescription->setPlainText(*description);
}

void wndMain::txtDomain_LostFocus()
{
    // The thanks URL first, enabled or not, then the sales letter's.
    const QString domain = txtDomain->text();
    setTextIfDifferent(txtThanksURL, withDomain(txtThanksURL->text(), domain));
    setTextIfDifferent(txtSalesLetterURL, withDomain(txtSalesLetterURL->text(), domain));
}

void wndMain::txtARAddress_LostFocus()
{
    const QString address = txtARAddress->text().trimmed();
    for (QLineEdit* field : {txtChoiceAR1, txtChoiceAR2, txtChoiceAR3, txtChoiceAR4, txtChoiceAR5})
        if (field->text().trimmed().isEmpty())
            setTextIfDifferent(field, address);
}

void wndMain::RadioButton1_Action()
{
    GroupBox3->setEnabled(false);
    GroupBox2->setEnabled(true);
    emit SettingChanged();
}

void wndMain::RadioButton2_Action()
{
    GroupBox2->setEnabled(false);
    GroupBox3->setEnabled(true);
    emit SettingChanged();
}

void wndMain::chkThanks_Action()
{
    const bool ticked = chkThanks->isChecked();
    lblThanks->setEnabled(ticked);
    txtThanksURL->setEnabled(ticked);
    emit SettingChanged();
}

void wndMain::cmdAdd_Action()
{
    auto* bullet = new QListWidgetItem;
    bullet->setFlags(bullet->flags() | Qt::ItemIsEditable);
    lstBullets->addItem(bullet);
    emit SettingChanged();
    // Current, so that "-" acts on it; not selected, as a project saved now records no
    // selected bullet, as before.
    lstBullets->setCurrentItem(bullet, QItemSelectionModel::NoUpdate);
    lstBullets->scrollToItem(bullet);
    lstBullets->editItem(bullet);
}

void wndMain::cmdDelete_Action()
{
    QListWidgetItem* bullet = bulletToDelete(lstBullets);
    // The button stays where the layout puts it, enabled; with no row it says so.
    if (!bullet) {
        platform::desktop().beep();
        return;
    }
    delete lstBullets->takeItem(lstBullets->row(bullet));
    emit SettingChanged();
}

void wndMain::lstBullets_DoubleClick()
{
    QListWidgetItem* bullet = selectedBullet(lstBullets);
    if (!bullet)
        return;
    if (!(bullet->flags() & Qt::ItemIsEditable)) {
        // Making a row editable is not a change of the project.
        const QSignalBlocker quiet(lstBullets);
        bullet->setFlags(bullet->flags() | Qt::ItemIsEditable);
    }
    lstBullets->editItem(bullet);
}

void wndMain::commitBulletEdit()
{
    // Before the pages are built there is no list to edit.
    if (!lstBullets)
        return;
    QAbstractItemDelegate* delegate = lstBullets->itemDelegate();
    for (int row = 0; row < lstBullets->count(); ++row) {
        QWidget* editor = lstBullets->indexWidget(lstBullets->model()->index(row, 0));
        if (!editor)
            continue;
        // What the view does when the user presses Enter.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}
