/*
 * Turns the window's fields into the values a site is generated from, runs the generation and
 * keeps track of the generated site the project currently claims. That claim lives in dest,
 * m_siteFolder and m_written, with m_outputFolder and m_lastOutputFolder remembering where output
 * goes. A generation that completes sets the claim, and opening a project can take it up. Any
 * change to a setting that makes the page ends it, and Publish is enabled only while a claimed
 * site has files to send. Methods that read or write page fields call buildPages first, so those
 * fields exist even before the user has visited their page.
 */
#include "ui/wndmain.h"

#include "generator/choices.h"
#include "generator/fileops.h"
#include "generator/generation.h"
#include "generator/insertion.h"
#include "generator/sitestaging.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "project/pagesettings.h"
#include "publish/transfer.h"
#include "ui/pagestatswindow.h"
#include "ui/publishdialog.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <stdexcept>

namespace {

// Element n of the result is the text of field n, in the order the caller lists them.
std::array<QString, 5> texts(const std::array<QLineEdit*, 5>& fields)
{
    std::array<QString, 5> values;
    for (std::size_t n = 0; n < fields.size(); ++n)
        values[n] = fields[n]->text();
    return values;
}

} // namespace

std::array<QString, 5> wndMain::displayTexts() const
{
    return texts({txtDisplay1, txtDisplay2, txtDisplay3, txtDisplay4, txtDisplay5});
}

// Reads each control's current value. An in-place bullet edit that has not been committed is not
// yet in its item, which is why callers run commitBulletEdit first.
generator::PageValues wndMain::pageValues() const
{
    generator::PageValues v;
    v.productName = txtProductName->text();
    v.salutation = txtSalutation->text();
    v.domain = txtDomain->text();
    v.arAddress = txtARAddress->text();
    v.salesLetterURL = txtSalesLetterURL->text();
    v.thanksURL = txtThanksURL->text();
    v.thanksChecked = chkThanks->isChecked();
    // True means page 2's second mode, letting subscribers choose an option, is selected.
    v.choicesMode = RadioButton2->isChecked();
    v.choiceFormat = popChoiceFormat->currentIndex();
    v.choiceWording = txtChoiceWording->text();
    v.display = displayTexts();
    v.choiceURL = texts({txtChoice1, txtChoice2, txtChoice3, txtChoice4, txtChoice5});
    v.choiceAR = texts({txtChoiceAR1, txtChoiceAR2, txtChoiceAR3, txtChoiceAR4, txtChoiceAR5});
    v.headline = txtHeadline->toPlainText();
    v.headlineB = txtHeadlineB->toPlainText();
    v.body = txtBody->toPlainText();
    v.optin = txtOptin->toPlainText();
    v.submit = txtSubmit->text();
    v.testimonial = txtTestimonial->toPlainText();
    v.privacyURL = txtPrivacyURL->text();
    v.copyTo = txtCopyTo->text();
    v.description = txtDescription->toPlainText();
    // Bullets in list order, including any empty row that "+" added and was never typed into.
    for (int row = 0; row < lstBullets->count(); ++row)
        v.bullets << lstBullets->item(row)->text();
    v.audio = popAudio->currentIndex();
    v.templateRowText = popTemplate->currentText();
    v.templateRowTag = popTemplate->currentData().toString();
    return v;
}

QString wndMain::DropDownChoices() const
{
    return generator::DropDownChoices(txtChoiceWording->text(), displayTexts());
}

QString wndMain::RadioButtonChoices() const
{
    return generator::RadioButtonChoices(txtChoiceWording->text(), displayTexts());
}

QString wndMain::FormatDropDownText(const QString& text) const
{
    return generator::FormatDropDownText(text);
}

QString wndMain::FormatRadioText(const QString& text) const
{
    return generator::FormatRadioText(text);
}

void wndMain::CopyFileorFolder(const QString& source, const QString& destinationFolder) const
{
    generator::CopyFileorFolder(source, destinationFolder);
}

void wndMain::DeleteFilesFromFolder(const QString& folder) const
{
    generator::DeleteFilesFromFolder(folder);
}

QString wndMain::LoadText(const QString& path) const
{
    return generator::LoadText(path);
}

void wndMain::WriteText(const QString& path, const QString& text) const
{
    generator::WriteText(path, text);
}

