/*
 * Reads the program's arguments and either prints help, the version or a usage error, runs one of
 * the windowless commands, or starts the window. run turns argv into strings and hands them to
 * parse, which sends a known command name straight to the kSubcommands table and otherwise sets
 * Qt's own options aside for the window before reading the rest. A command runs under a plain
 * QCoreApplication, so it needs no display. generate rebuilds the page values the window would
 * hold after opening the project. It then installs a CommandLineDesktop through DesktopInUse, so
 * the generator's questions are answered by --overwrite and the output folder. The window path
 * first checks for a display, then opens any given file once the event loop runs.
 */
#include "app/commandline.h"

#include "app/app.h"
#include "app/publishcommand.h"
#include "generator/addresses.h"
#include "generator/catalogue.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "project/pagesettings.h"
#include "tandeo_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>

namespace commandline {

namespace {

// The prefix of every message written here, and the program name handed to the generate command's
// parser.
const QString kProgram = QStringLiteral("tandeo");

// The first usage line; usageLines puts each command's synopsis under it, indented to line up
// after "Usage: ".
const QString kWindowSynopsis = QStringLiteral("tandeo [FILE.tdo]");
const QString kGenerateSynopsis =
    QStringLiteral("tandeo generate PROJECT.tdo OUTPUT-FOLDER [--overwrite] [--template FILE]");
const QString kPublishSynopsis = QStringLiteral("tandeo publish [--delete] SITE-FOLDER URL");
const QString kDownloadSignupsSynopsis = QStringLiteral("tandeo download-signups URL CSV-FILE");
const QString kStatsSynopsis = QStringLiteral("tandeo stats URL [--csv FILE]");

// The raw string opens with a line break, so commandHelp's "Usage: synopsis\n" is followed by a
// blank line before the description; the other help texts start the same way.
const QString kGenerateHelp = QStringLiteral(R"(
Writes the site of the project PROJECT.tdo into OUTPUT-FOLDER with the same engine as the
window's Generate Code: the same files, byte for byte. The folder is made if it does not exist.
No window opens and no display is needed.

Options:
  --overwrite      Replaces the site an earlier generation left in the folder. Without it such
                   a folder is left alone and the command fails.
  --template FILE  The HTML template for a project whose template is a file of its own (the
                   "Browse..." row), which project files do not record.
  -h, --help       Shows this help.

Exit status: 0 the site was written, 1 it was not, 2 wrong usage.
)");

// The environment that publish, download-signups and stats read, in the help of each.
const QString kPasswordEnvironment = QStringLiteral(R"(Environment:
  TANDEO_PASSWORD  The FTP password for an ftps:// address. A password is never taken from
                   the command line, where other users of the computer could read it.

)");

// Built from three pieces, so the environment section is the same text in the help of publish,
// download-signups and stats.
const QString kPublishHelp = QStringLiteral(R"(
Uploads the generated site in SITE-FOLDER to the folder on the web host that URL names, as
Publish Site... does in the window. No window opens and no display is needed.

URL is sftp://USER@HOST[:PORT]/PATH or ftps://USER@HOST[:PORT]/PATH. An sftp:// path is
absolute (/~/public_html starts at your login folder) and the login uses your SSH keys or
agent; an ftps:// path starts at your login folder (//srv/www is absolute). Plain ftp:// is
refused. The server's key or certificate must already be trusted (through the window, or ssh
for known_hosts): the command asks nothing.

Files that an earlier publish from this computer put in that folder, and that the site no
longer has, are named and left on the server unless --delete is given.

)") + kPasswordEnvironment + QStringLiteral(R"(Options:
  --delete         Removes the files an earlier publish put there that the site no longer
                   has. Files Tandeo did not publish are never touched.
  -h, --help       Shows this help.

Exit status: 0 the site was published, 1 it was not, 2 wrong usage.
)");

const QString kDownloadSignupsHelp = QStringLiteral(R"(
Saves the sign-up journal of the site published at URL as the spreadsheet (CSV) file
CSV-FILE, as Download Sign-ups... does in the window. No window opens and no display is
needed.

URL is sftp://USER@HOST[:PORT]/PATH or ftps://USER@HOST[:PORT]/PATH, the folder the site was
published to, written as for "tandeo publish".

)") + kPasswordEnvironment + QStringLiteral(R"(Options:
  -h, --help       Shows this help.

Exit status: 0 the file was saved, 1 it was not, 2 wrong usage.
)");

const QString kStatsHelp = QStringLiteral(R"(
Prints the statistics the page published at URL keeps of itself: its views, unique visitors,
sign-ups and conversion, in all and for each of the last 90 days (UTC), the running split
test's start, table and verdict (over its finished days; today's counts are shown as "so far"),
and the earlier split tests with their final verdicts. No window opens and no display is needed.

URL is sftp://USER@HOST[:PORT]/PATH or ftps://USER@HOST[:PORT]/PATH, the folder the site was
published to, written as for "tandeo publish".

)") + kPasswordEnvironment +
                           QStringLiteral(R"(Options:
  --csv FILE       Also saves the counts of every day and headline, with the split test they
                   belong to, as the CSV file FILE.
  -h, --help       Shows this help.

Exit status: 0 the statistics were printed, 1 they could not be fetched, 2 wrong usage.
)");

