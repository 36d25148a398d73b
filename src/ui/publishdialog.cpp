/*
 * Lets the user enter a host connection, then publishes the generated site, downloads the sign-ups
 * or fetches the page's statistics on a worker thread. start checks the fields, keeps the settings
 * and the password, and hands a PublishWorker to startWorker, which moves it to a new QThread and
 * queues its run. The worker reports back only by posting queued calls to the dialog. Of these,
 * uploadFinished, signupsFetched, pageStatsFetched and signupsSaved first call workerEnded, which
 * joins the thread and frees the worker. A cancel sets the worker's atomic flag, which its
 * progress, question and CSV callbacks read. Once the sign-ups are fetched, a second worker writes
 * them as a CSV file.
 */
#include "ui/publishdialog.h"

#include "platform/desktop.h"
#include "platform/textfile.h"
#include "project/pagesettings.h"
#include "publish/journal.h"
#include "publish/pagestats.h"
#include "publish/secrets.h"
#include "publish/sitecheck.h"
#include "publish/transfer.h"
#include "ui/defaultbutton.h"
#include "ui/wndmain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

// Runs one transfer on its own thread. Its questions go to the dialog's thread and wait there
// for the answer, or for a cancel.
class PublishWorker final : public QObject, public publish::Questions {
public:
    PublishWorker(PublishDialog* dialog, const publish::Connection& connection,
                  PublishDialog::Task task, const QString& folder, const QStringList& files)
        : m_dialog(dialog), m_connection(connection), m_task(task), m_folder(folder), m_files(files)
    {
    }

    // This flag is set on the dialog's thread and read on the worker's, hence atomic. Once it is
    // set, progress answers false and a question still waiting in ask answers no.
    std::atomic<bool> cancelled{false};
    QUrl scriptUrl; // the live sign-up script, asked after publishing; empty: not asked

    // Set: the worker saves these fetched sign-ups as a CSV file instead of connecting.
    QString csvPath;
    publish::SignupsResult fetched;

    // Runs on the worker thread and touches no widget; every outcome goes back to the dialog
    // through post.
    void run()
    {
        // A CSV worker never opens a session.
        if (!csvPath.isEmpty()) {
            saveSignups();
            return;
        }
        // The session asks its questions of this worker, which forwards them to the dialog's
        // thread.
        publish::Session session(m_connection, *this);
        if (m_task == PublishDialog::Task::Publish) {
            publish::UploadResult result = session.upload(m_folder, m_files);
            // The files are there; whether the site can keep what people give it is told too.
            if (result.outcome == publish::UploadResult::Outcome::Published)
                result.message +=
                    QStringLiteral("\n\n") + publish::checkPublishedSite(scriptUrl).message;
            // The result is captured by value, because this local is gone before the queued call
            // runs on the dialog's thread.
            post([result](PublishDialog* d) { d->uploadFinished(result); });
        } else if (m_task == PublishDialog::Task::DownloadSignups) {
            const publish::SignupsResult result = publish::fetchSignups(session);
            post([result](PublishDialog* d) { d->signupsFetched(result); });
        } else {
            const publish::PageStatsResult result = publish::fetchPageStats(session);
            // A file of megabytes takes a moment to read: not on the window's thread.
            const stats::PageStats counted = stats::readPageStats(result.file);
            post([result, counted](PublishDialog* d) { d->pageStatsFetched(result, counted); });
        }
    }

    // Every question here passes false as ask's last argument, so No is the default answer in the
    // message box.
    bool trustNewHostKey(const QString& server, const QString& keyType,
                         const QString& fingerprint) override
    {
        return ask(QStringLiteral("Tandeo has not connected to %1 before. The server identifies "
                                  "itself with this %2 key fingerprint:\n\n%3\n\nIf your host "
                                  "shows the same fingerprint, answer Yes, and Tandeo will "
                                  "remember this server. Connect to %1?")
                       .arg(server, keyType, fingerprint),
                   platform::Icon::Question, false);
    }

