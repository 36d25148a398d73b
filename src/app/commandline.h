#pragma once

#include "generator/generation.h"
#include "project/projectfile.h"

#include <QString>
#include <QStringList>

class App;

// The program's command line:
//   tandeo [FILE.tdo]                                     the window, with the project opened
//   tandeo generate PROJECT.tdo OUTPUT-FOLDER [--overwrite] [--template FILE]
//                                                          writes the site, no window, no display
//   tandeo publish [--delete] SITE-FOLDER URL              uploads a site, no window
//   tandeo download-signups URL CSV-FILE                   saves the sign-ups, no window
// Exit statuses: 0 success, 1 failure, 2 wrong usage. Messages go to standard error.
namespace commandline {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// What the command line asks for.
struct Request {
    enum class Kind {
        Window,     // start the window; file names a project to open, or is empty
        Subcommand, // run a command without a window
        Help,       // print text on standard output and end
        Version,    // print text on standard output and end
        Usage,      // wrong usage: print text on standard error and end with kUsage
    };
    Kind kind = Kind::Window;
    QString file;               // Window: the project file as given
    QString subcommand;         // Subcommand: its name
    QStringList arguments;      // Subcommand: the arguments after its name
    QString text;               // Help, Version, Usage: what to print
    QStringList toolkitOptions; // Window: Qt's own options (-platform, -style, ...) as given
};

// Reads the arguments (the program's name first). Needs no application object, so that the
// application class can be chosen from the result.
Request parse(const QStringList& arguments);

// True for the names of the commands that run without a window.
bool isSubcommand(const QString& name);

// The commands that run without a window, in the order the help lists them.
QStringList commandNames();

// A command's help: its usage line and what it does, as "tandeo COMMAND --help" prints it.
QString commandHelp(const QString& name);

// The text for wrong usage of a command: what is wrong, its usage line and where to read more.
QString commandUsageError(const QString& name, const QString& problem);

// True when the window can reach a display: a platform or display named among Qt's options,
// or in the environment.
bool displayAvailable(const Request& request);

// Runs a command without a window (arguments after its name) and returns its exit status.
// Needs a QCoreApplication.
int runSubcommand(const QString& name, const QStringList& arguments);

// `tandeo generate`: arguments after the word "generate".
int generateCommand(const QStringList& arguments);

// The rows of the window's audio and choice-format menus, which a project's stored row is
// checked against.
inline constexpr int kAudioRows = 3;
inline constexpr int kChoiceFormatRows = 2;

// The page values the window holds after opening these items in a fresh run with the
// template catalogue of the resource folder. A project whose template row is "Browse..." uses
// templateFile (empty: none, as when the user cancels the window's file dialog).
generator::PageValues openedPageValues(const XMLPrefs::Items& items, const QString& resourceFolder,
                                       const QString& templateFile);

// Starts the window as the program does: start-up, the application's open event, and then the
// project file named on the command line, opened as File > Open opens it.
void startWindow(App& app, const QString& file);

// The whole program: main() hands over at once.
int run(int argc, char** argv);

} // namespace commandline
