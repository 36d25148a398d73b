#pragma once

#include "publish/connection.h"
#include "stats/pagestats.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;
class wndMain;

namespace publish {
struct PageStatsResult;
struct Progress;
struct SignupsResult;
struct SignupsSummary;
struct UploadResult;
} // namespace publish

class PublishWorker;

// Where to put the site and how to log in, then the transfer itself with its progress and a
// Cancel button. The transfer runs on a worker thread; its questions are asked here, through
// the desktop, while it waits. Host, port, user, protocol, folder and page are the project's
// publish settings, handed in by the main window and handed back through
// ConnectionSettingsChosen() when a transfer starts; the password lives in the secret store.
class PublishDialog : public QDialog {
    Q_OBJECT

public:
    enum class Task { Publish, DownloadSignups, PageStatistics };

    PublishDialog(wndMain& main, Task task, const publish::ConnectionSettings& settings);
    ~PublishDialog() override;

    QComboBox* popProtocol = nullptr;
    QLineEdit* txtHost = nullptr;
    QLineEdit* txtPort = nullptr;
    QLineEdit* txtUser = nullptr;
    QLineEdit* txtPassword = nullptr;
    QCheckBox* chkUseKeys = nullptr;
    QLineEdit* txtFolder = nullptr;
    QLineEdit* txtPage = nullptr;
    QCheckBox* chkRemember = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* barProgress = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;

    bool isRunning() const { return m_thread != nullptr; }
    // The connection the fields describe.
    publish::Connection connection() const;
    // The address of the live page: the domain of step 1 and the page's path.
    QString liveUrl() const;

signals:
    // The settings of the fields, checked, as a transfer starts with them: the project keeps
    // them.
    void ConnectionSettingsChosen(const publish::ConnectionSettings& settings);
    // The page's statistics arrived and were read; the dialog has closed.
    void PageStatsFetched(const stats::PageStats& counted);

public slots:
    // Checks the fields, hands them back to be kept with the project, and starts the transfer.
    void start();
    // Cancels a running transfer, or closes the dialog.
    void cancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    friend class PublishWorker;

    void protocolChanged();
    void loadPassword();
    void rememberPassword(const publish::Connection& connection);
    void showProgress(const publish::Progress& progress);
    void uploadFinished(const publish::UploadResult& result);
    void signupsFetched(const publish::SignupsResult& result);
    void pageStatsFetched(const publish::PageStatsResult& result, const stats::PageStats& counted);
    void showSaving(qint64 rows, qint64 total);
    void signupsSaved(bool saved, const QString& problem, const QString& path,
                      const publish::SignupsSummary& summary);
    // Runs the worker on a thread of its own, the fields locked and Cancel ready; and ends it,
    // the fields given back.
    void startWorker(PublishWorker* worker, const QString& progress);
    void workerEnded();
    void stopThread();
    void setFieldsEnabled(bool enabled);

    wndMain& m_main;
    Task m_task;
    QThread* m_thread = nullptr;
    PublishWorker* m_worker = nullptr;
};
