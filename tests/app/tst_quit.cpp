// Quitting ends the process at once, even while Qt is still looking up the name of the deals
// server: with a name server that never answers, a lookup runs for half a minute or more in a
// thread of Qt's that nothing interrupts, and the application object's teardown waits for it.
//
// Each case runs the program in a child process (this executable, started again), as main
// runs it, and quits it through File > Quit; the test measures how long the process lives on.

#include "app/app.h"
#include "app/menubar.h"
#include "httpfixture.h"
#include "platform/paths.h"
#include "scripteddesktop.h"
#include "testapp.h"
#include "testguard.h"
#include "ui/wndmain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <netdb.h>

namespace {

// Set in the child: what it does before it quits.
constexpr char kChildVariable[] = "TANDEO_QUIT_CHILD";
// The host whose name lookups hang in the child.
constexpr char kSilentHost[] = "deals.silent-nameserver.test";

std::atomic<bool> g_lookupsHang{false};

// Quits the running program through its menu, as the user does, and tells the parent.
void quitThroughTheMenu()
{
    std::fputs("quitting\n", stdout);
    std::fflush(stdout);
    App::instance()->menuBar()->FileQuit->trigger();
}

} // namespace

// This executable's own getaddrinfo comes before the C library's, for Qt's lookups too. In
// the child it stands in for a name server that never answers: the lookup of kSilentHost
// waits far longer than any test. Everything else goes to the real one.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    if (g_lookupsHang && node != nullptr && std::strcmp(node, kSilentHost) == 0) {
        // The lookup is under way: time to quit.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &quitThroughTheMenu,
                                  Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::minutes(3));
        return EAI_AGAIN;
    }
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace {

// The child: the program's start-up and end as in main, with the deals feed on a host whose
// lookup hangs ("hang"), or on a server of its own that answers with a feed ("feed").
int runChild(int argc, char** argv, const QByteArray& mode)
{
    App app(argc, argv);
    ScriptedDesktop desktop; // the program asks nothing here; nothing may wait for a person
    platform::setResourceFolder(shippedResourceFolder());
    HttpFixture server;
    if (mode == "hang") {
        g_lookupsHang = true;
        wndMain::setDealsFeedUrl(
            QStringLiteral("http://%1/specialdeals.xml").arg(QLatin1StringView(kSilentHost)));
    } else {
        if (!server.start())
            return 3;
        server.serve(QStringLiteral("/specialdeals.xml"), 200,
                     "<rss><channel><item><title>Deal</title></item></channel></rss>");
        wndMain::setDealsFeedUrl(server.url(QStringLiteral("/specialdeals.xml")));
    }
    app.startUp();
    QTimer::singleShot(0, &app, &App::Open);
    if (mode != "hang")
        QObject::connect(app.mainWindow()->KivRSSSocket1, &KivRSSSocket::downloadEnded, &app,
                         &quitThroughTheMenu);
    return app.finishRun(app.exec());
}

} // namespace

class TestQuit : public QObject {
    Q_OBJECT

private slots:
    void quitEndsTheProcess_data();
    void quitEndsTheProcess();
};

void TestQuit::quitEndsTheProcess_data()
{
    QTest::addColumn<QByteArray>("mode");

    QTest::newRow("name lookup hangs") << QByteArray("hang");
    // The ordinary end, through the application object's teardown.
    QTest::newRow("feed read") << QByteArray("feed");
}

void TestQuit::quitEndsTheProcess()
{
    QFETCH(QByteArray, mode);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1StringView(kChildVariable), QString::fromLatin1(mode));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());

    // Start-up may be slow on a busy machine; the clock starts when the child quits.
    QByteArray said;
    while (!said.contains("quitting\n") && child.state() == QProcess::Running)
        if (child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
    QVERIFY2(said.contains("quitting\n"), said.constData());
    QElapsedTimer clock;
    clock.start();

    // The lookup would hold the process for minutes; Quit ends it within a second.
    const bool ended = child.waitForFinished(10000);
    const qint64 lifetime = clock.elapsed();
    qInfo("the process ended %lld ms after Quit", lifetime);
    QVERIFY2(ended, qPrintable(QString::number(lifetime)));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv(kChildVariable);
    if (!mode.isEmpty())
        return runChild(argc, argv, mode);
    // As TANDEO_TEST_MAIN, which defines main itself.
    testguard::install(argv[0]);
    int status = 0;
    {
        App app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        wndMain::setDealsFeedUrl(QString());
        TestQuit tc;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&tc, argc, argv);
    }
    return testguard::finish(status);
}

#include "tst_quit.moc"
