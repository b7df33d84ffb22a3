#include "support/dbfixture.h"

namespace {

class StatementReuseDb : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        db().ExecSQL(QStringLiteral("CREATE TABLE Thing (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(10))"));
        for (int id = 1; id <= 4; ++id)
            db().ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Name) VALUES (%1, 'Thing %1')").arg(id));
    }

    QString nameOf(qint64 id)
    {
        auto r = db().OpenQueryParams(QStringLiteral("SELECT ID, Name FROM Thing WHERE (ID=:ID)"),
                                      {{QStringLiteral("ID"), QVariant(id)}});
        return r->next() ? r->value(1).toString() : QStringLiteral("<none>");
    }
};

// A query with parameters asked again and again (a server prepares it the second time)
// reads each row's own values, and goes on working after its table has changed.
TEST_P(StatementReuseDb, RepeatedQueriesReadTheirOwnRowsAndFollowTableChanges)
{
    for (int round = 0; round < 3; ++round)
        for (qint64 id = 1; id <= 4; ++id)
            ASSERT_EQ(nameOf(id), QStringLiteral("Thing %1").arg(id)) << "round " << round;
    EXPECT_EQ(nameOf(99), QStringLiteral("<none>"));

    // The column's type changes under the prepared statement (the server then refuses
    // the old plan); outside a transaction the caller never hears of it.
    if (isPg())
        db().ExecSQL(QStringLiteral("ALTER TABLE Thing ALTER COLUMN Name TYPE VARCHAR(40)"));
    db().ExecSQL(QStringLiteral("UPDATE Thing SET Name = 'A much longer name now' WHERE ID = 2"));
    EXPECT_EQ(nameOf(2), QStringLiteral("A much longer name now"));
    EXPECT_EQ(nameOf(2), QStringLiteral("A much longer name now"));

    // Inside a transaction too, as long as the result keeps its columns.
    db().BeginTrans();
    db().ExecSQL(QStringLiteral("UPDATE Thing SET Name = 'In a transaction' WHERE ID = 3"));
    EXPECT_EQ(nameOf(3), QStringLiteral("In a transaction"));
    db().RollbackTrans();
    EXPECT_EQ(nameOf(3), QStringLiteral("Thing 3"));
}

// A statement the engine refuses is reported the same way the first time and every time
// after, also when it would have been prepared.
TEST_P(StatementReuseDb, ARefusedStatementIsReportedEveryTime)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            db().OpenQueryParams(QStringLiteral("SELECT NoSuchColumn FROM Thing WHERE (ID=:ID)"),
                                 {{QStringLiteral("ID"), QVariant(qint64(1))}});
            ADD_FAILURE() << "attempt " << attempt << " was not refused";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("nosuchcolumn"), Qt::CaseInsensitive))
                << "attempt " << attempt << ": " << e.message().toStdString();
        }
    }
    EXPECT_EQ(nameOf(1), QStringLiteral("Thing 1"));
}

INSTANTIATE_DB_TEST(StatementReuseDb);

} // namespace
