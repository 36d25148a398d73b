// Saving and opening a project with 10,000 and with 20,000 bullets, through the File menu's
// commands on the real main window: both should grow in proportion to the bullets. Then the
// big projects a user may open: the largest files accepted, and one value of 9 MB on one line,
// refused, each opened in a process of its own, against 2 s and 300 MB.

#include "app/app.h"
#include "benchdesktop.h"
#include "harness.h"
#include "platform/paths.h"
#include "project/xmlprefs.h"
#include "ui/wndmain.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void fillBullets(QListWidget* list, int count)
{
    list->clear();
    for (int n = 0; n < count; ++n)
        list->addItem(QStringLiteral("Bullet %1: a benefit of the kit, in a few words").arg(n));
}

// What opening one project file through File > Open costs, up to its settings in the window:
// measured in a child process, so that the peak memory is this opening's own.
// A file too large to open is measured to its refusal.
bench::Cost openingCost(App& app, bench::ScriptedDesktop& desktop, const QString& file,
                        bool refused)
{
    return bench::costInChild(
        [&] {
            app.isDirty = false;
            desktop.messages.clear();
            desktop.answerOpenFile(file);
        },
        [&] {
            app.OpenConfig();
            QCoreApplication::processEvents();
            const bool opened = app.SavedConfig == file && desktop.messages.isEmpty();
            return opened != refused;
        });
}

QByteArray projectFile(const QList<QByteArray>& items)
{
    QByteArray bytes = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r<prefs>\r";
    for (const QByteArray& item : items)
        bytes += item + '\r';
    return bytes + "</prefs>";
}

// The median time and the largest peak of three openings, against 2 s and 300 MB.
bool boundedOpening(App& app, bench::ScriptedDesktop& desktop, const QString& name,
                    const QString& file, bool refused = false)
{
    constexpr double kTimeBound = 2000;  // ms
    constexpr double kMemoryBound = 300; // MB
    std::vector<double> times;
    double peak = 0;
    bool measured = true;
    for (int run = 0; run < 3; ++run) {
        const bench::Cost cost = openingCost(app, desktop, file, refused);
        measured &= cost.milliseconds >= 0 && cost.megabytes >= 0;
        times.push_back(cost.milliseconds);
        peak = std::max(peak, cost.megabytes);
        if (cost.milliseconds > 5 * kTimeBound)
            break; // far past the bound: one run says so
    }
    const double time = bench::median(times);
    const bool met = measured && time <= kTimeBound && peak <= kMemoryBound;
    std::printf("%-58s %10.1f ms (bound %.0f), %.1f MB (bound %.0f)  %s\n", qPrintable(name), time,
                kTimeBound, peak, kMemoryBound, met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    App app(argc, argv);
    wndMain::setDealsFeedUrl(QString());
    platform::setResourceFolder(QStringLiteral(TANDEO_RESOURCE_FOLDER));
    bench::ScriptedDesktop desktop;
    app.startUp();
    app.Open();
    wndMain* window = app.mainWindow();
    window->buildPages();
    QTemporaryDir work;
    bench::require(work.isValid(), "a temporary folder");

    // One project file of each size, saved through the program itself.
    const int sizes[] = {10000, 20000};
    QString files[2];
    for (int n = 0; n < 2; ++n) {
        files[n] = QDir(work.path()).filePath(QStringLiteral("bullets%1.tdo").arg(sizes[n]));
        fillBullets(window->lstBullets, sizes[n]);
        desktop.answerSaveFile(files[n]);
        app.SaveConfigAs();
        bench::require(app.SavedConfig == files[n], "the project was saved");
    }

    const auto open = [&](int n) {
        return [&, n] {
            app.isDirty = false;
            desktop.answerOpenFile(files[n]);
            app.OpenConfig();
            bench::require(window->lstBullets->count() == sizes[n] && app.SavedConfig == files[n],
                           "the project was opened whole");
        };
    };
    // Saves the project just opened, so each save writes its own number of bullets.
    const auto save = [&](int n) {
        return [&, n] {
            open(n)();
            QElapsedTimer timer;
            timer.start();
            app.SaveConfig();
            const double elapsed = timer.nsecsElapsed() / 1e6;
            bench::require(!app.isDirty, "the project was saved");
            return elapsed;
        };
    };

    const std::vector<double> opened = bench::medians({open(1), open(0)}, 11);
    std::vector<double> saved[2];
    for (int i = 0; i < 12; ++i) // the first of each is a warm-up
        for (int n : {1, 0})
            saved[n].push_back(save(n)());
    saved[0].erase(saved[0].begin());
    saved[1].erase(saved[1].begin());

    bool met = bench::report(QStringLiteral("opening a project, 20,000 vs 10,000 bullets"),
                             opened[0], opened[1], 2.2);
    met &= bench::report(QStringLiteral("saving a project, 20,000 vs 10,000 bullets"),
                         bench::median(saved[1]), bench::median(saved[0]), 2.2);

    // Big projects: a 9 MB value on one line is refused; the largest file accepted as one value
    // in a one-line field and in a text field, and as the most bullets it holds.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString file = QDir(work.path()).filePath(name);
        QFile out(file);
        bench::require(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size(),
                       "the project was written");
        return file;
    };
    const qsizetype megabyte = 1024 * 1024;
    const QByteArray line = QByteArray("A benefit of the kit, in a few words. ").repeated(256);
    const auto value = [&](qsizetype bytes) {
        return line.repeated(bytes / line.size() + 1).left(bytes);
    };
    const auto field = [&](const char* name, const QByteArray& text) {
        return "<editfield><name>" + QByteArray(name) + "</name><value>" + text +
               "</value></editfield>";
    };
    met &= boundedOpening(app, desktop, QStringLiteral("refusing a 9 MB one-line value"),
                          write(QStringLiteral("value9a.tdo"),
                                projectFile({field("txtProductName", value(9 * megabyte))})),
                          true);
    const QByteArray head = projectFile({}).chopped(8);
    const qsizetype largest = XMLPrefs::kLargestFile;
    const QString size = QString::number(largest / megabyte);
    for (const char* name : {"txtProductName", "txtBody"}) {
        QByteArray oneValue = projectFile({field(name, "")});
        oneValue.insert(oneValue.indexOf("</value>"), value(largest - oneValue.size()));
        const bool oneLine = qstrcmp(name, "txtProductName") == 0;
        met &= boundedOpening(app, desktop,
                              QStringLiteral("opening the largest project, a %1 MB %2 field")
                                  .arg(size, oneLine ? "one-line" : "text"),
                              write(QStringLiteral("largest-%1.tdo").arg(name), oneValue));
    }
    // Bullets of 330 bytes, as many as the largest file holds.
    QByteArray bullets = "<listbox><name>lstBullets</name><value>-1</value>";
    const QByteArray bullet = "<listitem>" + line.left(330 - 21) + "</listitem>";
    int count = 0;
    for (; head.size() + bullets.size() + 32 < largest - bullet.size(); ++count)
        bullets += bullet;
    met &= boundedOpening(
        app, desktop, QStringLiteral("opening the largest project, %1 bullets").arg(count),
        write(QStringLiteral("largest2.tdo"), projectFile({bullets + "</listbox>"})));
    return met ? 0 : 1;
}