// A command that runs without a window: its name, what runs it, its line of the usage and
// the rest of its help.
struct Subcommand {
    const char* name;
    // Receives the arguments after the command name and returns the process exit status (kSuccess,
    // kFailure or kUsage).
    int (*run)(const QStringList& arguments);
    // Pointers to the file's string constants, which usageLines, commandHelp and commandUsageError
    // dereference.
    const QString* synopsis;
    const QString* help;
};

// Every command without a window.
const std::array kSubcommands{
    Subcommand{"generate", &generateCommand, &kGenerateSynopsis, &kGenerateHelp},
    Subcommand{"publish", &publishCommand, &kPublishSynopsis, &kPublishHelp},
    Subcommand{"download-signups", &downloadSignupsCommand, &kDownloadSignupsSynopsis,
               &kDownloadSignupsHelp},
    Subcommand{"stats", &statsCommand, &kStatsSynopsis, &kStatsHelp},
};

// What the arguments of a command ask for when they ask for its help alone.
bool asksForHelp(const QStringList& arguments)
{
    static const QStringList kHelp{QStringLiteral("-h"), QStringLiteral("--help"),
                                   QStringLiteral("-?")};
    // Only a help option standing alone is answered here: "generate -h garden.tdo" has two
    // arguments and goes to the command's own run, whose parser sees the option itself.
    return arguments.size() == 1 && kHelp.contains(arguments.front());
}

void print(FILE* stream, const QString& text)
{
    // The stream flushes when it is destroyed at the end of the call, so each message is written
    // out whole before print returns.
    QTextStream out(stream);
    out << text;
    // Adds the final line feed when the text lacks one, so a message never runs into the shell
    // prompt.
    if (!text.endsWith(QLatin1Char('\n')))
        out << '\n';
}

// Gives "Usage: tandeo [FILE.tdo]\n" followed by one line per command, each indented by seven
// spaces, in table order.
QString usageLines()
{
    QString text = QStringLiteral("Usage: ") + kWindowSynopsis + QLatin1Char('\n');
    for (const Subcommand& command : kSubcommands)
        text += QStringLiteral("       ") + *command.synopsis + QLatin1Char('\n');
    return text;
}

// The text for wrong usage: what is wrong, the usage lines and where to read more.
QString usageError(const QString& problem)
{
    // For example "tandeo: problem\n", then the usage lines, then the pointer to --help, each on
    // its own line.
    return kProgram + QStringLiteral(": ") + problem + QLatin1Char('\n') + usageLines() +
           QStringLiteral("Run \"tandeo --help\" for more.\n");
}

QString versionText()
{
    return kProgram + QLatin1Char(' ') + QString::fromLatin1(tandeo::kVersionString) +
           QLatin1Char('\n');
}

QString windowHelp()
{
    // The raw string begins with a line break, so a blank line separates the usage lines from the
    // description.
    return usageLines() + QStringLiteral(R"(
Tandeo builds opt-in pages for an autoresponder. Without a command it starts the window,
which needs a display; a project file given opens as File > Open opens it.

Commands (no window, no display; "tandeo COMMAND --help" tells more):
  generate          Writes the site of a project into a folder, as Generate Code does.
  publish           Uploads a generated site to your web host over SFTP or FTPS, as
                    Publish Site... does.
  download-signups  Saves the sign-ups a published site recorded as a CSV file, as
                    Download Sign-ups... does.
  stats             Prints the visits, sign-ups and conversion a published page counted,
                    and its headline split test's verdict.

Options:
  -h, --help     Shows this help.
  -v, --version  Shows the version.

Environment:
  TANDEO_PASSWORD  The FTP password for publish, download-signups and stats over ftps://.

Exit status: 0 success, 1 failure, 2 wrong usage. Messages go to standard error.
)");
}

