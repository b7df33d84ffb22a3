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
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// A row written the way the record classes write it: references 0, booleans false.
qint64 addRow(TdmDB &db, int tableNumber, const QList<QPair<QString, QVariant>> &values)
{
    const QString table = tableName(tableNumber);
    TBaseRec rec(u"T"_s + table, tableNumber, schemaFieldDefs(table), &db);
    rec.Clear();
    rec.SetID(-1);
    for (const auto &v : values)
        rec.SetField(v.first, v.second);
    return rec.Save(true);
}

// The result column names a query text promises: the aliases of its select list.
QStringList aliasesOf(const QString &sql)
{
    const int from = sql.indexOf(u" FROM "_s);
    const QString list = sql.left(from);
    static const QRegularExpression as(uR"(\bAS\s+(\w+))"_s);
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
    const int c = t.fieldByName(u"ID"_s);
    for (int r = 0; r < t.rowCount(); ++r)
        out.insert(LargeIntValue(t.value(r, c)));
    return out;
}

} // namespace

TEST(GridSql, UnknownClassNameIsRefused)
{
    try {
        GridFieldChoices(u"TGridNothingFrame"_s);
        FAIL() << "no error";
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), u"dmDB.GetGridSQL failed : Unknown classname : TGridNothingFrame"_s);
    }
}

TEST(GridSql, ConditionsGoIntoEveryPartOfTheLastSelect)
{
    struct Case {
        const char *sql;
        GridRefreshRequest request;
        const char *expected;
    };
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
    const GridRefreshRequest where = request(u"(A=1)"_s);
    const GridRefreshRequest anyOf = request(u"(A=1)  OR (B=2)"_s);
    const GridRefreshRequest having = request(QString(), u"(SUM(X)>0)"_s);
    const GridRefreshRequest clinic = request(QString(), QString(), false, u"Per.Clinic_ID"_s);
    const GridRefreshRequest clinicAndQuick = request(u"(A=1)"_s, QString(), false, u"Per.Clinic_ID"_s);
    const GridRefreshRequest bin = request(u"(Note='Deleted<>TRUE')"_s, QString(), true);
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

    EXPECT_EQ(RowRefreshSQL(u"SELECT Per.ID AS ID, Per.Lastname AS Lastname FROM Per WHERE (Per.ID>0)"_s, 42),
              u"SELECT Per.ID AS ID, Per.Lastname AS Lastname FROM Per WHERE (Per.ID=42) AND (Per.ID>0)"_s);
}

TEST(GridSql, MandatoryColumnsAreMarked)
{
    EXPECT_EQ(GridMandatoryCaptions(u"TGridPatientFrame"_s),
              (QStringList{u"Clinic Name"_s, u"Firstname"_s, u"Lastname"_s}));
    EXPECT_EQ(GridMandatoryCaptions(u"TGridStaffFrame"_s), (QStringList{u"Clinic Name"_s, u"KnownAs"_s}));
    EXPECT_EQ(GridMandatoryCaptions(u"TGridCaseFrame"_s),
              (QStringList{u"Case Ref"_s, u"Case Opened"_s, u"Session Date"_s, u"Patient"_s}));
    EXPECT_EQ(GridMandatoryCaptions(u"TGridPaymentFrame"_s),
              (QStringList{u"Payment Number"_s, u"Clinic Name"_s, u"Date/Time"_s, u"Received From"_s, u"Amount"_s}));
    EXPECT_EQ(GridAllCaptions(u"TGridPatientFrame"_s).size(), 40);
    EXPECT_EQ(GridAllCaptions(u"TGridContactFrame"_s).size(), 22);
    EXPECT_EQ(GridAllCaptions(u"TGridStaffFrame"_s).size(), 25);
    EXPECT_EQ(GridAllCaptions(u"TGridCaseFrame"_s).size(), 18);
    EXPECT_EQ(GridAllCaptions(u"TGridInvoiceFrame"_s).size(), 23);
    EXPECT_EQ(GridAllCaptions(u"TGridRefundFrame"_s).size(), 10);
    EXPECT_EQ(GridAllCaptions(u"TGridItemFrame"_s).size(), 14);
    EXPECT_EQ(GridAllCaptions(u"TGridPOFrame"_s).size(), 13);
}

class GridSqlDbTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QString::fromLatin1(kSampleDatabaseName));
        SampleOptions o;
        o.patients = 40;
        o.appointments = 300;
        o.anchor = QDate::currentDate();
        m_sample = FillSampleDatabase(db(), o);
    }

    // One row in each list the sample leaves empty, with references left at 0 so
    // that the joins to the placeholder rows are what keeps them.
    void addBillingAndCases()
    {
        const qint64 patient = LargeIntValue(
            db().QueryToMemTable(u"SELECT MIN(ID) FROM Per WHERE IsPatient=TRUE AND ID>0"_s)->value(0, 0));
        const qint64 clinic = firstClinic();
        addRow(db(), tnInv, {{u"InvoiceNum"_s, 1}, {u"Per_ID"_s, patient}, {u"Patient_Per_ID"_s, patient},
                             {u"Clinic_ID"_s, clinic}, {u"Total"_s, QVariant::fromValue(Currency::fromDouble(12.5))},
                             {u"DateTime"_s, QDateTime::currentDateTime()}});
        const qint64 pay = addRow(db(), tnPay, {{u"PayNum"_s, 1}, {u"Per_ID"_s, patient}, {u"Clinic_ID"_s, clinic},
                                                {u"DateTime"_s, QDateTime::currentDateTime()}});
        addRow(db(), tnRefund, {{u"RefundNum"_s, 1}, {u"Per_ID"_s, patient}, {u"Pay_ID"_s, pay},
                                {u"Clinic_ID"_s, clinic}, {u"DateTime"_s, QDateTime::currentDateTime()}});
        addRow(db(), tnPO, {{u"PONum"_s, 1}, {u"Clinic_ID"_s, clinic}, {u"DateTime"_s, QDateTime::currentDateTime()},
                            {u"NetTotal"_s, QVariant::fromValue(Currency())},
                            {u"TaxTotal"_s, QVariant::fromValue(Currency())},
                            {u"Total"_s, QVariant::fromValue(Currency())}});
        const qint64 cas = addRow(db(), tnCas, {{u"CaseRef"_s, 1}, {u"Per_ID"_s, patient},
                                                {u"StartDate"_s, QDate::currentDate()}});
        addRow(db(), tnSession, {{u"Case_ID"_s, cas}, {u"Per_ID"_s, patient}, {u"Clinic_ID"_s, clinic},
                                 {u"DateTime"_s, QDateTime::currentDateTime()}});
        // A case without sessions still lists, under ID 0.
        addRow(db(), tnCas, {{u"CaseRef"_s, 2}, {u"Per_ID"_s, patient}, {u"StartDate"_s, QDate::currentDate()}});
    }

    qint64 firstClinic()
    {
        return LargeIntValue(db().QueryToMemTable(u"SELECT MIN(ID) FROM Clinic WHERE ID>0"_s)->value(0, 0));
    }

    SampleSummary m_sample;
};

TEST_P(GridSqlDbTest, EveryListRunsWithAllAndWithOnlyMandatoryColumnsAndKeepsItsColumnNames)
{
    addBillingAndCases();
    for (const QString &cls : GridClassNames()) {
        for (bool all : {true, false}) {
            SCOPED_TRACE((cls + (all ? u" all"_s : u" mandatory"_s)).toStdString());
            const QStringList captions = all ? GridAllCaptions(cls) : QStringList();
            const QString sql = GetGridSQL(db(), cls, captions, false, nfDefault);
            auto t = db().QueryToMemTable(sql);
            // Spelled as the query spells them on both engines: the list hides "_ID"
            // twins and makes captions from the capitals.
            EXPECT_EQ(columnNames(*t), aliasesOf(sql));
            EXPECT_GT(t->rowCount(), 0);
            EXPECT_FALSE(columnNames(*t).contains(u"Password"_s, Qt::CaseInsensitive));

            auto none = db().QueryToMemTable(GetGridSQL(db(), cls, captions, true, nfDefault));
            EXPECT_EQ(none->rowCount(), 0);
            EXPECT_EQ(columnNames(*none), columnNames(*t));
        }
    }
    // A full search's sort order, case-free, also on the staff list's DISTINCT rows.
    const QString staff = GetGridSQL(db(), u"TGridStaffFrame"_s, GridAllCaptions(u"TGridStaffFrame"_s), false, nfDefault);
    auto sorted = db().QueryToMemTable(AddOrderBy(staff, u"Per.Lastname DESC, Staff.KnownAs NOCASE"_s, true));
    ASSERT_GT(sorted->rowCount(), 1);
    EXPECT_GE(QString::compare(sorted->value(0, u"Lastname"_s).toString(),
                               sorted->value(sorted->rowCount() - 1, u"Lastname"_s).toString(), Qt::CaseInsensitive),
              0);
    // Unticking every optional patient column still lists clinic, first and last name.
    auto bare = db().QueryToMemTable(GetGridSQL(db(), u"TGridPatientFrame"_s, {}, false, nfDefault));
    EXPECT_EQ(columnNames(*bare),
              (QStringList{u"ID"_s, u"Clinic_ID"_s, u"_ClinicName"_s, u"Firstname"_s, u"Lastname"_s}));
    auto listed = db().QueryToMemTable(u"SELECT ID FROM Per WHERE IsPatient=TRUE AND Deleted=FALSE AND ID>0"_s);
    EXPECT_EQ(ids(*bare), ids(*listed));
}

