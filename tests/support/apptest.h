#pragma once

#include "app/app.h"
#include "ui/wndmain.h"

#include "testguard.h"

#include <QTest>

// Like QTEST_MAIN, with the program's own application object, so tests run under its error
// handler and reach its state. The main window downloads no deals feed unless a test points it
// at a server of its own. The test guard limits each case's time and clears up after the run,
// once the test object and its fixtures are gone.
#define TANDEO_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        testguard::install(argv[0]);                                                               \
        int status = 0;                                                                            \
        {                                                                                          \
            App app(argc, argv);                                                                   \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                               \
            wndMain::setDealsFeedUrl(QString());                                                   \
            TestObject tc;                                                                         \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            status = QTest::qExec(&tc, argc, argv);                                                \
        }                                                                                          \
        return testguard::finish(status);                                                          \
    }
