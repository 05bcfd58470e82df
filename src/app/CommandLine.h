#pragma once
// The program's command line. --help and --version are answered in French before any window
// system is needed, so they work on a server without display; Qt's own options (-platform,
// -style…) go on to Qt; anything else is refused with a French message and status 2.
#include <QString>
#include <QStringList>
#include <optional>

namespace devada::app {

// What the program prints and the status it ends with.
struct CommandLineAnswer {
    int status = 0;
    QString out;
    QString err;
};

// True when the arguments (the program's name first) ask for --help or --version. Needs no
// application object; unknown options are left for the full check.
bool asksForInformation(const QStringList &arguments);
// The answer to --help or --version. Qt's French texts must be installed for the help's
// headings to be French.
CommandLineAnswer informationAnswer(const QStringList &arguments);
// The refusal of an option or argument the program does not know, once Qt has taken its own
// options from the arguments; nothing when they are all known.
std::optional<CommandLineAnswer> refusal(const QStringList &arguments);

// main's side: prints an answer and gives its status.
int print(const CommandLineAnswer &answer);
// Answers --help or --version before the program starts (an application object of its own,
// with Qt's French texts); nothing when the program is to start.
std::optional<int> answerInformationRequest(int argc, char *argv[]);

} // namespace devada::app