void wndMain::PushButton2_Action()
{
    // Commits any open bullet editor so the text typed into it is part of the generated page.
    commitBulletEdit();
    const generator::GenerationResult result = generator::generateSite(
        pageValues(), platform::resourceFolder(),
        generator::outputFolderStart(m_lastOutputFolder, platform::applicationFolder(),
                                     platform::documentsFolder()),
        platform::desktop());
    // dest follows the result whenever the generator says so, even when the outcome is not
    // Completed.
    if (result.recordsDest)
        dest = result.dest;
    // Leaves the earlier site claim in place and only refreshes the enabled state of Publish.
    if (result.outcome != generator::GenerationResult::Outcome::Completed) {
        updatePublish();
        return;
    }
    // Only a completed generation makes a site of this project: a cancelled dialog or a
    // declined overwrite leaves the one before to Publish.
    m_lastOutputFolder = result.dest;
    m_outputFolder = QDir(result.dest).absolutePath();
    m_siteFolder = result.dest;
    m_written = result.written;
    // The notes are the generation's report, not an edit of the project.
    m_notesFromGeneration = true;
    txtNotes->setPlainText(result.notes);
    m_notesFromGeneration = false;
    showGeneratedSite();
}

void wndMain::showGeneratedSite()
{
    lblPath->setText(QStringLiteral("Saved at: ") + QDir(m_siteFolder).absolutePath());
    GroupBox1->show();
    updatePublish();
}

void wndMain::PushButton1_Action()
{
    // An empty URL, for example when dest is empty, opens nothing.
    const QString url = generator::previewUrl(dest);
    if (!url.isEmpty())
        platform::desktop().openUrl(url);
}

void wndMain::cmdInsertCode_Action()
{
    commitBulletEdit();
    generator::insertCode(dest, platform::desktop());
}

// Empty while no site is claimed. Otherwise the file list is taken from the folder and m_written,
// which is empty after Open.
QStringList wndMain::siteFilesToPublish() const
{
    if (m_siteFolder.isEmpty())
        return {};
    // A site taken up by Open has no list of what its generation wrote: the files a generated
    // site has, as the command line publishes them.
    return publish::siteFiles(m_siteFolder, m_written);
}

// Unlike endSiteClaim, this also drops the output folder, so outputFolder() then returns nothing.
void wndMain::forgetGeneratedSite()
{
    m_outputFolder.clear();
    endSiteClaim();
}

// Keeps m_outputFolder, so after the claim ends outputFolder() reports that folder with current
// set to false. The label and group box may not exist yet, which is why they are checked before
// use.
void wndMain::endSiteClaim()
{
    dest.clear();
    m_siteFolder.clear();
    m_written.clear();
    if (lblPath)
        lblPath->clear();
    if (GroupBox1)
        GroupBox1->hide();
    updatePublish();
}

void wndMain::updatePublish()
{
    if (!cmdPublish)
        return;
    cmdPublish->setEnabled(!siteFilesToPublish().isEmpty());
}

void wndMain::pageSetting_Change()
{
    // Typing costs nothing once the claim has ended.
    if (m_siteFolder.isEmpty() && dest.isEmpty())
        return;
    endSiteClaim();
}

// Every setting for which makesThePage is true is wired to pageSetting_Change through its
// control's change signal. The control is tested in order as a line field, a text field, a button,
// a drop-down and a list, and any other kind throws logic_error.
void wndMain::connectPageChange()
{
    const auto changed = [this] { pageSetting_Change(); };
    for (const project::PageSetting& setting : project::pageSettings()) {
        if (!project::makesThePage(setting))
            continue;
        QWidget* widget = control(QLatin1StringView(setting.name));
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            connect(line, &QLineEdit::textChanged, this, changed);
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
            connect(text, &QPlainTextEdit::textChanged, this, changed);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            connect(button, &QAbstractButton::toggled, this, changed);
        } else if (auto* popup = qobject_cast<QComboBox*>(widget)) {
            connect(popup, &QComboBox::currentIndexChanged, this, changed);
            // A file picked for the "Browse..." row changes the template in the row itself.
            connect(popup->model(), &QAbstractItemModel::dataChanged, this, changed);
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            // The rows and their texts; which row is selected is not part of the page.
            const QAbstractItemModel* rows = list->model();
            connect(rows, &QAbstractItemModel::rowsInserted, this, changed);
            connect(rows, &QAbstractItemModel::rowsRemoved, this, changed);
            connect(rows, &QAbstractItemModel::rowsMoved, this, changed);
            connect(rows, &QAbstractItemModel::dataChanged, this, changed);
            connect(rows, &QAbstractItemModel::modelReset, this, changed);
        } else {
            throw std::logic_error("a setting that makes the page has a control of no known kind");
        }
    }
}

