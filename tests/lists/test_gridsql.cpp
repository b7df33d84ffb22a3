/*
 * Tests the SQL behind the grid lists. This covers the column choices for each grid class, the
 * text rewriting that adds search, HAVING, clinic and recycle-bin conditions to a list query, and
 * the store for saved grid layouts. The plain-text tests need no database. GridSqlDbTest builds
 * the schema and fills sample data in SetUp, and each parameterised test then runs the generated
 * queries on the engine and compares the rows with direct queries on Per and App. The helpers in
 * the anonymous namespace insert rows and reduce result tables to column-name lists and ID sets,
 * so results can be compared without regard to order.
 */
#include "support/dbfixture.h"

#include "base/exceptions.h"
#include "data/baserec.h"
#include "data/schema.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "lists/gridlayouts.h"
#include "lists/gridsql.h"
#include "maintenance/newdatabase.h"
#include "maintenance/sampledata.h"
#include "records/personname.h"
#include "records/personops.h"
#include "records/recfields.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>


namespace {

// A row written the way the record classes write it: references 0, booleans false.
qint64 addRow(TdmDB &db, int tableNumber, const QList<QPair<QString, QVariant>> &values)
{
    // The record is built from the table's schema field definitions. Clear runs before the given
    // values are set, so unlisted fields keep the record class's defaults. Callers use the value
    // returned by Save(true) as the new row's ID, for example the payment a refund points to.
    const QString table = tableName(tableNumber);
    TBaseRec rec(QStringLiteral("T") + table, tableNumber, schemaFieldDefs(table), &db);
    rec.Clear();
    rec.SetID(-1);
    for (const auto &v : values)
        rec.SetField(v.first, v.second);
    return rec.Save(true);
}

// The result column names a query text promises: the aliases of its select list.
QStringList aliasesOf(const QString &sql)
{
    // Only the text before the first " FROM " is scanned. For "SELECT Per.ID AS ID, Per.Lastname
    // AS Lastname FROM Per" this gives ID, Lastname. If there is no " FROM ", left(-1) keeps the
    // whole string.
    const int from = sql.indexOf(QStringLiteral(" FROM "));
    const QString list = sql.left(from);
    static const QRegularExpression as(QStringLiteral(R"(\bAS\s+(\w+))"));
    QStringList out;
    for (auto it = as.globalMatch(list); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

QStringList columnNames(const TMemTable &t)
{
    QStringList out;
    for (const FieldDef &f : t.columns())
        out << f.name;
    return out;
}

QSet<qint64> ids(const TMemTable &t)
{
    QSet<qint64> out;
    // Each row's ID goes into a set, so comparisons ignore row order and duplicates.
    const int c = t.fieldByName(QStringLiteral("ID"));
    for (int r = 0; r < t.rowCount(); ++r)
        out.insert(LargeIntValue(t.value(r, c)));
    return out;
}

} // namespace

TEST(GridSql, UnknownClassNameIsRefused)
{
    try {
        // An unknown grid class name must raise EAmbrovexError with this exact message, not return
        // an empty column list.
        GridFieldChoices(QStringLiteral("TGridNothingFrame"));
        FAIL() << "no error";
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("dmDB.GetGridSQL failed : Unknown classname : TGridNothingFrame"));
    }
}

TEST(GridSql, ConditionsGoIntoEveryPartOfTheLastSelect)
{
    struct Case {
        const char *sql;
        GridRefreshRequest request;
        const char *expected;
    };
    // clinicFilter is switched on only when a clinic expression is passed, and clinicID is fixed
    // at 7, so every clinic case expects "=7".
    const auto request = [](const QString &condition, const QString &having = {}, bool deleted = false,
                            const QString &clinicExpression = {}) {
        GridRefreshRequest r;
        r.condition = condition;
        r.havingCondition = having;
        r.showDeleted = deleted;
        r.clinicFilter = !clinicExpression.isEmpty();
        r.clinicID = 7;
        r.clinicExpression = clinicExpression;
        return r;
    };
    const GridRefreshRequest where = request(QStringLiteral("(A=1)"));
    const GridRefreshRequest anyOf = request(QStringLiteral("(A=1)  OR (B=2)"));
    const GridRefreshRequest having = request(QString(), QStringLiteral("(SUM(X)>0)"));
    const GridRefreshRequest clinic = request(QString(), QString(), false, QStringLiteral("Per.Clinic_ID"));
    const GridRefreshRequest clinicAndQuick = request(QStringLiteral("(A=1)"), QString(), false, QStringLiteral("Per.Clinic_ID"));
    const GridRefreshRequest bin = request(QStringLiteral("(Note='Deleted<>TRUE')"), QString(), true);
    // Each case is a list query, a request, and the exact text expected. The condition goes in
    // front of an existing WHERE with both parts in brackets. With no WHERE, it goes before GROUP
    // BY or ORDER BY. Each SELECT of a UNION gets it, and a HAVING condition goes between GROUP BY
    // and ORDER BY. When a quick condition meets the clinic filter, they are joined inside one
    // more pair of brackets.
    const Case cases[] = {
        {"SELECT ID FROM T WHERE (ID>0)", where, "SELECT ID FROM T WHERE (A=1) AND (ID>0)"},
        {"SELECT ID FROM T", where, "SELECT ID FROM T WHERE (A=1)"},
        {"SELECT ID FROM T ORDER BY ID", where, "SELECT ID FROM T WHERE (A=1) ORDER BY ID"},
        {"SELECT K, COUNT(ID) FROM T GROUP BY K ORDER BY K", where,
         "SELECT K, COUNT(ID) FROM T WHERE (A=1) GROUP BY K ORDER BY K"},
        {"SELECT ID FROM T WHERE X=1 UNION SELECT ID FROM U", where,
         "SELECT ID FROM T WHERE (A=1) AND (X=1) UNION SELECT ID FROM U WHERE (A=1)"},
        // Match any stays one condition, so the base condition holds for every row.
        {"SELECT ID FROM Per WHERE (Per.ID>0) AND (Per.Deleted<>TRUE)", anyOf,
         "SELECT ID FROM Per WHERE ((A=1)  OR (B=2)) AND ((Per.ID>0) AND (Per.Deleted<>TRUE))"},
        {"SELECT K, SUM(X) FROM T GROUP BY K ORDER BY K", having,
         "SELECT K, SUM(X) FROM T GROUP BY K HAVING (SUM(X)>0) ORDER BY K"},
        {"SELECT ID FROM Per WHERE (Per.ID>0)", clinic,
         "SELECT ID FROM Per WHERE (Per.Clinic_ID=7) AND (Per.ID>0)"},
        {"SELECT ID FROM Per WHERE (Per.ID>0)", clinicAndQuick,
         "SELECT ID FROM Per WHERE (((A=1)) AND (Per.Clinic_ID=7)) AND (Per.ID>0)"},
        // The recycle bin rewrites the list's own text, never what the user typed.
        {"SELECT ID FROM Per WHERE (Per.Deleted<>TRUE) AND (X.deleted = false) AND (Y.Deleted <> true)", bin,
         "SELECT ID FROM Per WHERE (Note='Deleted<>TRUE') AND ((Per.Deleted=TRUE) AND (X.Deleted=TRUE) AND "
         "(Y.Deleted=TRUE))"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildRefreshSQL(QString::fromUtf8(c.sql), c.request), QString::fromUtf8(c.expected)) << c.sql;

    // Row 42 is fetched by putting (Per.ID=42) in front of the list's own condition, so the row
    // refresh keeps the list's filter.
    EXPECT_EQ(RowRefreshSQL(QStringLiteral("SELECT Per.ID AS ID, Per.Lastname AS Lastname FROM Per WHERE (Per.ID>0)"), 42),
              QStringLiteral("SELECT Per.ID AS ID, Per.Lastname AS Lastname FROM Per WHERE (Per.ID=42) AND (Per.ID>0)"));
}

TEST(GridSql, MandatoryColumnsAreMarked)
{
    // The mandatory captions for each class must appear in this order. The patient list's three
    // are the columns still shown when every optional column is unticked.
    EXPECT_EQ(GridMandatoryCaptions(QStringLiteral("TGridPatientFrame")),
              (QStringList{QStringLiteral("Clinic Name"), QStringLiteral("Firstname"), QStringLiteral("Lastname")}));
    EXPECT_EQ(GridMandatoryCaptions(QStringLiteral("TGridStaffFrame")), (QStringList{QStringLiteral("Clinic Name"), QStringLiteral("KnownAs")}));
    EXPECT_EQ(GridMandatoryCaptions(QStringLiteral("TGridCaseFrame")),
              (QStringList{QStringLiteral("Case Ref"), QStringLiteral("Case Opened"), QStringLiteral("Session Date"), QStringLiteral("Patient")}));
    EXPECT_EQ(GridMandatoryCaptions(QStringLiteral("TGridPaymentFrame")),
              (QStringList{QStringLiteral("Payment Number"), QStringLiteral("Clinic Name"), QStringLiteral("Date/Time"), QStringLiteral("Received From"), QStringLiteral("Amount")}));
    // The full caption count for each class is fixed here, so adding or removing a column from a
    // grid class means updating these numbers.
    EXPECT_EQ(GridAllCaptions(QStringLiteral("TGridPatientFrame")).size(), 40);
    EXPECT_EQ(GridAllCaptions(QStringLiteral("TGridContactFrame")).size(), 22);
    EXPECT_EQ(GridAllCaptions(QStringLiteral("TGridStaffFrame")).size(), 25);
    EXPECT_EQ(GridAllCaptions(QStringLiteral("TGridCaseFrame")).size(), 18);
    EXPECT_EQ(GridAllCaptions(QStringLiteral("TGridInvoiceFrame")).size(), 23);
    EXPECT_EQ(GridAllCaptions(QStringLiteral("TGridRefundFrame")).size(), 10);
    EXPECT_EQ(GridAllCaptions(QStringLiteral("TGridItemFrame")).size(), 14);
    EXPECT_EQ(GridAllCaptions(QStringLiteral("TGridPOFrame")).size(), 13);
}

class GridSqlDbTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // When DbFixture skips the run or has already failed, no schema or sample data is built.
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QString::fromLatin1(kSampleDatabaseName));
        SampleOptions o;
        o.patients = 40;
        o.appointments = 300;
        // The sample is dated from today. PersonAndDateColumnsKeepTheirKinds compares against
        // appointments up to the current time and needs at least one.
        o.anchor = QDate::currentDate();
        m_sample = FillSampleDatabase(db(), o);
    }

    // One row in each list the sample leaves empty, with references left at 0 so
    // that the joins to the placeholder rows are what keeps them.
    void addBillingAndCases()
    {
        // The lowest positive patient ID is used. References not passed to addRow stay 0, so these
        // rows only list if the joins to the ID-0 rows hold.
        const qint64 patient = LargeIntValue(
            db().QueryToMemTable(QStringLiteral("SELECT MIN(ID) FROM Per WHERE IsPatient=TRUE AND ID>0"))->value(0, 0));
        const qint64 clinic = firstClinic();
        addRow(db(), tnInv, {{QStringLiteral("InvoiceNum"), 1}, {QStringLiteral("Per_ID"), patient}, {QStringLiteral("Patient_Per_ID"), patient},
                             {QStringLiteral("Clinic_ID"), clinic}, {QStringLiteral("Total"), QVariant::fromValue(Currency::fromDouble(12.5))},
                             {QStringLiteral("DateTime"), QDateTime::currentDateTime()}});
        // The payment and case IDs are kept so that the refund and the session can point to them.
        const qint64 pay = addRow(db(), tnPay, {{QStringLiteral("PayNum"), 1}, {QStringLiteral("Per_ID"), patient}, {QStringLiteral("Clinic_ID"), clinic},
                                                {QStringLiteral("DateTime"), QDateTime::currentDateTime()}});
        addRow(db(), tnRefund, {{QStringLiteral("RefundNum"), 1}, {QStringLiteral("Per_ID"), patient}, {QStringLiteral("Pay_ID"), pay},
                                {QStringLiteral("Clinic_ID"), clinic}, {QStringLiteral("DateTime"), QDateTime::currentDateTime()}});
        addRow(db(), tnPO, {{QStringLiteral("PONum"), 1}, {QStringLiteral("Clinic_ID"), clinic}, {QStringLiteral("DateTime"), QDateTime::currentDateTime()},
                            {QStringLiteral("NetTotal"), QVariant::fromValue(Currency())},
                            {QStringLiteral("TaxTotal"), QVariant::fromValue(Currency())},
                            {QStringLiteral("Total"), QVariant::fromValue(Currency())}});
        const qint64 cas = addRow(db(), tnCas, {{QStringLiteral("CaseRef"), 1}, {QStringLiteral("Per_ID"), patient},
                                                {QStringLiteral("StartDate"), QDate::currentDate()}});
        addRow(db(), tnSession, {{QStringLiteral("Case_ID"), cas}, {QStringLiteral("Per_ID"), patient}, {QStringLiteral("Clinic_ID"), clinic},
                                 {QStringLiteral("DateTime"), QDateTime::currentDateTime()}});
        // A case without sessions still lists, under ID 0.
        addRow(db(), tnCas, {{QStringLiteral("CaseRef"), 2}, {QStringLiteral("Per_ID"), patient}, {QStringLiteral("StartDate"), QDate::currentDate()}});
    }

    qint64 firstClinic()
    {
        // This is the lowest clinic ID above 0, which skips the ID-0 row.
        return LargeIntValue(db().QueryToMemTable(QStringLiteral("SELECT MIN(ID) FROM Clinic WHERE ID>0"))->value(0, 0));
    }

    SampleSummary m_sample;
};

