// DEVADA: the program entry. The embedded engine's stored procedures are registered before
// anything opens the database.
#include "app/StartupTiming.h"
#include "app/Superviseur.h"
#include "db/Database.h"

int main(int argc, char *argv[])
{
    startuptiming::mark("main");
    devada::db::registerSQLiteProcedures();
    return Superviseur::NSApplicationMain(argc, argv);
}