    bool trustCertificate(const QString& server, const QString& reason,
                          const QString& fingerprint) override
    {
        return ask(QStringLiteral("The certificate of %1 could not be verified (%2). It was not "
                                  "issued by an authority this computer trusts, so it proves "
                                  "nothing by itself: someone between you and your host could "
                                  "show one just like it.\n\nIts SHA-256 fingerprint is:\n%3\n\n"
                                  "Trust it only if your host confirms this fingerprint. Tandeo "
                                  "will then accept exactly this certificate for %1, and refuse "
                                  "to connect if it ever changes. Trust this certificate?")
                       .arg(server, reason, fingerprint),
                   platform::Icon::Caution, false);
    }

    bool allowPlainFtp(const QString& server) override
    {
        return ask(QStringLiteral("Plain FTP sends your password and your files over the "
                                  "network unencrypted, where others can read them. Use SFTP or "
                                  "FTPS if your host offers either.\n\nSend your password to %1 "
                                  "unencrypted from now on?")
                       .arg(server),
                   platform::Icon::Caution, false);
    }

    bool removeFormerFiles(const QString& server, const QStringList& files) override
    {
        // At most 15 names are listed. For example, 20 files show the first 15 followed by "(and 5
        // more)".
        const int shown = 15;
        QString list = QStringList(files.mid(0, shown)).join(QLatin1Char('\n'));
        if (files.size() > shown)
            list += QStringLiteral("\n(and %1 more)").arg(files.size() - shown);
        return ask(QStringLiteral("An earlier publish put these files on %1, and your site no "
                                  "longer has them:\n\n%2\n\nRemove them from the server? "
                                  "Files Tandeo did not publish are never touched.")
                       .arg(server, list),
                   platform::Icon::Question, false);
    }

    // Called on the worker thread; it returns false once a cancel has been asked for.
    bool progress(const publish::Progress& progress) override
    {
        // Often enough to look alive, seldom enough not to flood the window.
        if (progress.file != m_shownFile || !m_shown.isValid() || m_shown.elapsed() >= 100) {
            m_shownFile = progress.file;
            m_shown.start();
            post([progress](PublishDialog* d) { d->showProgress(progress); });
        }
        return !cancelled;
    }

private:
    // Writes the CSV away from the window, which shows the rows written and can cancel.
    void saveSignups()
    {
        const qint64 total = fetched.summary.count;
        QString problem;
        bool saved = false;
        try {
            // The writer calls this on the worker thread for each count of rows written; returning
            // false after a cancel asks it to stop.
            saved = publish::writeSignupsCsv(csvPath, fetched, [this, total](qint64 rows) {
                post([rows, total](PublishDialog* d) { d->showSaving(rows, total); });
                return !cancelled;
            });
        } catch (const platform::TextFileError& error) {
            problem = QStringLiteral("The sign-ups could not be saved in %1: %2.")
                          .arg(QDir::toNativeSeparators(error.path), error.reason);
        }
        // The path and summary are copied into the lambda, so the queued call reads nothing
        // through this worker.
        post([saved, problem, path = csvPath, summary = fetched.summary](PublishDialog* d) {
            d->signupsSaved(saved, problem, path, summary);
        });
    }

    // Queues function to run on the dialog's thread with the dialog as its argument. Because the
    // dialog is the context object, Qt drops the call if the dialog is destroyed before it runs.
    template <class F> void post(F function)
    {
        // The pointer is copied so that the lambda captures no pointer to the worker.
        PublishDialog* dialog = m_dialog;
        QMetaObject::invokeMethod(
            dialog, [dialog, function] { function(dialog); }, Qt::QueuedConnection);
    }