TEST_P(GridSqlDbTest, EveryListRunsWithAllAndWithOnlyMandatoryColumnsAndKeepsItsColumnNames)
{
    addBillingAndCases();
    // Every class runs twice, once with all captions and once with an empty list, which leaves
    // only the mandatory columns. Each query must run, return rows, name its columns exactly as
    // its AS aliases, and have no Password column.
    for (const QString &cls : GridClassNames()) {
        for (bool all : {true, false}) {
            SCOPED_TRACE((cls + (all ? QStringLiteral(" all") : QStringLiteral(" mandatory"))).toStdString());
            const QStringList captions = all ? GridAllCaptions(cls) : QStringList();
            const QString sql = GetGridSQL(db(), cls, captions, false, nfDefault);
            auto t = db().QueryToMemTable(sql);
            // Spelled as the query spells them on both engines: the list hides "_ID"
            // twins and makes captions from the capitals.
            EXPECT_EQ(columnNames(*t), aliasesOf(sql));
            EXPECT_GT(t->rowCount(), 0);
            EXPECT_FALSE(columnNames(*t).contains(QStringLiteral("Password"), Qt::CaseInsensitive));

            // With its fourth argument true, GetGridSQL gives no rows but the same columns. Later
            // tests use this to read the column definitions cheaply.
            auto none = db().QueryToMemTable(GetGridSQL(db(), cls, captions, true, nfDefault));
            EXPECT_EQ(none->rowCount(), 0);
            EXPECT_EQ(columnNames(*none), columnNames(*t));
        }
    }
    // A full search's sort order, case-free, also on the staff list's DISTINCT rows.
    const QString staff = GetGridSQL(db(), QStringLiteral("TGridStaffFrame"), GridAllCaptions(QStringLiteral("TGridStaffFrame")), false, nfDefault);
    // The sort is descending on Lastname, so comparing case-free, the first row's Lastname must
    // not be less than the last row's.
    auto sorted = db().QueryToMemTable(AddOrderBy(staff, QStringLiteral("Per.Lastname DESC, Staff.KnownAs NOCASE"), true));
    ASSERT_GT(sorted->rowCount(), 1);
    EXPECT_GE(QString::compare(sorted->value(0, QStringLiteral("Lastname")).toString(),
                               sorted->value(sorted->rowCount() - 1, QStringLiteral("Lastname")).toString(), Qt::CaseInsensitive),
              0);
    // Unticking every optional patient column still lists clinic, first and last name.
    auto bare = db().QueryToMemTable(GetGridSQL(db(), QStringLiteral("TGridPatientFrame"), {}, false, nfDefault));
    EXPECT_EQ(columnNames(*bare),
              (QStringList{QStringLiteral("ID"), QStringLiteral("Clinic_ID"), QStringLiteral("_ClinicName"), QStringLiteral("Firstname"), QStringLiteral("Lastname")}));
    auto listed = db().QueryToMemTable(QStringLiteral("SELECT ID FROM Per WHERE IsPatient=TRUE AND Deleted=FALSE AND ID>0"));
    EXPECT_EQ(ids(*bare), ids(*listed));
}

