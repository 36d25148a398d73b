// The command line's arguments (NUL-separated, the program's name first) on arbitrary text:
// every reading is one of the outcomes, a command without a window is one the program has,
// and wrong usage always prints the usage lines.

#include "app/commandline.h"
#include "fuzzinput.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList arguments = fuzzing::bytes(data, size).isEmpty()
                                ? QStringList()
                                : QString::fromUtf8(fuzzing::bytes(data, size)).split(QChar(0));
    arguments.prepend(QStringLiteral("tandeo"));
    const commandline::Request request = commandline::parse(arguments);
    using Kind = commandline::Request::Kind;
    switch (request.kind) {
    case Kind::Window:
        check(request.subcommand.isEmpty(), "the window runs no command");
        break;
    case Kind::Subcommand:
        check(commandline::isSubcommand(request.subcommand), "a command the program has");
        break;
    case Kind::Help:
    case Kind::Version:
        check(!request.text.isEmpty(), "help and version print something");
        break;
    case Kind::Usage:
        check(request.text.contains(QLatin1String("Usage: tandeo")), "wrong usage shows the usage");
        break;
    }
    return 0;
}
