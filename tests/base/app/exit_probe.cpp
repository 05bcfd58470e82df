// Started by test_base as a child process: brings the application base up on the database of
// the bundle given as second argument, reads a parameter, and ends the way the first argument
// says. The exit status is what the test checks.
#include "base/ZELApplicationOC.h"

#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    ZELApplicationOC::setMainBundlePath(QString::fromLocal8Bit(argv[2]));
    auto *app = new ZELApplicationOC;
    if (!app->initAccesBase())
        return 3;
    app->getStringValue(QStringLiteral("KEVA_USER"));
    if (std::strcmp(argv[1], "terminate") == 0) {
        app->terminate(nullptr); // ends the process from inside
        return 4;
    }
    if (std::strcmp(argv[1], "delete") == 0)
        delete app;
    // "leave": the application object outlives main, as it does when the program returns.
    return 0;
}
