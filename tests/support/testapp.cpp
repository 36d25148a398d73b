/*
 * Starts and stops the application for tests, and finds the folders tests read resources from and
 * write screenshots to. A StartedApp shuts the program down only while the window it started is
 * still the current one.
 */
#include "testapp.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

QString shippedResourceFolder()
{
    // Adjacent string literals: the build folder is fixed at compile time through
    // TANDEO_BUILD_DIR.
    const QString folder = QStringLiteral(TANDEO_BUILD_DIR "/tautils");
    // qFail only records the failure for the running test; the folder is still returned.
    if (!QFileInfo(folder).isDir())
        QTest::qFail(qPrintable(QStringLiteral("the resource folder %1 is missing: build the "
                                               "program, which copies it there")
                                    .arg(folder)),
                     __FILE__, __LINE__);
    return folder;
}

QString testOutputFolder()
{
    // TANDEO_TEST_OUTPUT, when set, overrides the folder inside the build tree; either way it is
    // created on demand.
    QString folder = qEnvironmentVariable("TANDEO_TEST_OUTPUT");
    if (folder.isEmpty())
        folder = QStringLiteral(TANDEO_BUILD_DIR "/test-output");
    QDir().mkpath(folder);
    return folder;
}

StartedApp::StartedApp(const QString& resourceFolder, Pages pages) : app(*App::instance())
{
    // A window still up means an earlier case never tore it down; it goes before the new start-up.
    if (app.mainWindow())
        app.shutDownForTest();
    // An empty argument means the shipped folder.
    platform::setResourceFolder(resourceFolder.isEmpty() ? shippedResourceFolder() : resourceFolder);
    app.startUp();
    app.Open();
    m_window = app.mainWindow();
    // The tests reach the controls of every page directly.
    if (pages == Pages::Built)
        m_window->buildPages();
}

StartedApp::~StartedApp()
{
    // m_window is a QPointer. If a later StartedApp has already shut this window down and started
    // its own, the pointers differ, and this destructor leaves the newer window running.
    if (app.mainWindow() != m_window)
        return;
    app.shutDownForTest();
    platform::setResourceFolder(QString());
}