TEST_P(GridSqlDbTest, PersonAndDateColumnsKeepTheirKinds)
{
    const QString sql = GetGridSQL(db(), u"TGridPatientFrame"_s, GridAllCaptions(u"TGridPatientFrame"_s), false,
                                   nfDefault);
    auto t = db().QueryToMemTable(sql);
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
    auto apps = db().QueryToMemTable(u"SELECT Per_ID, MAX(Start), COUNT(ID) FROM App WHERE Start <= "_s + now
                                     + u" AND Per_ID>0 GROUP BY Per_ID"_s);
    ASSERT_GT(apps->rowCount(), 0);
    for (int r = 0; r < apps->rowCount(); ++r) {
        const int row = t->locate(u"ID"_s, apps->value(r, 0));
        if (row < 0)
            continue; // a contact or staff member's appointment
        EXPECT_EQ(t->value(row, u"LastAppointment"_s).toDateTime(), apps->value(r, 1).toDateTime());
        EXPECT_EQ(t->value(row, u"AppointmentCount"_s).toLongLong(), apps->value(r, 2).toLongLong());
    }
}

TEST_P(GridSqlDbTest, MatchAnySearchNeverShowsContactsDeletedPeopleOrThePlaceholder)
{
    auto people = db().QueryToMemTable(
        u"SELECT ID FROM Per WHERE IsPatient=TRUE AND Deleted=FALSE AND ID>0 ORDER BY ID"_s);
    ASSERT_GE(people->rowCount(), 3);
    const qint64 deleted = LargeIntValue(people->value(0, 0));
    SetDeleted(db(), u"Per"_s, true, deleted);
    auto contact = db().QueryToMemTable(u"SELECT ID FROM Per WHERE IsContact=TRUE AND IsPatient=FALSE AND ID>0"_s);
    ASSERT_GT(contact->rowCount(), 0);

    const QString sql = GetGridSQL(db(), u"TGridPatientFrame"_s, {}, false, nfDefault);
    GridRefreshRequest r;
    // Each line would let one of the three in if it escaped the list's own condition.
    r.condition = u"(Per.ID<=0)  OR (Per.ID="_s + SQLInt(deleted) + u")  OR (Per.ID="_s
                  + SQLInt(LargeIntValue(contact->value(0, 0))) + u")  OR (Per.ID="_s
                  + SQLInt(LargeIntValue(people->value(1, 0))) + u')';
    auto t = db().QueryToMemTable(BuildRefreshSQL(sql, r));
    EXPECT_EQ(ids(*t), QSet<qint64>{LargeIntValue(people->value(1, 0))});

    // The recycle bin shows the deleted patients and only them.
    r.condition.clear();
    r.showDeleted = true;
    auto bin = db().QueryToMemTable(BuildRefreshSQL(sql, r));
    auto direct = db().QueryToMemTable(u"SELECT ID FROM Per WHERE IsPatient=TRUE AND Deleted=TRUE AND ID>0"_s);
    EXPECT_TRUE(ids(*bin).contains(deleted));
    EXPECT_EQ(ids(*bin), ids(*direct));
}