TEST_P(GridSqlDbTest, PersonAndDateColumnsKeepTheirKinds)
{
    const QString sql = GetGridSQL(db(), QStringLiteral("TGridPatientFrame"), GridAllCaptions(QStringLiteral("TGridPatientFrame")), false,
                                   nfDefault);
    auto t = db().QueryToMemTable(sql);
    // This reads the column kind the engine result reports for a named column. Date and money
    // columns must not come back as plain text or numbers.
    const auto kind = [&](const char *name) { return t->columns().at(t->fieldByName(QString::fromLatin1(name))).kind; };
    EXPECT_EQ(kind("LastAppointment"), FieldKind::DateTime);
    EXPECT_EQ(kind("NextAppointment"), FieldKind::DateTime);
    EXPECT_EQ(kind("AppointmentCount"), FieldKind::LargeInt);
    EXPECT_EQ(kind("DOB"), FieldKind::Date);
    EXPECT_EQ(kind("Consent"), FieldKind::Boolean);
    EXPECT_EQ(kind("AccountBalance"), FieldKind::Money);
    EXPECT_EQ(kind("Category_ID"), FieldKind::LargeInt);

    // The appointment columns agree with the diary, person by person.
    const QString now = SQLDateTime(QDateTime::currentDateTime());
    // For each person, the latest appointment start up to now and the number of those appointments
    // must match LastAppointment and AppointmentCount. Later appointments count in neither.
    auto apps = db().QueryToMemTable(QStringLiteral("SELECT Per_ID, MAX(Start), COUNT(ID) FROM App WHERE Start <= ") + now
                                     + QStringLiteral(" AND Per_ID>0 GROUP BY Per_ID"));
    ASSERT_GT(apps->rowCount(), 0);
    for (int r = 0; r < apps->rowCount(); ++r) {
        const int row = t->locate(QStringLiteral("ID"), apps->value(r, 0));
        if (row < 0)
            continue; // a contact or staff member's appointment
        EXPECT_EQ(t->value(row, QStringLiteral("LastAppointment")).toDateTime(), apps->value(r, 1).toDateTime());
        EXPECT_EQ(t->value(row, QStringLiteral("AppointmentCount")).toLongLong(), apps->value(r, 2).toLongLong());
    }
}

