// The program's command line and Qt's own texts: what is answered before the program starts,
// what is refused, and in which language.
#include "app/CommandLine.h"
#include "platform/foundation/Translations.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using devada::app::CommandLineAnswer;

namespace {

// The command-line functions expect the program path as the first argument, as it comes in argv.
QStringList program(QStringList arguments)
{
    arguments.prepend(QStringLiteral("/opt/devada/bin/devada"));
    return arguments;
}

TEST(CommandLine, OnlyHelpAndVersionAreAnsweredBeforeTheStart)
{
    // Each case lists the arguments that follow the program name and whether they get an answer
    // before the start.
    const struct {
        QStringList arguments;
        bool answered;
    } cases[] = {
        {{}, false},
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--version"}, true},
        {{"-v"}, true},
        {{"-platform", "offscreen", "--version"}, true},
        // Qt's own options are whole words: their letters are not -v or -h.
        {{"-reverse"}, false},
        {{"-stylesheet", "style.qss"}, false},
        {{"--bogus"}, false}, // refused later, once Qt has taken its own options
    };
    // A failing case prints its arguments.
    for (const auto &c : cases)
        EXPECT_EQ(devada::app::asksForInformation(program(c.arguments)), c.answered)
            << c.arguments.join(' ').toStdString();
}

TEST(CommandLine, HelpAndVersionSpeakFrench)
{
    // Each French test installs Qt's French translations first and stops if they cannot be
    // installed.
    ASSERT_TRUE(foundation::installQtFrenchTranslations());
    const CommandLineAnswer help = devada::app::informationAnswer(program({"--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Utilisation : devada [options]")) << help.out.toStdString();
    // Each of these pieces must appear somewhere in the help text.
    for (const char *part : {"--version", "Affiche cette aide.", "DEVADA_DATABASE", "~/.local/share/devada/"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(part))) << part;
    EXPECT_TRUE(help.err.isEmpty());

    const CommandLineAnswer version = devada::app::informationAnswer(program({"-v"}));
    EXPECT_EQ(version.status, 0);
    // The version line must start with "DEVADA" followed by a number of the form major.minor.
    EXPECT_TRUE(version.out.contains(QRegularExpression("^DEVADA \\d+\\.\\d+"))) << version.out.toStdString();
}

TEST(CommandLine, WhatTheProgramDoesNotKnowIsRefusedInFrench)
{
    ASSERT_TRUE(foundation::installQtFrenchTranslations());
    // An empty command line is not refused.
    EXPECT_FALSE(devada::app::refusal(program({})));
    const struct {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{"--bogus"}, "devada : Option inconnue \"bogus\"."},
        {{"base.sqlite"}, "devada : argument inattendu : « base.sqlite »."},
    };
    for (const auto &c : cases) {
        const std::optional<CommandLineAnswer> refused = devada::app::refusal(program(c.arguments));
        ASSERT_TRUE(refused) << c.message;
        // A refusal ends with status 2 and writes only to the error stream: the message, then a
        // line that points to --help.
        EXPECT_EQ(refused->status, 2);
        EXPECT_TRUE(refused->out.isEmpty());
        EXPECT_EQ(refused->err, QString::fromUtf8(c.message) + QStringLiteral("\nVoir « devada --help ».\n"));
    }
}

TEST(QtTranslations, StandardButtonsSpeakFrench)
{
    ASSERT_TRUE(foundation::installQtFrenchTranslations());
    // The button texts come from Qt's translations. The Yes button keeps its mnemonic ampersand.
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save | QDialogButtonBox::Yes);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Enregistrer"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Oui"));
}

} // namespace
