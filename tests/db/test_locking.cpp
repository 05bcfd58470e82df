// Optimistic locking on SQLite: two connections to one file.
#include "DbFixture.h"
#include "LockingCases.h"

TEST_F(DbTest, ASaveOverAnotherDesksChangeIsRefusedAndWritesNothing)
{
    loadFixture();
    locking_cases::expectNoSilentOverwrite(
        [&] { return std::make_unique<locking_cases::Desk>(QVariantMap{{"databaseFile", file}}); },
        [&](int key, const char *column) {
            return value(QStringLiteral("SELECT %1 FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = %2").arg(QLatin1String(column)).arg(key))
                .toString();
        });
}
