/*
 * Checks and answers the program's command line with one French option set, rebuilt in a fresh
 * QCommandLineParser for each question. The questions are: is --help or --version asked, what is
 * their answer, and is any argument unknown. Each answer is a CommandLineAnswer (status, stdout
 * text, stderr text), and only print writes it, so the checks themselves print nothing.
 * answerInformationRequest runs the first two checks under a short-lived QCoreApplication, so Qt's
 * French texts are installed before the help is built.
 */
#include "app/CommandLine.h"

#include "platform/foundation/Translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace devada::app {

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

// The options the program knows; --help and --version carry French descriptions of their own.
void describe(QCommandLineParser &parser)
{
    // In this mode a single-dash word such as -platform is read as one long option, not as the
    // letters p, l, a…
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("DEVADA : les logins des applications de scolarité et leurs droits sur les diplômes.\n"
                       "\n"
                       "Variable d'environnement :\n"
                       "  DEVADA_DATABASE  la base de données : un fichier SQLite (chemin relatif au dossier\n"
                       "                   de lancement) ou postgresql://utilisateur@hôte:port/base.\n"
                       "                   Sans elle, le programme installé travaille sur la base de\n"
                       "                   démonstration de l'utilisateur, créée au premier lancement dans\n"
                       "                   ~/.local/share/devada/ (ou $XDG_DATA_HOME/devada/)."));
    parser.addOption(QCommandLineOption({QStringLiteral("h"), kHelp}, QStringLiteral("Affiche cette aide.")));
    parser.addOption(
        QCommandLineOption({QStringLiteral("v"), kVersion}, QStringLiteral("Affiche la version du programme.")));
}

QString programName(const QStringList &arguments)
{
    // Keeps only the file name: /usr/bin/devada gives devada. An empty list gives "devada".
    return arguments.isEmpty() ? QStringLiteral("devada") : QFileInfo(arguments.first()).fileName();
}

} // namespace

bool asksForInformation(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    parser.parse(arguments); // Qt's own options are unknown here: they do not stop the look
    return parser.isSet(kHelp) || parser.isSet(kVersion);
}

CommandLineAnswer informationAnswer(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    parser.parse(arguments);
    if (parser.isSet(kVersion))
        return {0, QStringLiteral("DEVADA %1\n").arg(QStringLiteral(DEVADA_VERSION)), {}};
    // Qt's usage line names the program as the process was started (a whole path); the help
    // names it by its name.
    QString help = parser.helpText();
    const QString started = QCoreApplication::arguments().value(0);
    // Only the first occurrence of the started name is replaced. Help that does not contain it is
    // left as it is.
    if (const qsizetype at = help.indexOf(started); !started.isEmpty() && at >= 0)
        help.replace(at, started.size(), programName(arguments));
    return {0, help, {}};
}

std::optional<CommandLineAnswer> refusal(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    QString problem;
    // A parse error (unknown option, missing value) is reported first. Otherwise the first
    // positional argument is refused, since the program takes none.
    if (!parser.parse(arguments))
        problem = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        problem = QStringLiteral("argument inattendu : « %1 ».").arg(parser.positionalArguments().first());
    if (problem.isEmpty())
        return std::nullopt;
    const QString name = programName(arguments);
    // %1 takes the program name twice: "devada : argument inattendu : « x ».\nVoir « devada --help
    // ».", with status 2 on stderr.
    return CommandLineAnswer{2, {}, QStringLiteral("%1 : %2\nVoir « %1 --help ».\n").arg(name, problem)};
}

int print(const CommandLineAnswer &answer)
{
    std::fputs(answer.out.toLocal8Bit().constData(), stdout);
    std::fputs(answer.err.toLocal8Bit().constData(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    return answer.status;
}

std::optional<int> answerInformationRequest(int argc, char *argv[])
{
    QStringList arguments;
    // Arguments are decoded from argv in the locale's encoding, because no application object
    // exists yet.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!asksForInformation(arguments))
        return std::nullopt;
    // The QCoreApplication lives only until this function returns, so the caller can build its own
    // application object once nullopt comes back.
    QCoreApplication core(argc, argv);
    foundation::installQtFrenchTranslations();
    return print(informationAnswer(QCoreApplication::arguments()));
}

} // namespace devada::app