    // Blocks the worker thread while the dialog's thread shows the question. It polls every 100
    // ms, so a cancel ends the wait with the answer no.
    bool ask(const QString& text, platform::Icon icon, bool yesIsDefault)
    {
        struct Pending {
            QSemaphore answered;
            bool yes = false;
        };
        // The state is shared so that the semaphore and the answer outlive this call when a cancel
        // returns early while the box is still open or not yet shown.
        auto pending = std::make_shared<Pending>();
        QMetaObject::invokeMethod(
            m_dialog,
            [pending, text, icon, yesIsDefault] {
                pending->yes = platform::desktop().askYesNo(text, icon, yesIsDefault);
                pending->answered.release();
            },
            Qt::QueuedConnection);
        while (!pending->answered.tryAcquire(1, 100))
            if (cancelled)
                return false;
        return pending->yes;
    }

    PublishDialog* m_dialog;
    publish::Connection m_connection;
    PublishDialog::Task m_task;
    QString m_folder;
    QStringList m_files;
    QElapsedTimer m_shown;
    // Holds the file number of the last posted progress; -1 before the first one.
    int m_shownFile = -1;
};

namespace {

QString sizeText(qint64 bytes)
{
    // The traditional format uses 1024-based units labelled KB, MB and so on, with one decimal.
    // For example, 1536 bytes give "1.5 KB".
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

// Builds the form for the chosen task and fills it from the project's settings. The protocol
// signals are connected only after filling, so setCurrentIndex does not call protocolChanged
// early; protocolChanged and loadPassword are then run once by hand.
PublishDialog::PublishDialog(wndMain& main, Task task, const publish::ConnectionSettings& settings)
    : QDialog(&main), m_main(main), m_task(task)
{
    setObjectName(QStringLiteral("PublishDialog"));
    QString title, introduction, startCaption;
    switch (task) {
    case Task::Publish:
        title = QStringLiteral("Publish Site");
        introduction = QStringLiteral("Tandeo puts the files of your generated site on your web "
                                      "host. Your host's control panel or welcome mail names the "
                                      "server, the user name and the folder of your web pages.");
        startCaption = QStringLiteral("Publish");
        break;
    case Task::DownloadSignups:
        title = QStringLiteral("Download Sign-ups");
        introduction = QStringLiteral("Tandeo fetches the list of sign-ups your page recorded on "
                                      "your web host and saves it as a spreadsheet (CSV) file.");
        startCaption = QStringLiteral("Download");
        break;
    case Task::PageStatistics:
        title = QStringLiteral("Page Statistics");
        introduction = QStringLiteral("Tandeo fetches the visits and sign-ups your page counted "
                                      "on your web host, day by day, and shows them with the "
                                      "verdict of the headline split test.");
        startCaption = QStringLiteral("Fetch Statistics");
        break;
    }
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(introduction);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Returns the widget with its own type, so it can be assigned straight to the member.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1StringView(name));
        return widget;
    };
    popProtocol = named(new QComboBox, "popProtocol");
    popProtocol->addItem(QStringLiteral("SFTP (over SSH)"), QStringLiteral("sftp"));
    popProtocol->addItem(QStringLiteral("FTPS (FTP over TLS)"), QStringLiteral("ftps"));
    popProtocol->addItem(QStringLiteral("FTP (unencrypted)"), QStringLiteral("ftp"));
    form->addRow(QStringLiteral("&Protocol:"), popProtocol);
    txtHost = named(new QLineEdit, "txtHost");
    txtHost->setPlaceholderText(QStringLiteral("ftp.example.com"));
    form->addRow(QStringLiteral("&Server:"), txtHost);
    txtPort = named(new QLineEdit, "txtPort");
    form->addRow(QStringLiteral("P&ort:"), txtPort);
    txtUser = named(new QLineEdit, "txtUser");
    form->addRow(QStringLiteral("&User name:"), txtUser);
    txtPassword = named(new QLineEdit, "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Pass&word:"), txtPassword);
    chkUseKeys = named(new QCheckBox(QStringLiteral("Use my SSH &keys instead of a password")),
                       "chkUseKeys");
    form->addRow(QString(), chkUseKeys);
    chkRemember = named(new QCheckBox(QStringLiteral("&Remember the password")), "chkRemember");
    chkRemember->setToolTip(QStringLiteral("Kept in your desktop's password store, never in a "
                                           "file."));
    form->addRow(QString(), chkRemember);
    txtFolder = named(new QLineEdit, "txtFolder");
    txtFolder->setPlaceholderText(QStringLiteral("public_html"));
    txtFolder->setToolTip(QStringLiteral("The folder on the server that holds the page, such as "
                                         "public_html or /var/www/html. Folders are created as "
                                         "needed."));
    form->addRow(QStringLiteral("Remote &folder:"), txtFolder);
    txtPage = named(new QLineEdit, "txtPage");
    txtPage->setToolTip(QStringLiteral("Where that folder appears on the web under your domain, "
                                       "such as / or /join/."));
    form->addRow(QStringLiteral("Page &address:"), txtPage);
    // The page's address matters only to a publish, which asks the live site.
    if (task != Task::Publish)
        txtPage->setEnabled(false);

    lblProgress = named(new QLabel, "lblProgress");
    lblProgress->setWordWrap(true);
    layout->addWidget(lblProgress);
    barProgress = named(new QProgressBar, "barProgress");
    // A range of 0 to 1000 gives the bar tenths of a percent.
    barProgress->setRange(0, 1000);
    barProgress->setValue(0);
    barProgress->hide();
    layout->addWidget(barProgress);

    auto* buttons = new QDialogButtonBox;
    cmdStart = named(buttons->addButton(startCaption, QDialogButtonBox::AcceptRole), "cmdStart");
    cmdCancel = named(buttons->addButton(QDialogButtonBox::Cancel), "cmdCancel");
    layout->addWidget(buttons);
    ui::setDialogDefault(*this, *cmdStart);
    connect(cmdStart, &QPushButton::clicked, this, &PublishDialog::start);
    connect(cmdCancel, &QPushButton::clicked, this, &PublishDialog::cancel);

    // The project's publish settings.
    const int row = popProtocol->findData(settings.protocol.trimmed().toLower());
    popProtocol->setCurrentIndex(row < 0 ? 0 : row);
    txtHost->setText(settings.host);
    txtPort->setText(settings.port);
    txtUser->setText(settings.user);
    txtFolder->setText(settings.folder);
    txtPage->setText(settings.page);
    connect(popProtocol, &QComboBox::currentIndexChanged, this, &PublishDialog::protocolChanged);
    connect(chkUseKeys, &QCheckBox::toggled, this, &PublishDialog::protocolChanged);
    protocolChanged();
    // Runs after host and user are filled in, since the stored password is looked up through
    // connection().
    loadPassword();
}