// The names of the commands, for messages: "generate, publish or download-signups".
QString commandList(const QString& conjunction = QStringLiteral(" or "))
{
    QStringList names;
    for (const Subcommand& command : kSubcommands)
        names << QString::fromLatin1(command.name);
    // takeLast removes the final name before the join, so with the four commands and " and " this
    // gives "generate, publish, download-signups and stats".
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + conjunction + last;
}

// True for a word that reads as a mistyped command rather than a project file: letters,
// digits and hyphens, no extension, and no file of that name.
bool looksLikeCommand(const QString& word)
{
    // Static, so the pattern is compiled once. "generat" matches; "garden.tdo" does not, because
    // of its dot.
    static const QRegularExpression kWord(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*$"));
    // A word that matches but names an existing file, such as a project saved without an
    // extension, still opens as a file.
    return kWord.match(word).hasMatch() && !QFileInfo::exists(word);
}

// Qt's own options, which the window's application object takes and removes: those followed
// by a value, and those that stand alone. Each may be written with one dash or two, and a
// value also after "=".
const std::array kToolkitOptionsWithValue{
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowicon",
    "icon",
    "qwindowtitle",
    "title",
    "session",
    "display",
    "name",
    "style",
    "stylesheet",
};
// These take no value, so parse never consumes the argument after them.
const std::array kToolkitFlags{"reverse", "nograb", "dograb", "widgetcount"};

// The option's name without its dashes and value, or empty when the argument is no option.
QString optionName(const QString& argument)
{
    // A plain word yields an empty name. So does "--" alone, which ends the options rather than
    // being one.
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--"))
        return QString();
    // Drops one dash or two, so "-style" and "--style" give the same name.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // indexOf returns -1 when there is no "=", and left(-1) keeps the whole string:
    // "--platform=xcb" gives "platform", "-geometry" gives "geometry".
    return name.left(name.indexOf(QLatin1Char('=')));
}

// Works for both option arrays. An empty name matches nothing, because no entry is empty.
bool isOneOf(const QString& name, const auto& list)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const char* known) { return name == QLatin1StringView(known); });
}

// Answers the generation's dialogs from the command line and reports on standard error.
class CommandLineDesktop final : public platform::Desktop {
public:
    CommandLineDesktop(const QString& folder, bool overwrite)
        : m_folder(folder), m_overwrite(overwrite)
    {
    }

    void showMessage(const QString& text, platform::Icon) override { report(text); }
    // The default-answer argument is ignored. With --overwrite every yes/no question is answered
    // yes; without it the question is printed with the way out and answered no.
    bool askYesNo(const QString& text, platform::Icon, bool) override
    {
        if (m_overwrite)
            return true;
        report(text + QStringLiteral(" No: the folder is left as it is. Add --overwrite to "
                                     "replace the earlier site."));
        return false;
    }
    // A warning needs no answer from a script: it is printed, and the command goes on.
    bool askContinueCancel(const QString& text, platform::Icon) override
    {
        report(text);
        return true;
    }
    // A file dialog gets an empty name, which the caller sees as the same result as a cancelled
    // dialog.
    QString openFile(const platform::FileDialogRequest&) override { return QString(); }
    QString saveFile(const platform::FileDialogRequest&) override { return QString(); }
    // The folder question is answered with the absolute output folder from the command line, with
    // no prompt.
    QString chooseFolder(const platform::FileDialogRequest&) override { return m_folder; }
    void beep() override {}
    void openUrl(const QString&) override {}

    // Static, so generateCommand can report failures before any desktop object exists.
    static void report(const QString& text)
    {
        print(stderr, kProgram + QStringLiteral(": ") + text);
    }

private:
    QString m_folder;
    bool m_overwrite;
};

