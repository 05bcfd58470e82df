// Optimistic locking on PostgreSQL: two connections to one database.
#include "PgFixture.h"

#include "db/LockingCases.h"

#include <QUrl>

TEST_F(PgTest, ASaveOverAnotherDesksChangeIsRefusedAndWritesNothing)
{
    loadFixture();
    QUrl url(pgtest::serverURL());
    url.setPath(QLatin1Char('/') + database);
    locking_cases::expectNoSilentOverwrite(
        [&] { return std::make_unique<locking_cases::Desk>(QVariantMap{{"URL", url.toString()}}); },
        [&](int key, const char *column) {
            return value(QStringLiteral("SELECT %1 FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = %2").arg(QLatin1String(column)).arg(key))
                .toString();
        });
}