PublishDialog::~PublishDialog()
{
    // The worker is told to stop before the wait in stopThread. A worker waiting in ask cannot be
    // answered by this blocked thread, but it sees the flag within 100 ms and returns.
    if (m_worker)
        m_worker->cancelled = true;
    stopThread();
}

// Reads the form as it stands. An empty or non-numeric port gives 0, which start accepts only when
// the field is empty. Keys are used only with SFTP, and then the password is left empty.
publish::Connection PublishDialog::connection() const
{
    publish::Connection c;
    c.protocol = publish::protocolFromName(popProtocol->currentData().toString())
                     .value_or(publish::Protocol::Sftp);
    c.host = txtHost->text().trimmed();
    c.port = txtPort->text().trimmed().toInt();
    c.user = txtUser->text().trimmed();
    c.useKeys = c.protocol == publish::Protocol::Sftp && chkUseKeys->isChecked();
    if (!c.useKeys)
        c.password = txtPassword->text();
    c.folder = txtFolder->text().trimmed();
    return c;
}

QString PublishDialog::liveUrl() const
{
    QString path = txtPage->text().trimmed();
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return QStringLiteral("http://") + m_main.txtDomain->text().trimmed() + path;
}

void PublishDialog::protocolChanged()
{
    // setFieldsEnabled also calls this, so the key and password fields follow both the protocol
    // and whether a worker is running.
    const bool sftp = popProtocol->currentData().toString() == QLatin1String("sftp");
    chkUseKeys->setEnabled(sftp && !isRunning());
    const bool keys = sftp && chkUseKeys->isChecked();
    txtPassword->setEnabled(!keys && !isRunning());
    chkRemember->setEnabled(!keys && !isRunning());
    // The placeholder shows the chosen protocol's default port.
    txtPort->setPlaceholderText(QString::number(
        publish::defaultPort(publish::protocolFromName(popProtocol->currentData().toString())
                                 .value_or(publish::Protocol::Sftp))));
}