TEST_P(GridSqlDbTest, MatchAnySearchNeverShowsContactsDeletedPeopleOrThePlaceholder)
{
    auto people = db().QueryToMemTable(
        QStringLiteral("SELECT ID FROM Per WHERE IsPatient=TRUE AND Deleted=FALSE AND ID>0 ORDER BY ID"));
    ASSERT_GE(people->rowCount(), 3);
    const qint64 deleted = LargeIntValue(people->value(0, 0));
    // The first patient is moved to the recycle bin, and a contact who is not a patient is looked
    // up. These are two of the rows the search below must not let in.
    SetDeleted(db(), QStringLiteral("Per"), true, deleted);
    auto contact = db().QueryToMemTable(QStringLiteral("SELECT ID FROM Per WHERE IsContact=TRUE AND IsPatient=FALSE AND ID>0"));
    ASSERT_GT(contact->rowCount(), 0);

    const QString sql = GetGridSQL(db(), QStringLiteral("TGridPatientFrame"), {}, false, nfDefault);
    GridRefreshRequest r;
    // Each line would let one of the three in if it escaped the list's own condition.
    r.condition = QStringLiteral("(Per.ID<=0)  OR (Per.ID=") + SQLInt(deleted) + QStringLiteral(")  OR (Per.ID=")
                  + SQLInt(LargeIntValue(contact->value(0, 0))) + QStringLiteral(")  OR (Per.ID=")
                  + SQLInt(LargeIntValue(people->value(1, 0))) + u')';
    auto t = db().QueryToMemTable(BuildRefreshSQL(sql, r));
    EXPECT_EQ(ids(*t), QSet<qint64>{LargeIntValue(people->value(1, 0))});

    // The recycle bin shows the deleted patients and only them.
    r.condition.clear();
    // The request's condition is cleared, so showDeleted alone decides the rows. The result must
    // equal all deleted patients with positive IDs.
    r.showDeleted = true;
    auto bin = db().QueryToMemTable(BuildRefreshSQL(sql, r));
    auto direct = db().QueryToMemTable(QStringLiteral("SELECT ID FROM Per WHERE IsPatient=TRUE AND Deleted=TRUE AND ID>0"));
    EXPECT_TRUE(ids(*bin).contains(deleted));
    EXPECT_EQ(ids(*bin), ids(*direct));
}

