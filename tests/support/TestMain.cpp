// The one main of every test binary: the process's QApplication, the kit's as the program has
// it (offscreen unless the caller chose a platform, Fusion style as the program uses), then
// every test.
#include "platform/appkit/Application.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    appkit::EventLoopApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    return RUN_ALL_TESTS();
}