// Puts a desktop in place for one command and the real one back afterwards.
class DesktopInUse {
public:
    // Installs the given desktop through platform::setDesktop for as long as this guard lives; the
    // desktop must outlive the guard.
    explicit DesktopInUse(platform::Desktop& desktop) { platform::setDesktop(&desktop); }
    // Hands nullptr to setDesktop on every way out of the guard's scope, the early returns
    // included.
    ~DesktopInUse() { platform::setDesktop(nullptr); }
    // Not copyable, so exactly one guard performs the reset.
    DesktopInUse(const DesktopInUse&) = delete;
    DesktopInUse& operator=(const DesktopInUse&) = delete;
};

// What a multi-line field holds after its text has been set: its control keeps line and
// paragraph breaks as line feeds and no-break spaces as spaces.
QString multiLineText(QString text)
{
    for (QChar& c : text) {
        switch (c.unicode()) {
        case u'\r':
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0: // frame boundaries of the text document
        case 0xfdd1:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return text;
}

// What a one-line field holds after its text has been set: the whole text, as the window's
// one-line fields take any length.
QString lineText(const QString& text)
{
    // Returns the text unchanged.
    return text;
}

} // namespace

// An exact, case-sensitive match: "Generate" is no command.
bool isSubcommand(const QString& name)
{
    for (const Subcommand& command : kSubcommands)
        if (name == QLatin1StringView(command.name))
            return true;
    return false;
}

Request parse(const QStringList& arguments)
{
    Request request;
    // A command is recognised only directly after the program name. Everything after it,
    // toolkit-like options included, goes to the command untouched.
    if (arguments.size() > 1 && isSubcommand(arguments.at(1))) {
        request.kind = Request::Kind::Subcommand;
        request.subcommand = arguments.at(1);
        // Drops the program name and the command name.
        request.arguments = arguments.mid(2);
        return request;
    }

    // Qt's own options are the window's; the rest is read here, before any application
    // object exists, so that wrong usage never needs a display.
    QStringList own;
    for (qsizetype n = 0; n < arguments.size(); ++n) {
        const QString& argument = arguments.at(n);
        if (argument == QLatin1String("--")) {
            // "--" and every word after it go to the parser unread, so "tandeo -- -style" asks to
            // open a file named "-style".
            own += arguments.mid(n);
            break;
        }
        // The program name is never taken as an option; its empty name matches no toolkit list.
        const QString name = n == 0 ? QString() : optionName(argument);
        if (isOneOf(name, kToolkitFlags)) {
            request.toolkitOptions << argument;
        } else if (isOneOf(name, kToolkitOptionsWithValue)) {
            request.toolkitOptions << argument;
            // The value comes from the next argument only when none was given after "=": "-style
            // fusion" passes both words on. A value option in last place takes nothing more.
            if (!argument.contains(QLatin1Char('=')) && n + 1 < arguments.size())
                request.toolkitOptions << arguments.at(++n);
        } else {
            // own keeps the program name in first place, which QCommandLineParser::parse expects.
            own << argument;
        }
    }

    QCommandLineParser parser;
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
        QStringLiteral("Shows the help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE.tdo"), QStringLiteral("A project to open."));
    // Fails on an option it does not know, such as "--verbose", or on a value given to help or
    // version.
    if (!parser.parse(own)) {
        request.kind = Request::Kind::Usage;
        request.text = usageError(parser.errorText());
        return request;
    }
    // Checked before version, so when both are given the help is what gets printed.
    if (parser.isSet(help)) {
        request.kind = Request::Kind::Help;
        request.text = windowHelp();
        return request;
    }
    if (parser.isSet(version)) {
        request.kind = Request::Kind::Version;
        request.text = versionText();
        return request;
    }
    const QStringList files = parser.positionalArguments();
    // "tandeo generat garden.tdo out": a mistyped command, not a file to open. After "--"
    // every word is a file.
    if (!files.isEmpty() && !own.contains(QStringLiteral("--")) &&
        looksLikeCommand(files.front())) {
        request.kind = Request::Kind::Usage;
        request.text = usageError(QStringLiteral("unknown command \"%1\"; the commands are %2")
                                      .arg(files.front(), commandList(QStringLiteral(" and "))));
        return request;
    }
    if (files.size() > 1) {
        request.kind = Request::Kind::Usage;
        request.text = usageError(
            QStringLiteral("one project file at a time; \"%1\" is one too many").arg(files.at(1)));
        return request;
    }
    // value(0) gives an empty string when no file was named, so the window starts with no project.
    request.file = files.value(0);
    return request;
}