TEST_P(GridSqlDbTest, QuickSearchForASurnameFindsExactlyThePatientsStartingWithIt)
{
    const QString cls = QStringLiteral("TGridPatientFrame");
    const QString sql = GetGridSQL(db(), cls, GridAllCaptions(cls), false, nfDefault);
    auto all = db().QueryToMemTable(sql);
    ASSERT_GT(all->rowCount(), 0);
    // The prefix is the first four letters, lowercased, of the Lastname in the middle row. The
    // expected set is built on the client from case-free prefix matches on Firstname, Lastname and
    // Company.
    const QString surname = all->value(all->rowCount() / 2, QStringLiteral("Lastname")).toString();
    const QString typed = surname.left(4).toLower();

    QSet<qint64> expected;
    for (int r = 0; r < all->rowCount(); ++r)
        for (const char *f : {"Firstname", "Lastname", "Company"})
            if (all->value(r, QString::fromLatin1(f)).toString().startsWith(typed, Qt::CaseInsensitive))
                expected.insert(LargeIntValue(all->value(r, QStringLiteral("ID"))));
    ASSERT_FALSE(expected.isEmpty());

    GridRefreshRequest r;
    r.condition = u'(' + QuickSearchCondition(all->columns(), sql, typed, QStringLiteral("Firstname,Lastname,Company,Code,DOB"))
                  + u')';
    auto found = db().QueryToMemTable(BuildRefreshSQL(sql, r));
    EXPECT_EQ(ids(*found), expected);

    // With the clinic filter only that clinic's patients remain.
    r.condition.clear();
    r.clinicFilter = true;
    r.clinicID = firstClinic();
    // The clinic expression comes from the grid class. Filtering the first clinic must give
    // exactly that clinic's live patients.
    r.clinicExpression = GridClinicExpression(cls);
    auto clinic = db().QueryToMemTable(BuildRefreshSQL(sql, r));
    auto direct = db().QueryToMemTable(
        QStringLiteral("SELECT ID FROM Per WHERE IsPatient=TRUE AND Deleted=FALSE AND ID>0 AND Clinic_ID=") + SQLInt(r.clinicID));
    ASSERT_FALSE(direct->isEmpty());
    EXPECT_EQ(ids(*clinic), ids(*direct));
}

