#pragma once
// The main bundle: where the program finds its run-time files (configuration, model,
// templates). Built, they lie in "Resources" beside the executable; installed, in the data
// folder of the installation (PREFIX/share/devada), found from the executable's own folder
// (PREFIX/bin). Neither the working folder nor the prefix matters. Needs the application
// object (the executable's folder comes from it).
#include <QString>

namespace foundation {

// The folder of the run-time files.
QString mainBundleResourcesPath();
// True when no "Resources" folder lies beside the executable: the program runs installed.
bool mainBundleIsInstalled();

} // namespace foundation