std::optional<project::OutputFolder> wndMain::outputFolder() const
{
    // The flag is true only while a site folder is claimed. For example, a folder claimed and then
    // typed over is saved as {path, false}.
    if (m_outputFolder.isEmpty())
        return std::nullopt;
    return project::OutputFolder{m_outputFolder, !m_siteFolder.isEmpty()};
}

void wndMain::takeUpOutputFolder(const std::optional<project::OutputFolder>& folder)
{
    // The claim ends before the new folder is set, so a failed check below leaves no claim at all.
    buildPages();
    endSiteClaim();
    m_outputFolder = folder ? folder->path : QString();
    if (!folder)
        return;
    // Only a folder that exists becomes the starting point for the next generation.
    if (QFileInfo(folder->path).isDir())
        m_lastOutputFolder = folder->path;
    // A site an interrupted generation left half in place is settled before it is claimed.
    generator::settleBeforeUse(folder->path);
    // Claims the site only when it was current at save time and still holds a generated site.
    // m_written stays empty, so its files are listed from the folder.
    if (!folder->current || !publish::holdsGeneratedSite(folder->path))
        return;
    dest = folder->path;
    m_siteFolder = folder->path;
    showGeneratedSite();
}

namespace {

// Opens the dialog that connects to the host for a task, with the project's publish settings,
// and keeps what the owner chooses there.
PublishDialog* openConnectionDialog(wndMain& window, PublishDialog::Task task)
{
    // The dialog deletes itself on close. The pointer is returned so the caller can connect more
    // signals before the user acts.
    auto* dialog = new PublishDialog(window, task, window.connectionSettings());
    QObject::connect(dialog, &PublishDialog::ConnectionSettingsChosen, &window,
                     &wndMain::setConnectionSettings);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace

void wndMain::cmdPublish_Action()
{
    if (siteFilesToPublish().isEmpty()) {
        platform::desktop().showMessage(QStringLiteral("There is no generated site to publish: "
                                                       "please use Generate Code first."),
                                        platform::Icon::Caution);
        return;
    }
    // A site half put in place by an interrupted generation is completed before it is sent.
    if (!generator::settleBeforeUse(m_siteFolder)) {
        platform::desktop().showMessage(
            QStringLiteral("Generate Code is writing into %1 now: please publish once it has "
                           "finished.")
                .arg(QDir::toNativeSeparators(m_siteFolder)),
            platform::Icon::Caution);
        return;
    }
    openConnectionDialog(*this, PublishDialog::Task::Publish);
}

void wndMain::DownloadSignups_Action()
{
    openConnectionDialog(*this, PublishDialog::Task::DownloadSignups);
}

void wndMain::cmdStatistics_Action()
{
    PublishDialog* dialog = openConnectionDialog(*this, PublishDialog::Task::PageStatistics);
    // Each fetched count opens a new window, dated with today's UTC date.
    connect(dialog, &PublishDialog::PageStatsFetched, this,
            [this](const stats::PageStats& counted) {
                auto* window =
                    new PageStatsWindow(*this, counted, QDateTime::currentDateTimeUtc().date());
                window->setAttribute(Qt::WA_DeleteOnClose);
                window->open();
            });
}

publish::ConnectionSettings wndMain::connectionSettings()
{
    // Builds the pages so the publish fields exist even if the user never opened page 4.
    buildPages();
    return {txtPublishProtocol->text(), txtPublishHost->text(),   txtPublishPort->text(),
            txtPublishUser->text(),     txtPublishFolder->text(), txtPublishPage->text()};
}

void wndMain::setConnectionSettings(const publish::ConnectionSettings& settings)
{
    buildPages();
    txtPublishProtocol->setText(settings.protocol);
    txtPublishHost->setText(settings.host);
    txtPublishPort->setText(settings.port);
    txtPublishUser->setText(settings.user);
    txtPublishFolder->setText(settings.folder);
    txtPublishPage->setText(settings.page);
}

QString wndMain::headline(QChar variant)
{
    buildPages();
    // 'B' selects the second headline, and any other character selects the first.
    return (variant == u'B' ? txtHeadlineB : txtHeadline)->toPlainText();
}

void wndMain::useHeadline(QChar variant)
{
    buildPages();
    // Does nothing while the second headline is empty, counting spaces as text.
    if (txtHeadlineB->toPlainText().isEmpty())
        return;
    // Only variant 'B' with non-blank text replaces the first headline. In every case that gets
    // this far, the second headline is cleared. For example, variant 'A' with B = "Try it" keeps
    // the first headline and empties B.
    if (variant == u'B' && !txtHeadlineB->toPlainText().trimmed().isEmpty())
        txtHeadline->setPlainText(txtHeadlineB->toPlainText());
    txtHeadlineB->clear();
}