TEST_P(GridSqlDbTest, QuickSearchForASurnameFindsExactlyThePatientsStartingWithIt)
{
    const QString cls = u"TGridPatientFrame"_s;
    const QString sql = GetGridSQL(db(), cls, GridAllCaptions(cls), false, nfDefault);
    auto all = db().QueryToMemTable(sql);
    ASSERT_GT(all->rowCount(), 0);
    const QString surname = all->value(all->rowCount() / 2, u"Lastname"_s).toString();
    const QString typed = surname.left(4).toLower();

    QSet<qint64> expected;
    for (int r = 0; r < all->rowCount(); ++r)
        for (const char *f : {"Firstname", "Lastname", "Company"})
            if (all->value(r, QString::fromLatin1(f)).toString().startsWith(typed, Qt::CaseInsensitive))
                expected.insert(LargeIntValue(all->value(r, u"ID"_s)));
    ASSERT_FALSE(expected.isEmpty());

    GridRefreshRequest r;
    r.condition = u'(' + QuickSearchCondition(all->columns(), sql, typed, u"Firstname,Lastname,Company,Code,DOB"_s)
                  + u')';
    auto found = db().QueryToMemTable(BuildRefreshSQL(sql, r));
    EXPECT_EQ(ids(*found), expected);

    // With the clinic filter only that clinic's patients remain.
    r.condition.clear();
    r.clinicFilter = true;
    r.clinicID = firstClinic();
    r.clinicExpression = GridClinicExpression(cls);
    auto clinic = db().QueryToMemTable(BuildRefreshSQL(sql, r));
    auto direct = db().QueryToMemTable(
        u"SELECT ID FROM Per WHERE IsPatient=TRUE AND Deleted=FALSE AND ID>0 AND Clinic_ID="_s + SQLInt(r.clinicID));
    ASSERT_FALSE(direct->isEmpty());
    EXPECT_EQ(ids(*clinic), ids(*direct));
}