void PublishDialog::loadPassword()
{
    const publish::Connection c = connection();
    // Nothing is looked up until both host and user are known, because the stored secret is keyed
    // by the connection.
    if (c.host.isEmpty() || c.user.isEmpty())
        return;
    const std::optional<QString> stored =
        publish::secretStore().read(publish::secretKey(c), nullptr);
    if (stored) {
        txtPassword->setText(*stored);
        chkRemember->setChecked(true);
    }
}

// With the box unticked, any stored password for this connection is removed. Only a failed write
// is reported; a failed removal is not.
void PublishDialog::rememberPassword(const publish::Connection& c)
{
    if (c.useKeys)
        return;
    QString error;
    const bool done = chkRemember->isChecked()
                          ? publish::secretStore().write(publish::secretKey(c), c.password, &error)
                          : publish::secretStore().remove(publish::secretKey(c), &error);
    if (!done && chkRemember->isChecked())
        platform::desktop().showMessage(
            QStringLiteral("Your password could not be kept in the desktop's password store "
                           "(%1). Tandeo goes on without remembering it.")
                .arg(error),
            platform::Icon::Caution);
}

void PublishDialog::setFieldsEnabled(bool enabled)
{
    // cmdStart is among these fields, so Start stays disabled while a worker runs.
    for (QWidget* field : std::initializer_list<QWidget*>{popProtocol, txtHost, txtPort, txtUser,
                                                          txtFolder, cmdStart})
        field->setEnabled(enabled);
    // The page address only ever opens for a publish.
    txtPage->setEnabled(enabled && m_task == Task::Publish);
    protocolChanged();
}

// Checks the host, the port, the user, the password and, for a publish, the site files, in that
// order, and stops with a message at the first gap. Settings are kept and the password stored only
// after every check passes, so a refused start changes nothing.
void PublishDialog::start()
{
    if (isRunning())
        return;
    const publish::Connection c = connection();
    platform::Desktop& desktop = platform::desktop();
    const QString port = txtPort->text().trimmed();
    if (c.host.isEmpty()) {
        desktop.showMessage(QStringLiteral("Please enter the name of your host's server, such as "
                                           "ftp.example.com."),
                            platform::Icon::Caution);
        return;
    }
    // For example, "abc" gives 0 and "70000" is too large, so both are refused; an empty field
    // means the protocol's usual port.
    if (!port.isEmpty() && (c.port < 1 || c.port > 65535)) {
        desktop.showMessage(QStringLiteral("The port must be a number from 1 to 65535, or empty "
                                           "for the usual one."),
                            platform::Icon::Caution);
        return;
    }
    if (c.user.isEmpty()) {
        desktop.showMessage(
            QStringLiteral("Please enter the user name you log in to %1 with.").arg(c.host),
            platform::Icon::Caution);
        return;
    }
    if (!c.useKeys && c.password.isEmpty()) {
        desktop.showMessage(c.protocol == publish::Protocol::Sftp
                                ? QStringLiteral("Please enter your password, or tick \"Use my "
                                                 "SSH keys instead of a password\".")
                                : QStringLiteral("Please enter your password."),
                            platform::Icon::Caution);
        return;
    }
    QStringList files;
    if (m_task == Task::Publish) {
        files = m_main.siteFilesToPublish();
        if (files.isEmpty()) {
            desktop.showMessage(QStringLiteral("There is no generated site to publish: please "
                                               "use Generate Code first."),
                                platform::Icon::Caution);
            return;
        }
    }

    // Kept with the project, like every other page setting.
    emit ConnectionSettingsChosen({publish::protocolName(c.protocol), c.host, port, c.user,
                                   c.folder, txtPage->text().trimmed()});
    rememberPassword(c);

    // Downloads and statistics pass an empty file list.
    auto* worker = new PublishWorker(this, c, m_task, m_main.siteFolder(), files);
    // The sign-up script lies beside the page; a project still on the example domain names no
    // site of the owner's to ask.
    if (m_main.txtDomain->text().trimmed().compare(project::kExampleDomain, Qt::CaseInsensitive) !=
        0)
        worker->scriptUrl = QUrl(liveUrl()).resolved(QUrl(QStringLiteral("lgsignup.php")));
    startWorker(worker, QStringLiteral("Connecting to %1...").arg(c.serverName()));
}

