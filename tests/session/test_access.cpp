/*
 * Checks how TAccess turns one staff member's Access rows into an overall level and per-item
 * rights. store() writes rows straight into the Access table. Each test then calls LoadRights for
 * a staff ID and reads Level and the right getters. A single TAccess object is reused across those
 * calls, so every LoadRights must replace what the previous one loaded.
 */
#include "support/dbfixture.h"

#include "data/sqlhelpers.h"
#include "maintenance/newdatabase.h"
#include "session/access.h"

namespace {

// One Access row to insert. readOnly and report default to false and 0, so {2, 3} means staff 2,
// resource 3, writable, with no report.
struct Row {
    qint64 staff;
    int resource;
    bool readOnly = false;
    qint64 report = 0;
};

} // namespace

class AccessTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Rights"));
    }
    void store(const QList<Row> &rows)
    {
        for (const Row &r : rows)
            db().ExecSQL(QStringLiteral("INSERT INTO Access (ID, Staff_ID, Resource, Report_ID, ReadOnly, CR_Staff_ID, "
                                        "UP_Staff_ID) VALUES (%1, %2, %3, %4, %5, 0, 0)")
                             .arg(SQLInt(++m_id), SQLInt(r.staff), SQLInt(r.resource), SQLInt(r.report),
                                  SQLBool(r.readOnly)));
    }
    // Holds the last ID used. store() pre-increments it, so the first row gets 101 and IDs stay
    // distinct across calls within one test.
    qint64 m_id = 100;
};

TEST_P(AccessTest, TheBroadestLevelRowDecides)
{
    // Staff 1 has no rows. By the expectations below, resource 1 gives Supervisor, 2 gives Full, 3
    // gives ReadOnly and 104 gives Custom. Staff 2 holds both 3 and 2 and comes out Full.
    store({{2, 3}, {2, 2}, {3, 1}, {3, 3}, {4, 3}, {5, 104}});
    struct Case {
        qint64 staff;
        AccessLevel level;
        AccessRight anyRight;
    };
    const Case cases[] = {
        {1, AccessLevel::NoAccess, AccessRight::None},   // no rows at all
        {2, AccessLevel::Full, AccessRight::Full},        // read-only and full rows: full
        {3, AccessLevel::Supervisor, AccessRight::Full},
        {4, AccessLevel::ReadOnly, AccessRight::ReadOnly},
        {5, AccessLevel::Custom, AccessRight::None},
    };
    TAccess access(&db());
    for (const Case &c : cases) {
        access.LoadRights(c.staff);
        EXPECT_EQ(access.StaffID(), c.staff);
        EXPECT_EQ(access.Level(), c.level) << c.staff;
        // At a non-custom level the same right applies to any view, editor or report ID. A custom
        // level with no matching row gives None.
        EXPECT_EQ(access.ViewRight(3), c.anyRight) << c.staff;
        EXPECT_EQ(access.EditorRight(9), c.anyRight) << c.staff;
        EXPECT_EQ(access.ReportRight(77), c.anyRight) << c.staff;
        EXPECT_EQ(access.IsSupervisor(), c.level == AccessLevel::Supervisor);
    }
}

TEST_P(AccessTest, CustomRightsPerResourceAndReport)
{
    // The asserts pair resource 104 with ViewRight(4), 209 with EditorRight(9) and 315 with
    // CategoryRight(15). The two resource 500 rows are told apart by report ID. Staff 8's row must
    // not leak into staff 7's rights.
    store({{7, 104, false},
           {7, 209, true},
           {7, 209, false}, // a later row for the same resource does not count
           {7, 300 + 15, false},
           {7, 403, false},
           {7, 500, true, 77},
           {7, 500, false, 78},
           {8, 104, true}});
    TAccess access(&db());
    access.LoadRights(7);
    ASSERT_EQ(access.Level(), AccessLevel::Custom);
    EXPECT_EQ(access.ViewRight(4), AccessRight::Full);
    EXPECT_EQ(access.ViewRight(3), AccessRight::None);
    EXPECT_EQ(access.EditorRight(9), AccessRight::ReadOnly);
    EXPECT_EQ(access.EditorRight(2), AccessRight::None);
    EXPECT_EQ(access.CategoryRight(15), AccessRight::Full);
    EXPECT_EQ(access.FeatureRight(afClinicalHistory), AccessRight::Full);
    EXPECT_EQ(access.FeatureRight(afSendSMS), AccessRight::None);
    EXPECT_EQ(access.ReportRight(77), AccessRight::ReadOnly);
    EXPECT_EQ(access.ReportRight(78), AccessRight::Full);
    EXPECT_EQ(access.ReportRight(79), AccessRight::None);
    // Other rows carry report 0: they are no report rights.
    EXPECT_EQ(access.ReportRight(0), AccessRight::None);
    // Seven rows for staff 7, counting the ignored second 209 row: the loaded rows keep duplicates
    // even though only the first one decides.
    EXPECT_EQ(access.rows().rowCount(), 7);

    try {
        access.RequireSupervisor(QStringLiteral("Unable to Reset Password"));
        FAIL();
    } catch (const EFriendlyException &e) {
        // The message is the explanation, a vertical bar, then the caption passed in.
        EXPECT_EQ(e.message(), QStringLiteral("You need to be logged on as a supervisor.|Unable to Reset Password"));
    }
    store({{9, 1}});
    access.LoadRights(9);
    EXPECT_NO_THROW(access.RequireSupervisor(QStringLiteral("x")));
}

INSTANTIATE_DB_TEST(AccessTest);