TEST_P(GridSqlDbTest, QuickSearchTakesWildcardsAndQuotesLiterallyAndIgnoresOnlyCase)
{
    const qint64 clinic = firstClinic();
    QHash<QString, qint64> added;
    // These are pairs of names that a pattern character or a case difference could confuse: %
    // against x, _ against x, a quote against none, and three spellings of Mc.
    const QList<QPair<QString, QString>> people = {
        {QStringLiteral("Lastname"), QStringLiteral("50%Off")},   {QStringLiteral("Lastname"), QStringLiteral("50xOff")},  {QStringLiteral("Company"), QStringLiteral("A_b Ltd")},
        {QStringLiteral("Company"), QStringLiteral("Axb Ltd")},   {QStringLiteral("Firstname"), QStringLiteral("O'Neil")}, {QStringLiteral("Firstname"), QStringLiteral("ONeil")},
        {QStringLiteral("Lastname"), QStringLiteral("McKay")},    {QStringLiteral("Lastname"), QStringLiteral("MCKAY")},   {QStringLiteral("Firstname"), QStringLiteral("Mckenzie")},
    };
    for (const auto &p : people)
        added.insert(p.second, addRow(db(), tnPer, {{p.first, p.second}, {QStringLiteral("IsPatient"), true},
                                                    {QStringLiteral("Clinic_ID"), clinic}}));

    const QString cls = QStringLiteral("TGridPatientFrame");
    const QString sql = GetGridSQL(db(), cls, {QStringLiteral("Company"), QStringLiteral("Code"), QStringLiteral("DOB")}, false, nfDefault);
    // The column definitions come from the empty-result form of the same column set, so no data
    // rows are read.
    const QVector<FieldDef> columns = db().QueryToMemTable(GetGridSQL(db(), cls, {QStringLiteral("Company"), QStringLiteral("Code"), QStringLiteral("DOB")},
                                                                      true, nfDefault))
                                          ->columns();
    // Each typed text must find only the names listed. % and _ must match themselves, the quote
    // must match without breaking the SQL, and "mCk" must find all three spellings regardless of
    // case.
    const struct {
        QString typed;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("50%o"), {QStringLiteral("50%Off")}},
        {QStringLiteral("a_b"), {QStringLiteral("A_b Ltd")}},
        {QStringLiteral("o'ne"), {QStringLiteral("O'Neil")}},
        {QStringLiteral("mCk"), {QStringLiteral("McKay"), QStringLiteral("MCKAY"), QStringLiteral("Mckenzie")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        GridRefreshRequest r;
        r.condition =
            u'(' + QuickSearchCondition(columns, sql, c.typed, QStringLiteral("Firstname,Lastname,Company,Code,DOB")) + u')';
        const QSet<qint64> found = ids(*db().QueryToMemTable(BuildRefreshSQL(sql, r)));
        QSet<qint64> expected;
        for (const QString &name : c.expected)
            expected.insert(added.value(name));
        // The sample's own patients may share a prefix; only the rows added here are judged.
        QSet<qint64> ours;
        // Only the rows added above are compared, because sample patients may match the same
        // prefix.
        for (qint64 id : added)
            if (found.contains(id))
                ours.insert(id);
        EXPECT_EQ(ours, expected);
    }
}

TEST_P(GridSqlDbTest, EveryBranchOfThePatientQuickSearchReadsAnIndex)
{
    // One branch without an index of its own makes the engine read the whole patient
    // table for all of them.
    const QString cls = QStringLiteral("TGridPatientFrame");
    const QStringList ticked = {QStringLiteral("Company"), QStringLiteral("Code"), QStringLiteral("DOB")};
    const QString sql = GetGridSQL(db(), cls, ticked, false, nfDefault);
    const QVector<FieldDef> columns = db().QueryToMemTable(GetGridSQL(db(), cls, ticked, true, nfDefault))->columns();
    const QStringList names = {QStringLiteral("Per_idxFirstname"), QStringLiteral("Per_idxName"), QStringLiteral("Per_idxCompany")};
    const struct {
        QString typed;
        QStringList indexes;
    } cases[] = {
        {QStringLiteral("smi"), names},
        {QStringLiteral("42"), names + QStringList{QStringLiteral("Per_idxCode")}},
        {QLocale().toString(QDate(2005, 3, 7), ShortDateFormat()), names + QStringList{QStringLiteral("Per_idxDOB")}},
    };
    // "SCAN Per" in SQLite's plan text means a full read of the Per table. An index search shows
    // up as a SEARCH line naming the index instead.
    static const QRegularExpression fullScan(QStringLiteral(R"(\bSCAN Per\b)"), QRegularExpression::CaseInsensitiveOption);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The condition alone over the table: on a sample this small the planner is free to
        // prefer the primary key for the list's own "ID>0" to any of the branch indexes.
        const QString condition = QuickSearchCondition(columns, sql, c.typed, QStringLiteral("Firstname,Lastname,Company,Code,DOB"));
        if (isPg()) {
            // PostgreSQL's choice of plan on a table this small varies from run to run, so
            // check what makes the index scans possible: every branch's index exists, the
            // text ones in the case-free collation the condition compares in.
            auto r = db().engine()->query(QStringLiteral(
                "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() AND tablename = 'per'"));
            QMap<QString, QString> defs;
            while (r->next())
                defs.insert(r->value(0).toString().toLower(), r->value(1).toString());
            for (const QString &index : c.indexes) {
                ASSERT_TRUE(defs.contains(index.toLower())) << index.toStdString();
                const bool text = index != QLatin1String("Per_idxCode") && index != QLatin1String("Per_idxDOB");
                if (text) {
                    EXPECT_TRUE(defs.value(index.toLower()).contains(QLatin1String("COLLATE"), Qt::CaseInsensitive))
                        << defs.value(index.toLower()).toStdString();
                }
            }
            // The condition must compare the three name columns in the ambrovex_ci collation with
            // >=, the range form that such an index can serve.
            for (const QString &column : {QStringLiteral("Firstname"), QStringLiteral("Lastname"), QStringLiteral("Company")})
                EXPECT_TRUE(condition.contains(QStringLiteral("Per.") + column + QStringLiteral(" COLLATE ambrovex_ci >=")))
                    << condition.toStdString();
            continue;
        }
        // SQLite's EXPLAIN QUERY PLAN gives the step description in column 3. Each expected index
        // must be named there, and the table must never be scanned in full.
        auto plan = db().engine()->query(QStringLiteral("EXPLAIN QUERY PLAN SELECT Per.ID FROM Per WHERE ") + condition);
        QString text;
        while (plan->next())
            text += plan->value(3).toString() + u'\n';
        for (const QString &index : c.indexes)
            EXPECT_TRUE(text.contains(index, Qt::CaseInsensitive)) << index.toStdString() << '\n' << text.toStdString();
        EXPECT_FALSE(text.contains(fullScan)) << text.toStdString();
    }
}

