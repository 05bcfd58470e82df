#pragma once
// The installed program's own database. Started without DEVADA_DATABASE, an installed program
// works on the demo database of its user's data folder (ZELApplicationOC::defaultDatabaseFolder):
// the first start creates it there, with the user who starts it on the access list.
#include <QString>

namespace devada::app {

// The file the start-up will open when it is the installed program's own database and it does
// not exist yet: created now (scale 1, about a second). Runs after the models are loaded.
// Answers the reason of a failure, in French (empty: nothing to do, or done); the start-up
// then reports the missing database as it reports any.
QString createDefaultDatabaseIfAbsent();

} // namespace devada::app