// Only Unix builds other than macOS look for a display; on other platforms the answer is always
// true.
bool displayAvailable(const Request& request)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Finds a toolkit option by name, whatever its dashes and whether its value follows "=".
    const auto given = [&](const char* option) {
        return std::any_of(request.toolkitOptions.cbegin(), request.toolkitOptions.cend(),
                           [&](const QString& argument) {
                               return optionName(argument) == QLatin1StringView(option);
                           });
    };
    // Any one of the five signs is enough. Whether that display can actually be reached is not
    // checked here.
    return given("platform") || given("display") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    Q_UNUSED(request);
    return true;
#endif
}

// Returns an empty string for a name that is no command.
QString commandHelp(const QString& name)
{
    for (const Subcommand& command : kSubcommands)
        if (name == QLatin1StringView(command.name))
            return QStringLiteral("Usage: ") + *command.synopsis + QLatin1Char('\n') +
                   *command.help;
    return QString();
}

QStringList commandNames()
{
    QStringList names;
    for (const Subcommand& command : kSubcommands)
        names << QString::fromLatin1(command.name);
    return names;
}

// A name that is no command falls back to the general usage error, with every usage line.
QString commandUsageError(const QString& name, const QString& problem)
{
    for (const Subcommand& command : kSubcommands)
        if (name == QLatin1StringView(command.name))
            return kProgram + QStringLiteral(": ") + problem + QStringLiteral("\nUsage: ") +
                   *command.synopsis + QStringLiteral("\nRun \"tandeo ") + name +
                   QStringLiteral(" --help\" for more.\n");
    return usageError(problem);
}

int runSubcommand(const QString& name, const QStringList& arguments)
{
    for (const Subcommand& command : kSubcommands) {
        if (name != QLatin1StringView(command.name))
            continue;
        // Help alone is printed here with success; any other arguments go to the command's own
        // run.
        if (asksForHelp(arguments)) {
            print(stdout, commandHelp(name));
            return kSuccess;
        }
        return command.run(arguments);
    }
    // A name that is no command is reported with the list of commands, and the exit status is the
    // one for wrong usage.
    print(stderr, usageError(QStringLiteral("unknown command \"%1\"; the commands are %2")
                                 .arg(name, commandList(QStringLiteral(" and ")))));
    return kUsage;
}

// Builds the values the window's fields would hold after opening the project, so generate produces
// the same site. The template menu is rebuilt from the resource folder's catalogue, which lets a
// stored menu index pick the same row.
generator::PageValues openedPageValues(const XMLPrefs::Items& items, const QString& resourceFolder,
                                       const QString& templateFile)
{
    // The template menu as the window fills it from the catalogue.
    const generator::Catalogue catalogue =
        generator::readCatalogue(QDir(resourceFolder).filePath(QStringLiteral("templates.xml")));
    QList<generator::CatalogueRow> templateRows;
    // A readable catalogue gives its rows with the Browse row after them; otherwise the menu is
    // the single no-templates row, and index 0 names it.
    if (catalogue.status == generator::Catalogue::Status::Ok) {
        templateRows = catalogue.rows;
        templateRows.append({generator::kBrowseRow, QString()});
    } else {
        templateRows.append({generator::kNoTemplatesRow, QString()});
    }

    // The number of rows in each of the three popup menus, handed to openedValues; for any other
    // name it is 0.
    const auto rowCount = [&](const QString& name) {
        if (name == QLatin1String("popTemplate"))
            return int(templateRows.size());
        if (name == QLatin1String("popAudio"))
            return kAudioRows;
        if (name == QLatin1String("popChoiceFormat"))
            return kChoiceFormatRows;
        return 0;
    };
    const std::map<QString, project::SettingValue> values = project::openedValues(items, rowCount);
    // values.at needs every named setting in the map; a name that is missing throws
    // std::out_of_range.
    const auto text = [&](const char* name) {
        return lineText(values.at(QLatin1String(name)).text);
    };
    const auto multiLine = [&](const char* name) {
        return multiLineText(values.at(QLatin1String(name)).text);
    };
    // Reads the five numbered fields of a prefix: "txtChoice" gives txtChoice1 to txtChoice5.
    const auto five = [&](const char* prefix) {
        std::array<QString, 5> fields;
        for (std::size_t n = 0; n < fields.size(); ++n)
            fields[n] = lineText(values.at(QLatin1String(prefix) + QString::number(n + 1)).text);
        return fields;
    };

    generator::PageValues v;
    v.productName = text("txtProductName");
    v.salutation = text("txtSalutation");
    v.domain = text("txtDomain");
    v.arAddress = text("txtARAddress");
    v.salesLetterURL = text("txtSalesLetterURL");
    v.thanksURL = text("txtThanksURL");
    v.thanksChecked = values.at(QStringLiteral("chkThanks")).selected;
    v.choicesMode = values.at(QStringLiteral("RadioButton2")).selected;
    v.choiceFormat = values.at(QStringLiteral("popChoiceFormat")).index;
    v.choiceWording = text("txtChoiceWording");
    v.display = five("txtDisplay");
    v.choiceURL = five("txtChoice");
    v.choiceAR = five("txtChoiceAR");
    v.headline = multiLine("txtHeadline");
    v.headlineB = multiLine("txtHeadlineB");
    v.body = multiLine("txtBody");
    v.optin = multiLine("txtOptin");
    v.submit = text("txtSubmit");
    v.testimonial = multiLine("txtTestimonial");
    v.privacyURL = text("txtPrivacyURL");
    v.copyTo = text("txtCopyTo");
    v.description = multiLine("txtDescription");
    v.bullets = values.at(QStringLiteral("lstBullets")).rows;
    v.audio = values.at(QStringLiteral("popAudio")).index;

    // An index outside the rebuilt menu, such as -1, leaves both template row fields at their
    // PageValues defaults.
    const int row = values.at(QStringLiteral("popTemplate")).index;
    if (row >= 0 && row < templateRows.size()) {
        v.templateRowText = templateRows.at(row).text;
        v.templateRowTag = templateRows.at(row).tag;
        // The window asks for the file when the project selects "Browse...".
        if (v.templateRowText.compare(generator::kBrowseRow, Qt::CaseInsensitive) == 0 &&
            !templateFile.isEmpty())
            v.templateRowTag = QFileInfo(templateFile).absoluteFilePath() +
                               QStringLiteral("|User-chosen template|ffffff|n/a");
    }
    return v;
}

int generateCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
        QStringLiteral("Shows the help."));
    const QCommandLineOption overwrite(QStringLiteral("overwrite"),
                                       QStringLiteral("Replaces an earlier site."));
    const QCommandLineOption templateOption(QStringLiteral("template"),
                                            QStringLiteral("The project's own template."),
                                            QStringLiteral("FILE"));
    parser.addOption(help);
    parser.addOption(overwrite);
    parser.addOption(templateOption);
    // The parser expects a program name before the arguments, so "tandeo generate" is put in that
    // place.
    if (!parser.parse(QStringList{kProgram + QStringLiteral(" generate")} + arguments)) {
        print(stderr, usageError(parser.errorText()));
        return kUsage;
    }
    if (parser.isSet(help)) {
        print(stdout, commandHelp(QStringLiteral("generate")));
        return kSuccess;
    }
    const QStringList positional = parser.positionalArguments();
    // Exactly two positional arguments: with three, the third, positional.at(2), is named in the
    // message.
    if (positional.size() != 2) {
        print(stderr, usageError(positional.size() < 2
                                     ? QStringLiteral("generate needs a project file and a folder")
                                     : QStringLiteral("generate takes one project file and one "
                                                      "folder; \"%1\" is one too many")
                                           .arg(positional.at(2))));
        return kUsage;
    }
    const QString projectFile = positional.at(0);
    // Made absolute, so messages, the answer from chooseFolder and the generator all see the full
    // path.
    const QString folder = QFileInfo(positional.at(1)).absoluteFilePath();
    const QString templateFile = parser.value(templateOption);
    // Checked only when --template is given; an empty value or a folder is refused.
    if (parser.isSet(templateOption) && !QFileInfo(templateFile).isFile()) {
        CommandLineDesktop::report(
            QStringLiteral("the template \"%1\" is not a file.").arg(templateFile));
        return kFailure;
    }

    XMLPrefs::Items items;
    try {
        items = project::readProjectFile(projectFile);
    } catch (const PrefsFileError& error) {
        CommandLineDesktop::report(project::unreadableMessage(error));
        return kFailure;
    }

    const QString resources = platform::resourceFolder();
    const generator::PageValues values = openedPageValues(items, resources, templateFile);
    // The window asks for the file of a project whose template is one of its own; here it
    // must be named, and nothing is written without it.
    if (values.templateRowText.compare(generator::kBrowseRow, Qt::CaseInsensitive) == 0 &&
        templateFile.isEmpty()) {
        CommandLineDesktop::report(QStringLiteral(
            "the project's template is a file of its own (\"Browse...\"), which project files "
            "do not record: name it with --template FILE."));
        return kFailure;
    }

    // Refused before the folder is made, so that a refusal leaves no trace.
    if (const QString refused = generator::addressRefusal(values); !refused.isEmpty()) {
        CommandLineDesktop::report(refused);
        return kFailure;
    }

    const QFileInfo target(folder);
    // An existing path that is a file is refused; an existing folder is used as it is.
    if (target.exists() && !target.isDir()) {
        CommandLineDesktop::report(
            QStringLiteral("\"%1\" is not a folder.").arg(QDir::toNativeSeparators(folder)));
        return kFailure;
    }
    // A folder made here goes again when no site could be written into it.
    const bool made = !target.exists();
    // mkpath also makes any missing parent folders.
    if (made && !QDir().mkpath(folder)) {
        CommandLineDesktop::report(QStringLiteral("the folder \"%1\" could not be made.")
                                       .arg(QDir::toNativeSeparators(folder)));
        return kFailure;
    }

    CommandLineDesktop desktop(folder, parser.isSet(overwrite));
    // The guard is destroyed after the generation's return, so every dialog during generateSite
    // reaches the command-line desktop.
    const DesktopInUse inUse(desktop);
    const generator::GenerationResult result =
        generator::generateSite(values, resources, folder, desktop);
    if (result.outcome != generator::GenerationResult::Outcome::Completed) {
        // rmdir removes only an empty folder: when a failed generation left files in a folder it
        // made, the folder stays.
        if (made)
            QDir().rmdir(folder);
        return kFailure;
    }
    // Written to standard error like every other message; standard output carries only help and
    // version text.
    CommandLineDesktop::report(QStringLiteral("Saved at: ") +
                               QDir::toNativeSeparators(QDir(result.dest).absolutePath()));
    return kSuccess;
}

