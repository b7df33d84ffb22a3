#pragma once
#include <gtest/gtest.h>

#include "data/dmdb.h"

#include <QTemporaryDir>

#include <memory>

// Runs a test once on SQLite (a new database in a temporary folder) and once on
// PostgreSQL (a new schema in the database named by AMBROVEX_TEST_PG). Without
// that variable the PostgreSQL half is skipped with a message, unless
// AMBROVEX_REQUIRE_PG is set, as under `make test`, where it fails instead.
class DbFixture : public ::testing::TestWithParam<SqlEngineKind> {
protected:
    void SetUp() override;
    void TearDown() override;

    TdmDB &db() { return *m_db; }
    SqlEngineKind engineKind() const { return GetParam(); }
    bool isPg() const { return GetParam() == SqlEngineKind::Postgres; }

    // A second database module on the same database: another copy of the program.
    std::unique_ptr<TdmDB> openSecond();
    // Opens a new engine on the same database.
    std::unique_ptr<IDbEngine> openEngine();
    QString folder() const { return m_dir.path(); }

private:
    std::unique_ptr<TdmDB> m_db;
    QTemporaryDir m_dir;
    QString m_pgSchema;
};

// libpq connection string of the test server, or empty.
QString testPgConnInfo();
// Same server, another database.
QString testPgConnInfo(const QString &database);
// Runs one statement on the test server's maintenance database.
void testPgAdminExec(const QString &sql);

std::string engineParamName(const ::testing::TestParamInfo<SqlEngineKind> &info);

#define INSTANTIATE_DB_TEST(Suite)                                                                               \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(SqlEngineKind::Sqlite, SqlEngineKind::Postgres), \
                             engineParamName)