TEST_P(GridSqlDbTest, QuickSearchTakesWildcardsAndQuotesLiterallyAndIgnoresOnlyCase)
{
    const qint64 clinic = firstClinic();
    QHash<QString, qint64> added;
    const QList<QPair<QString, QString>> people = {
        {u"Lastname"_s, u"50%Off"_s},   {u"Lastname"_s, u"50xOff"_s},  {u"Company"_s, u"A_b Ltd"_s},
        {u"Company"_s, u"Axb Ltd"_s},   {u"Firstname"_s, u"O'Neil"_s}, {u"Firstname"_s, u"ONeil"_s},
        {u"Lastname"_s, u"McKay"_s},    {u"Lastname"_s, u"MCKAY"_s},   {u"Firstname"_s, u"Mckenzie"_s},
    };
    for (const auto &p : people)
        added.insert(p.second, addRow(db(), tnPer, {{p.first, p.second}, {u"IsPatient"_s, true},
                                                    {u"Clinic_ID"_s, clinic}}));

    const QString cls = u"TGridPatientFrame"_s;
    const QString sql = GetGridSQL(db(), cls, {u"Company"_s, u"Code"_s, u"DOB"_s}, false, nfDefault);
    const QVector<FieldDef> columns = db().QueryToMemTable(GetGridSQL(db(), cls, {u"Company"_s, u"Code"_s, u"DOB"_s},
                                                                      true, nfDefault))
                                          ->columns();
    const struct {
        QString typed;
        QStringList expected;
    } cases[] = {
        {u"50%o"_s, {u"50%Off"_s}},
        {u"a_b"_s, {u"A_b Ltd"_s}},
        {u"o'ne"_s, {u"O'Neil"_s}},
        {u"mCk"_s, {u"McKay"_s, u"MCKAY"_s, u"Mckenzie"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        GridRefreshRequest r;
        r.condition =
            u'(' + QuickSearchCondition(columns, sql, c.typed, u"Firstname,Lastname,Company,Code,DOB"_s) + u')';
        const QSet<qint64> found = ids(*db().QueryToMemTable(BuildRefreshSQL(sql, r)));
        QSet<qint64> expected;
        for (const QString &name : c.expected)
            expected.insert(added.value(name));
        // The sample's own patients may share a prefix; only the rows added here are judged.
        QSet<qint64> ours;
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
    const QString cls = u"TGridPatientFrame"_s;
    const QStringList ticked = {u"Company"_s, u"Code"_s, u"DOB"_s};
    const QString sql = GetGridSQL(db(), cls, ticked, false, nfDefault);
    const QVector<FieldDef> columns = db().QueryToMemTable(GetGridSQL(db(), cls, ticked, true, nfDefault))->columns();
    const QStringList names = {u"Per_idxFirstname"_s, u"Per_idxName"_s, u"Per_idxCompany"_s};
    const struct {
        QString typed;
        QStringList indexes;
    } cases[] = {
        {u"smi"_s, names},
        {u"42"_s, names + QStringList{u"Per_idxCode"_s}},
        {QLocale().toString(QDate(2005, 3, 7), ShortDateFormat()), names + QStringList{u"Per_idxDOB"_s}},
    };
    if (isPg())
        db().ExecSQL(u"SET enable_seqscan = off"_s);
    static const QRegularExpression fullScan(uR"(\bSeq Scan on per\b|\bSCAN Per\b)"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The condition alone over the table: on a sample this small the planner is free to
        // prefer the primary key for the list's own "ID>0" to any of the branch indexes.
        const QString condition = QuickSearchCondition(columns, sql, c.typed, u"Firstname,Lastname,Company,Code,DOB"_s);
        // SQLite's plan describes each step in its fourth column, PostgreSQL's in its only one.
        auto plan = db().engine()->query((isPg() ? u"EXPLAIN "_s : u"EXPLAIN QUERY PLAN "_s)
                                         + u"SELECT Per.ID FROM Per WHERE "_s + condition);
        QString text;
        while (plan->next())
            text += plan->value(isPg() ? 0 : 3).toString() + u'\n';
        for (const QString &index : c.indexes)
            EXPECT_TRUE(text.contains(index, Qt::CaseInsensitive)) << index.toStdString() << '\n' << text.toStdString();
        EXPECT_FALSE(text.contains(fullScan)) << text.toStdString();
    }
    if (isPg())
        db().ExecSQL(u"RESET enable_seqscan"_s);
}

TEST_P(GridSqlDbTest, LayoutsAreSavedByClassAndNameWithTheDefaultProtected)
{
    const QString cls = u"TGridPatientFrame"_s;
    for (const QString &name : {u"Default"_s, u"default"_s, u" DEFAULT "_s}) {
        try {
            SaveGridLayout(db(), cls, name, "x", {});
            ADD_FAILURE() << name.toStdString();
        } catch (const EFriendlyException &e) {
            EXPECT_EQ(e.caption(), u"Cannot Overwrite Default Layout"_s);
        }
    }
    const qint64 def = SaveGridLayout(db(), cls, u"_def"_s, QByteArray("\x00\x01state", 7), {u"Code"_s, u"DOB"_s});
    const qint64 mine = SaveGridLayout(db(), cls, u"mine"_s, "a", {u"Code"_s});
    SaveGridLayout(db(), u"TGridContactFrame"_s, u"Mine"_s, "other class", {});
    // The same name in another case overwrites.
    EXPECT_EQ(SaveGridLayout(db(), cls, u"MINE"_s, "b", {u"Title"_s}), mine);

    const QVector<GridLayout> list = GridLayoutList(db(), cls);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, u"Default"_s);
    EXPECT_EQ(list[0].id, def);
    EXPECT_EQ(list[1].name, u"MINE"_s);

    const GridLayout loaded = LoadGridLayout(db(), def);
    EXPECT_EQ(loaded.data, QByteArray("\x00\x01state", 7));
    EXPECT_EQ(LayoutCaptions(loaded.data2), (QStringList{u"Code"_s, u"DOB"_s}));
    EXPECT_EQ(FindGridLayout(db(), cls, u"mine"_s).data, QByteArray("b"));

    EXPECT_FALSE(LayoutDeletable(u"default"_s));
    DeleteGridLayout(db(), mine);
    EXPECT_EQ(GridLayoutList(db(), cls).size(), 1);
    EXPECT_EQ(FindGridLayout(db(), cls, u"mine"_s).id, -1);
}

INSTANTIATE_DB_TEST(GridSqlDbTest);