void PublishDialog::startWorker(PublishWorker* worker, const QString& progress)
{
    // m_thread and m_worker are overwritten, so nothing may be running. The run call is queued to
    // the worker, so it starts on the new thread's event loop rather than here.
    m_thread = new QThread;
    m_worker = worker;
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->run(); }, Qt::QueuedConnection);
    setFieldsEnabled(false);
    cmdCancel->setEnabled(true);
    barProgress->setValue(0);
    barProgress->show();
    lblProgress->setText(progress);
}

void PublishDialog::workerEnded()
{
    // Final reports call this first, so the thread is joined and the worker freed before any
    // message box opens. It also re-enables Cancel after a cancel has disabled it.
    stopThread();
    setFieldsEnabled(true);
    cmdCancel->setEnabled(true);
    barProgress->hide();
}

// With nothing running, Cancel closes the dialog. While a worker runs, it only raises the flag,
// and the worker's final report ends the work.
void PublishDialog::cancel()
{
    if (!isRunning()) {
        QDialog::reject();
        return;
    }
    m_worker->cancelled = true;
    cmdCancel->setEnabled(false);
    lblProgress->setText(QStringLiteral("Cancelling..."));
}

void PublishDialog::closeEvent(QCloseEvent* event)
{
    // The window stays open while a worker runs; the close only becomes a cancel.
    if (isRunning()) {
        cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape also arrives here, and it goes through cancel so that a running worker is not abandoned.
void PublishDialog::reject()
{
    cancel();
}

void PublishDialog::stopThread()
{
    if (!m_thread)
        return;
    // quit ends the thread's event loop once the queued run has returned. wait blocks until then,
    // and only after that can the worker be deleted.
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
    m_worker = nullptr;
    m_thread = nullptr;
}

void PublishDialog::showProgress(const publish::Progress& p)
{
    // Reports that were already queued when a cancel came are dropped, so "Cancelling..." stays
    // shown.
    if (!isRunning() || m_worker->cancelled)
        return;
    if (m_task == Task::Publish)
        lblProgress->setText(QStringLiteral("File %1 of %2: %3\n%4 of %5 sent")
                                 .arg(p.file)
                                 .arg(p.files)
                                 .arg(p.name, sizeText(p.bytesDone), sizeText(p.bytesTotal)));
    else
        lblProgress->setText(QStringLiteral("Fetching %1...").arg(p.name));
    // The bar counts thousandths of the bytes. For example, 3 MB of 12 MB gives 250.
    barProgress->setValue(p.bytesTotal > 0 ? int(p.bytesDone * 1000 / p.bytesTotal) : 0);
}

void PublishDialog::uploadFinished(const publish::UploadResult& result)
{
    workerEnded();
    lblProgress->setText(result.message);
    platform::Desktop& desktop = platform::desktop();
    // Any outcome other than Published leaves the dialog open, with the fields enabled again for
    // another try.
    if (result.outcome != publish::UploadResult::Outcome::Published) {
        desktop.showMessage(result.message, platform::Icon::Caution);
        return;
    }
    const QString url = liveUrl();
    if (desktop.askYesNo(result.message + QStringLiteral("\n\nOpen the live page %1 now?").arg(url),
                         platform::Icon::Note, true))
        desktop.openUrl(url);
    accept();
}

void PublishDialog::signupsFetched(const publish::SignupsResult& result)
{
    workerEnded();
    platform::Desktop& desktop = platform::desktop();
    if (result.outcome != publish::SignupsResult::Outcome::Fetched) {
        lblProgress->setText(result.message);
        desktop.showMessage(result.message, platform::Icon::Caution);
        return;
    }
    lblProgress->clear();
    platform::FileDialogRequest request;
    request.title = QStringLiteral("Save Sign-ups");
    request.prompt = QStringLiteral("Save the %1 sign-ups as a spreadsheet (CSV) file.")
                         .arg(result.summary.count);
    request.proposedName = QStringLiteral("signups.csv");
    request.filters = {{QStringLiteral("CSV Files"), {QStringLiteral(".csv")}}};
    const QString path = desktop.saveFile(request);
    // An empty path ends here and leaves the dialog open.
    if (path.isEmpty())
        return;
    // A journal of many megabytes takes seconds to write: the window stays free meanwhile.
    auto* worker = new PublishWorker(this, connection(), m_task, QString(), {});
    // Setting csvPath makes run skip the connection entirely.
    worker->csvPath = path;
    worker->fetched = result;
    startWorker(worker,
                QStringLiteral("Saving the sign-ups in %1...").arg(QDir::toNativeSeparators(path)));
}

void PublishDialog::pageStatsFetched(const publish::PageStatsResult& result,
                                     const stats::PageStats& counted)
{
    workerEnded();
    // A cancel is shown in the label only, without a message box.
    if (result.outcome == publish::PageStatsResult::Outcome::Cancelled) {
        lblProgress->setText(QStringLiteral("Fetching the statistics was cancelled."));
        return;
    }
    if (result.outcome != publish::PageStatsResult::Outcome::Fetched) {
        lblProgress->setText(result.message);
        platform::desktop().showMessage(result.message, platform::Icon::Caution);
        return;
    }
    lblProgress->clear();
    // Closed first, so that the statistics window opens over the main window, not over this.
    accept();
    emit PageStatsFetched(counted);
}

void PublishDialog::showSaving(qint64 rows, qint64 total)
{
    if (!isRunning() || m_worker->cancelled)
        return;
    lblProgress->setText(
        QStringLiteral("Saving the sign-ups: %1 of %2 written").arg(rows).arg(total));
    // min keeps the bar at 1000 even if rows ever exceeds total.
    barProgress->setValue(total > 0 ? int(std::min(rows, total) * 1000 / total) : 0);
}

void PublishDialog::signupsSaved(bool saved, const QString& problem, const QString& path,
                                 const publish::SignupsSummary& summary)
{
    workerEnded();
    platform::Desktop& desktop = platform::desktop();
    if (!problem.isEmpty()) {
        lblProgress->setText(problem);
        desktop.showMessage(problem, platform::Icon::Caution);
        return;
    }
    // Without a problem, a false result means the writing was cancelled.
    if (!saved) {
        lblProgress->setText(QStringLiteral("Saving cancelled: %1 was not written.")
                                 .arg(QDir::toNativeSeparators(path)));
        return;
    }
    lblProgress->clear();
    desktop.showMessage(publish::signupsSavedMessage(summary, QDir::toNativeSeparators(path)));
    accept();
}
