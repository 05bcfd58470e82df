#pragma once
// One QApplication for the whole test binary, created before the first test.
#include <QApplication>
#include <gtest/gtest.h>

namespace testsupport {
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "test";
            static char *argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
};
inline const auto *const kQtAppEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
} // namespace testsupport
