// Generating a site, against copying the same files with QFile::copy: the files the site is
// made from, into a fresh folder each time, as the generation writes into one.

#include "benchdesktop.h"
#include "benchpage.h"
#include "generator/generation.h"
#include "harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Times generator::generateSite writing a sample site into a fresh folder, against QFile::copy of
// the same resource files and template images, and reports the two medians against a ratio of 3.0.
// pageValues fills the page with five choices, a testimonial, ten bullets and audio. The prepare
// lambda makes a new numbered folder before each timed run, and each generation is pointed at that
// folder through the scripted desktop.
generator::PageValues pageValues()
{
    generator::PageValues v = bench::samplePage();
    v.choicesMode = true;
    v.choiceFormat = 1;
    v.choiceWording = QStringLiteral("Which kit suits you?");
    // Indices 0 to 4 are filled and numbered from 1 in the text: n = 0 gives "Kit number 1" and
    // kit1.html.
    for (int n = 0; n < 5; ++n) {
        v.display[n] = QStringLiteral("Kit number %1").arg(n + 1);
        v.choiceURL[n] = QStringLiteral("http://www.example.com/kit%1.html").arg(n + 1);
        v.choiceAR[n] = QStringLiteral("kit%1@autoresponder.example.com").arg(n + 1);
    }
    v.testimonial = QStringLiteral("\"It took me less than an hour.\" -- A. Customer");
    for (int n = 0; n < 10; ++n)
        v.bullets << QStringLiteral("Bullet point number %1 of the page").arg(n + 1);
    v.audio = 1;
    return v;
}

// The site's files and the resource each comes from.
const std::pair<const char*, const char*> kSiteFiles[] = {
    {"tandeo.js", "tandeo.js"},
    {"tandeolg.js", "tandeolg.js"},
    {"lgsignup.php", "lgsignup.php"},
    {"tdoaudio.js", "tdoaudio.js"},
    {"templates/bluehorizon.html", "index.html"},
    {"READ-ME-NOW.txt", "READ-ME-NOW.txt"},
    {"tdo_greeting.swf", "tdo_greeting.swf"},
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString resources = QStringLiteral(TANDEO_RESOURCE_FOLDER);
    const QDir images(QDir(resources).filePath(QStringLiteral("templates/bluehorizon-img")));
    QTemporaryDir work;
    bench::require(work.isValid(), "a temporary folder");
    bench::ScriptedDesktop desktop;
    const generator::PageValues values = pageValues();

    int runs = 0;
    QString folder;
    const auto prepare = [&] {
        // Incrementing runs first names the folders 1, 2, 3 and so on, so no run writes over an
        // earlier run's output; mkdir refuses a folder that already exists.
        folder = QDir(work.path()).filePath(QString::number(++runs));
        bench::require(QDir().mkdir(folder), "a fresh output folder");
    };
    const auto generate = [&] {
        // Set before every call, so each generation gets this run's fresh folder.
        desktop.answerFolder(folder);
        const generator::GenerationResult result =
            generator::generateSite(values, resources, work.path(), desktop);
        bench::require(result.outcome == generator::GenerationResult::Outcome::Completed,
                       "the site was generated");
        // This file shows that the template's image folder was copied, not only the top-level
        // files.
        bench::require(QFile::exists(QDir(folder).filePath(QStringLiteral("img/wave.svg"))),
                       "the template's images were copied");
    };
    const auto copy = [&] {
        const QDir source(resources);
        const QDir target(folder);
        for (const auto& [from, to] : kSiteFiles)
            QFile::copy(source.filePath(QLatin1StringView(from)),
                        target.filePath(QLatin1StringView(to)));
        // This can succeed only because prepare gave an empty folder.
        bench::require(target.mkdir(QStringLiteral("img")), "an image folder");
        for (const QString& name : images.entryList(QDir::Files))
            QFile::copy(images.filePath(name), target.filePath(QStringLiteral("img/") + name));
    };
    // Runs each side 41 times, calling prepare before every run.
    const auto [subject, baseline] = bench::medianPair(generate, copy, 41, prepare);
    const bool met = bench::report(QStringLiteral("generating a site vs QFile::copy of its files"),
                                   subject, baseline, 3.0);
    return met ? 0 : 1;
}
