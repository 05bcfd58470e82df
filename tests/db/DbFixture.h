#pragma once
// A fresh SQLite file built from the embedded schema plus a small fixture, one per test.
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>

class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fixture rows: years 2023 and 2024 (current), one diploma with specialisations 1000-1003,
    // habilitations 7 and 8 (1000, 2024), 9 (1001, 2023); logins 0, 3, 5, 6 (not valid);
    // rights 12 (3 on 7), 15 (5 on 8), 16 (3 on 8); a preference of login 3; a small tree.
    void loadFixture();
    // Runs a registered procedure inside a transaction, as the adaptor does: commit on
    // success, rollback and rethrow on failure.
    QVariantMap call(const QString &name, const QVariantMap &args);
    // Every row of every table, as text: equal snapshots mean nothing was written.
    QString snapshot();
    QVariant value(const QString &sql);
    qint64 count(const QString &sql) { return value(sql).toLongLong(); }
    QList<QVariantList> rows(const QString &sql);

    QTemporaryDir dir;
    QString file;
    QString connection;
    QSqlDatabase db;
};
