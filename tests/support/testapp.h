#pragma once

#include "app/app.h"
#include "ui/wndmain.h"

#include <QPointer>
#include <QTemporaryDir>

// Starts the program in the test's application object as the real start-up does, with the
// resource folder pointed at a folder of the test's choice (the built program's by default).
// Tears the window down again at the end of the test. A window left by an earlier case (whose
// init() failed, so that its cleanup() never ran) is torn down first, and destroying that
// case's StartedApp later leaves the new window alone.
class StartedApp {
public:
    // The window builds its pages after the first when one shows; Pages::Built builds them at
    // once, for tests that reach their controls directly.
    enum class Pages { Built, WhenNeeded };
    explicit StartedApp(const QString& resourceFolder = QString(), Pages pages = Pages::Built);
    ~StartedApp();
    StartedApp(const StartedApp&) = delete;
    StartedApp& operator=(const StartedApp&) = delete;

    App& app;
    wndMain& window() const { return *app.mainWindow(); }

private:
    QPointer<wndMain> m_window;
};

// The resource folder that ships with the program, as copied beside the built program. When it
// is missing the running test fails and says so.
QString shippedResourceFolder();
// Where tests leave files for people to look at (screenshots), inside the build folder.
QString testOutputFolder();
