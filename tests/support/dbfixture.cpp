/*
 * Gives each parameterised test a fresh database module: on SQLite a database in a temporary
 * folder, on PostgreSQL a schema of its own on the server named by AMBROVEX_TEST_PG, reached by
 * putting that schema first in search_path. SetUp builds and connects the module, openEngine and
 * openSecond open further connections to the same data, and TearDown disconnects before dropping
 * the schema.
 */
#include "support/dbfixture.h"

#include "data/pgengine.h"
#include "data/sqliteengine.h"
#include "records/personops.h"

#include <QCoreApplication>

#include <atomic>

namespace {
// Shared by all fixtures of the process; with the pid it makes each schema name unique, e.g.
// amb_t_4242_3 for the third PostgreSQL test of process 4242.
std::atomic<int> g_dbCounter{0};
}

QString testPgConnInfo()
{
    return qEnvironmentVariable("AMBROVEX_TEST_PG");
}

QString testPgConnInfo(const QString &database)
{
    // A keyword given twice: libpq takes the last one.
    return testPgConnInfo() + QStringLiteral(" dbname=") + database;
}

void testPgAdminExec(const QString &sql)
{
    PgEngine admin;
    admin.openConnInfo(testPgConnInfo());
    admin.execScript(sql);
}

std::string engineParamName(const ::testing::TestParamInfo<SqlEngineKind> &info)
{
    return info.param == SqlEngineKind::Sqlite ? "SQLite" : "PostgreSQL";
}

void DbFixture::SetUp()
{
    m_db = std::make_unique<TdmDB>();
    InstallPersonNames(*m_db);
    if (GetParam() == SqlEngineKind::Sqlite) {
        ASSERT_TRUE(m_dir.isValid());
        m_db->CreateLocal(m_dir.path());
        return;
    }
    if (testPgConnInfo().isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("AMBROVEX_REQUIRE_PG"))
            FAIL() << "AMBROVEX_TEST_PG is not set but PostgreSQL tests are required";
        GTEST_SKIP() << "PostgreSQL tests skipped: AMBROVEX_TEST_PG is not set (make test sets it)";
    }
    // A schema of its own per test: much cheaper than a database, just as separate.
    m_pgSchema = QStringLiteral("amb_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_dbCounter);
    testPgAdminExec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1").arg(m_pgSchema));
    m_db->ConnectEngine(openEngine());
}

std::unique_ptr<IDbEngine> DbFixture::openEngine()
{
    if (GetParam() == SqlEngineKind::Sqlite) {
        auto e = std::make_unique<SqliteEngine>();
        e->open(TdmDB::databaseFile(m_dir.path()), false);
        return e;
    }
    auto e = std::make_unique<PgEngine>();
    // The schema comes before public in search_path, so unqualified names resolve to this test's
    // tables.
    e->openConnInfo(testPgConnInfo() + QStringLiteral(" options='-c search_path=%1,public'").arg(m_pgSchema));
    return e;
}

std::unique_ptr<TdmDB> DbFixture::openSecond()
{
    auto second = std::make_unique<TdmDB>();
    InstallPersonNames(*second);
    second->ConnectEngine(openEngine());
    return second;
}

void DbFixture::TearDown()
{
    // Disconnect runs before the drop so this test's own connection is gone when the schema is
    // removed.
    if (m_db)
        m_db->Disconnect();
    m_db.reset();
    if (!m_pgSchema.isEmpty()) {
        try {
            testPgAdminExec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_pgSchema));
        } catch (const std::exception &e) {
            ADD_FAILURE() << "Could not drop the test database: " << e.what();
        }
    }
}
