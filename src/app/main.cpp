// DEVADA: the program entry. --help and --version are answered first, without a display; the
// embedded engine's stored procedures are registered before anything opens the database.
#include "app/CommandLine.h"
#include "app/StartupTiming.h"
#include "app/Superviseur.h"
#include "db/Database.h"

int main(int argc, char *argv[])
{
    startuptiming::mark("main");
    if (const std::optional<int> answered = devada::app::answerInformationRequest(argc, argv))
        return *answered;
    devada::db::registerSQLiteProcedures();
    return Superviseur::NSApplicationMain(argc, argv);
}