void startWindow(App& app, const QString& file)
{
    app.startUp();
    // A relative name is resolved against the current folder when the program starts.
    const QString project = file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
    // The open event runs once the event loop has started; the file opens after it.
    QTimer::singleShot(0, &app, [&app, project] {
        app.Open();
        if (!project.isEmpty())
            app.openProjectFile(project);
    });
}

int run(int argc, char** argv)
{
    QStringList arguments;
    for (int n = 0; n < argc; ++n) {
        // A name that is not UTF-8 text would be read as another name: refused, not guessed.
        if (const QString shown = platform::undecodableName(QByteArray(argv[n]));
            n > 0 && !shown.isEmpty()) {
            print(stderr, kProgram + QStringLiteral(": \"%1\" cannot be used: %2.")
                                         .arg(shown, platform::undecodableNameReason()));
            return kUsage;
        }
        arguments << QString::fromLocal8Bit(argv[n]);
    }
    // Set before parse, so help and version are available without any application object.
    QCoreApplication::setApplicationName(QStringLiteral("Tandeo"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(tandeo::kVersionString));

    const Request request = parse(arguments);
    switch (request.kind) {
    case Request::Kind::Help:
    case Request::Kind::Version:
        print(stdout, request.text);
        return kSuccess;
    case Request::Kind::Usage:
        print(stderr, request.text);
        return kUsage;
    case Request::Kind::Subcommand: {
        // No window: the plain application object needs no display.
        QCoreApplication core(argc, argv);
        return runSubcommand(request.subcommand, request.arguments);
    }
    case Request::Kind::Window:
        // Only the window path continues past the switch.
        break;
    }

    // Without a display the window's application object would end the program with the
    // toolkit's own message; say it plainly instead.
    if (!displayAvailable(request)) {
        print(stderr, kProgram +
                          QStringLiteral(": the window needs a display and none was "
                                         "found (DISPLAY is not set); the commands ") +
                          commandList(QStringLiteral(" and ")) +
                          QStringLiteral(" run without one."));
        return kFailure;
    }

    // The window's application object takes argc and argv, which include the toolkit options that
    // parse set aside.
    App app(argc, argv);
    startWindow(app, request.file);
    // The exit status of the event loop passes through finishRun, and run returns what finishRun
    // gives back.
    return app.finishRun(app.exec());
}

} // namespace commandline