TEST_P(GridSqlDbTest, LayoutsAreSavedByClassAndNameWithTheDefaultProtected)
{
    const QString cls = QStringLiteral("TGridPatientFrame");
    // The default layout's name is matched regardless of case and surrounding spaces. Saving under
    // any of these spellings raises EFriendlyException with this caption.
    for (const QString &name : {QStringLiteral("Default"), QStringLiteral("default"), QStringLiteral(" DEFAULT ")}) {
        try {
            SaveGridLayout(db(), cls, name, "x", {});
            ADD_FAILURE() << name.toStdString();
        } catch (const EFriendlyException &e) {
            EXPECT_EQ(e.caption(), QStringLiteral("Cannot Overwrite Default Layout"));
        }
    }
    // "_def" is stored as the default layout, which GridLayoutList shows as "Default". The data
    // includes a zero byte and must come back at its full seven bytes.
    const qint64 def = SaveGridLayout(db(), cls, QStringLiteral("_def"), QByteArray("\x00\x01state", 7), {QStringLiteral("Code"), QStringLiteral("DOB")});
    const qint64 mine = SaveGridLayout(db(), cls, QStringLiteral("mine"), "a", {QStringLiteral("Code")});
    SaveGridLayout(db(), QStringLiteral("TGridContactFrame"), QStringLiteral("Mine"), "other class", {});
    // The same name in another case overwrites.
    EXPECT_EQ(SaveGridLayout(db(), cls, QStringLiteral("MINE"), "b", {QStringLiteral("Title")}), mine);

    // Only this class's layouts are listed, with the default first. The contact-grid "Mine" is not
    // counted.
    const QVector<GridLayout> list = GridLayoutList(db(), cls);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QStringLiteral("Default"));
    EXPECT_EQ(list[0].id, def);
    EXPECT_EQ(list[1].name, QStringLiteral("MINE"));

    const GridLayout loaded = LoadGridLayout(db(), def);
    EXPECT_EQ(loaded.data, QByteArray("\x00\x01state", 7));
    EXPECT_EQ(LayoutCaptions(loaded.data2), (QStringList{QStringLiteral("Code"), QStringLiteral("DOB")}));
    // A case-free lookup by name returns the data saved last, "b".
    EXPECT_EQ(FindGridLayout(db(), cls, QStringLiteral("mine")).data, QByteArray("b"));

    EXPECT_FALSE(LayoutDeletable(QStringLiteral("default")));
    DeleteGridLayout(db(), mine);
    EXPECT_EQ(GridLayoutList(db(), cls).size(), 1);
    // After deletion, FindGridLayout returns a layout with ID -1 rather than raising an error.
    EXPECT_EQ(FindGridLayout(db(), cls, QStringLiteral("mine")).id, -1);
}

// The parameterised GridSqlDbTest tests run once for each parameter this macro supplies. isPg() in
// the index test separates the PostgreSQL run from the SQLite run.
INSTANTIATE_DB_TEST(GridSqlDbTest);
