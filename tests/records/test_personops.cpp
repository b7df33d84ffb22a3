/*
 * Tests the person operations against a fresh schema created for each test. It covers a person's
 * kind flags, names and address lines built from stored rows, and patient code allocation per
 * clinic. Code allocation is also run by two connections at once. It then checks deleted, patient
 * and status flags and their change announcements, and the consent question. Two helpers insert
 * rows straight into Per and Setting with bound parameters and 0 for the audit staff columns.
 */
#include "support/announcements.h"
#include "support/dbfixture.h"

#include "data/tablenumbers.h"
#include "maintenance/newdatabase.h"
#include "records/per.h"
#include "records/personops.h"
#include "records/tablechange.h"
#include "shell/ui/messages.h"

#include <QSet>
#include <QThread>

#include <atomic>

namespace {

// Inserts a person with the given values (column name, value pairs); returns its ID.
qint64 addPerson(TdmDB &db, qint64 id, const QVector<BoundParam> &values)
{
    // Column and placeholder lists grow side by side: ID and the two staff columns always come
    // first, with literal 0 for the staff columns.
    QStringList names = {QStringLiteral("ID"), QStringLiteral("CR_Staff_ID"), QStringLiteral("UP_Staff_ID")};
    QStringList params = {QStringLiteral(":ID"), QStringLiteral("0"), QStringLiteral("0")};
    QVector<BoundParam> bound = {{QStringLiteral("ID"), id}};
    // Each given pair adds its column, a ':name' placeholder and the bound value under that same
    // name, so names must be valid column names.
    for (const BoundParam &v : values) {
        names << v.name;
        params << QLatin1Char(':') + v.name;
        bound << v;
    }
    db.engine()->execParams(QStringLiteral("INSERT INTO Per (%1) VALUES (%2)").arg(names.join(','), params.join(',')),
                            bound);
    // Returns the ID it was given, so callers can keep it in a named variable.
    return id;
}

void addSetting(TdmDB &db, qint64 id, const QString &name, const QString &value, qint64 clinic)
{
    // One Setting row for a clinic with no staff; the patient code tests use it to set
    // PATCODE_START.
    db.engine()->execParams(QStringLiteral("INSERT INTO Setting (ID, Name, Value, Staff_ID, Clinic_ID, CR_Staff_ID, "
                                           "UP_Staff_ID) VALUES (:ID, :Name, :Value, 0, :Clinic, 0, 0)"),
                            {{QStringLiteral("ID"), id},
                             {QStringLiteral("Name"), name},
                             {QStringLiteral("Value"), value},
                             {QStringLiteral("Clinic"), clinic}});
}

} // namespace

class PersonOpsTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The schema step is left out when the base setup was skipped or failed fatally, since
        // there is then no usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("People"));
    }
};

TEST_P(PersonOpsTest, PersonKindFlags)
{
    // IsContact and IsPatient alone decide pkContact and pkPatient; the Staff rows below decide
    // pkStaff and pkPractitioner.
    const qint64 contact = addPerson(db(), 11, {{QStringLiteral("IsContact"), true}});
    const qint64 patient = addPerson(db(), 12, {{QStringLiteral("IsPatient"), true}});
    const qint64 both = addPerson(db(), 13, {{QStringLiteral("IsPatient"), true}, {QStringLiteral("IsContact"), true}});
    const qint64 staffOnly = addPerson(db(), 14, {});
    const qint64 practitioner = addPerson(db(), 15, {});
    // Persons 14 and 15 become staff through Staff rows that point at them by Per_ID; only 15 is a
    // practitioner.
    db().engine()->execScript(
        QStringLiteral("INSERT INTO Staff (ID, Per_ID, IsPractitioner, CR_Staff_ID, UP_Staff_ID) VALUES (21, 14, FALSE, 0, 0);"
                       "INSERT INTO Staff (ID, Per_ID, IsPractitioner, CR_Staff_ID, UP_Staff_ID) VALUES (22, 15, TRUE, 0, 0)"));

    // Kinds are bit flags, so a person who is both patient and contact expects the OR of the two.
    const struct {
        qint64 id;
        int kind;
    } cases[] = {{contact, pkContact},
                 {patient, pkPatient},
                 {both, pkContact | pkPatient},
                 {staffOnly, pkStaff},
                 {practitioner, pkStaff | pkPractitioner}};
    for (const auto &c : cases)
        EXPECT_EQ(PersonKind(db(), c.id), c.kind) << c.id;

    // An unknown ID throws a friendly exception. Its message has the text with the table and ID in
    // parentheses, a CR line break, then a caption after the '|'.
    try {
        PersonKind(db(), 999);
        FAIL() << "no error for an unknown person";
    } catch (const EFriendlyException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The requested record could not be found (Per:999).\rIt may have been "
                                              "deleted by another user or process.|Record Not Found"));
    }
}

TEST_P(PersonOpsTest, NamesAndAddresses)
{
    addPerson(db(), 11, {{QStringLiteral("Title"), QStringLiteral("Mrs")},
                         {QStringLiteral("Firstname"), QStringLiteral("ann")},
                         {QStringLiteral("Lastname"), QStringLiteral("o'brien")},
                         {QStringLiteral("Company"), QStringLiteral("Acme Ltd")},
                         {QStringLiteral("Address1"), QStringLiteral("12 Mill Lane")},
                         {QStringLiteral("TownCity"), QStringLiteral("Oakfield")},
                         {QStringLiteral("Postcode"), QStringLiteral("OK1 2AB")}});
    addPerson(db(), 12, {{QStringLiteral("Firstname"), QStringLiteral("Bob")}, {QStringLiteral("Lastname"), QStringLiteral("Lee")}});

    // Names are formatted from the stored parts, so the lower-case 'o'brien' comes back with only
    // its first letter raised.
    EXPECT_EQ(PersonName(db(), 11, nfDefault), QStringLiteral("O'brien, Ann Mrs"));
    EXPECT_EQ(PersonName(db(), 11, nfFormal), QStringLiteral("Mrs O'brien"));
    // IDs of zero or below give an empty string without raising an error, while a positive ID with
    // no row gives '<Unknown>'.
    EXPECT_EQ(PersonName(db(), 0, nfDefault), QString());
    EXPECT_EQ(PersonName(db(), -5, nfDefault), QString());
    EXPECT_EQ(PersonName(db(), 999, nfDefault), QStringLiteral("<Unknown>"));

    // The one-argument PersonName uses the current format, which is global; it is set back to
    // nfDefault so later tests see the usual value.
    SetCurrentNameFormat(nfFirstLast);
    EXPECT_EQ(PersonName(db(), 11), QStringLiteral("Ann O'brien"));
    SetCurrentNameFormat(nfDefault);

    // GetPersonNameParts reports a missing person through found rather than by throwing.
    const PersonNameParts parts = GetPersonNameParts(db(), 12);
    EXPECT_TRUE(parts.found);
    EXPECT_EQ(parts.firstname, QStringLiteral("Bob"));
    EXPECT_TRUE(parts.title.isEmpty());
    EXPECT_FALSE(GetPersonNameParts(db(), 999).found);

    // PersonNames joins its results with '; ' in no fixed order, so the test sorts them before
    // comparing.
    QStringList names = PersonNames(db(), QStringLiteral("11, 12"), nfFullname).split(QStringLiteral("; "));
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Bob Lee"), QStringLiteral("Mrs Ann O'brien")}));
    // An empty ID list gives an empty string. An ID list with anything but IDs and commas throws
    // before any query runs.
    EXPECT_EQ(PersonNames(db(), QString(), nfFullname), QString());
    EXPECT_THROW(PersonNames(db(), QStringLiteral("11) OR (1=1"), nfFullname), EAmbrovexError);

    // Lines run: full name, company, then the filled address fields. Parts that are not set
    // produce no line, so person 12 with only a name gets one line. AddressBlock ends each line
    // with CR LF.
    EXPECT_EQ(AddressLines(db(), 11), QStringList({QStringLiteral("Mrs Ann O'brien"), QStringLiteral("Acme Ltd"),
                                                   QStringLiteral("12 Mill Lane"), QStringLiteral("Oakfield"),
                                                   QStringLiteral("OK1 2AB")}));
    EXPECT_EQ(AddressLines(db(), 12), QStringList({QStringLiteral("Bob Lee")}));
    EXPECT_EQ(AddressLines(db(), 999), QStringList({QStringLiteral("<Unknown>")}));
    EXPECT_EQ(AddressBlock(db(), 12), QStringLiteral("Bob Lee\r\n"));
}

// The clinic counts on in its own range; a candidate another clinic holds gives way
// to one above the highest code of all.
TEST_P(PersonOpsTest, NextPatientCodeRules)
{
    const qint64 clinicA = 101, clinicB = 102, clinicC = 103;
    addSetting(db(), 1, QStringLiteral("PATCODE_START"), QStringLiteral("1000"), clinicA);
    addSetting(db(), 2, QStringLiteral("PATCODE_START"), QStringLiteral("5000"), clinicB);

    // PatientCodeStart reads the clinic's PATCODE_START setting.
    EXPECT_EQ(PatientCodeStart(db(), clinicA), 1000);
    EXPECT_EQ(PatientCodeStart(db(), clinicC), 1) << "no setting: codes start at 1, never 0";
    // With no patients yet, the next code is the clinic's start itself.
    EXPECT_EQ(NextPatientCode(db(), clinicA), 1000) << "first patient of the clinic";
    EXPECT_EQ(NextPatientCode(db(), clinicC), 1);

    addPerson(db(), 11, {{QStringLiteral("Clinic_ID"), clinicA}, {QStringLiteral("Code"), 1000}});
    addPerson(db(), 12, {{QStringLiteral("Clinic_ID"), clinicA}, {QStringLiteral("Code"), 1001}});
    // After codes 1000 and 1001 in clinic A, the next is 1002: one above the clinic's highest
    // code.
    EXPECT_EQ(NextPatientCode(db(), clinicA), 1002);
    EXPECT_EQ(NextPatientCode(db(), clinicB), 5000);

    // Clinic B's start is taken by a patient of clinic A: one above the highest code.
    addPerson(db(), 13, {{QStringLiteral("Clinic_ID"), clinicA}, {QStringLiteral("Code"), 5000}});
    // Clinic B has no patients, so its candidate is its start, 5000. Person 13 of clinic A holds
    // 5000, so the result is the highest code overall plus one: 5001.
    EXPECT_EQ(NextPatientCode(db(), clinicB), 5001);
    EXPECT_EQ(NextPatientCode(db(), clinicA), 5001) << "the clinic's highest code is 5000 now";

    // The person ID lets a person keep their own code: 1001 belongs to person 12, so it is free
    // for 12 but not for 11.
    EXPECT_FALSE(PatientCodeIsFree(db(), 1001, 11));
    EXPECT_TRUE(PatientCodeIsFree(db(), 1001, 12)) << "a person's own code is free for them";
    EXPECT_TRUE(PatientCodeIsFree(db(), 1002, -1));

    // AssignPatientCode saves the new person, who then has a positive ID, with the next code of
    // its clinic (5001 here). It leaves no transaction open.
    TPer per(&db());
    per.SetLastname(QStringLiteral("New"));
    per.SetClinic_ID(clinicB);
    EXPECT_EQ(AssignPatientCode(db(), per), 5001);
    EXPECT_GT(per.GetID(), 0);
    TPer loaded(&db());
    loaded.Load(per.GetID());
    EXPECT_EQ(loaded.Code(), 5001);
    EXPECT_FALSE(db().InTransaction());
}

// Two copies of the program handing out codes at the same time never give the same one.
TEST_P(PersonOpsTest, ConcurrentAllocationsNeverShareACode)
{
    const qint64 clinic = 101;
    addSetting(db(), 1, QStringLiteral("PATCODE_START"), QStringLiteral("1000"), clinic);
    // Two threads give 30 patients, so the codes are expected to run from 1000, the clinic's
    // start, to 1029 with no repeats.
    constexpr int kPerCopy = 15;
    std::atomic<int> failures{0};
    QStringList errors;
    QMutex errorLock;
    // Each thread works through its own second connection, so the two allocations run as separate
    // database sessions. An exception escaping a thread function would end the program, so it is
    // caught here and recorded. The count is atomic and the messages are appended under the mutex.
    auto copy = [&](int copyNo) {
        try {
            auto second = openSecond();
            for (int i = 0; i < kPerCopy; ++i) {
                TPer per(second.get());
                per.SetLastname(QStringLiteral("Copy%1-%2").arg(copyNo).arg(i));
                per.SetClinic_ID(clinic);
                per.SetIsPatient(true);
                AssignPatientCode(*second, per);
            }
            second->Disconnect();
        } catch (const std::exception &e) {
            ++failures;
            QMutexLocker lock(&errorLock);
            errors << QString::fromUtf8(e.what());
        }
    };
    // QThread::create runs the lambda with the copy number once started; both threads start before
    // either is waited on, so the allocations overlap.
    std::unique_ptr<QThread> a(QThread::create(copy, 1));
    std::unique_ptr<QThread> b(QThread::create(copy, 2));
    a->start();
    b->start();
    a->wait();
    b->wait();
    // ASSERT keeps the code check below from running on partial data; the message lists each
    // thread's error.
    ASSERT_EQ(failures.load(), 0) << errors.join('\n').toStdString();

    // Read through the test's own connection only after both threads have finished.
    auto r = db().engine()->query(QStringLiteral("SELECT Code FROM Per WHERE ID > 0"));
    QSet<qint64> codes;
    int rows = 0;
    while (r->next()) {
        codes.insert(r->value(0).toLongLong());
        ++rows;
    }
    EXPECT_EQ(rows, 2 * kPerCopy);
    EXPECT_EQ(codes.size(), rows) << "a code was handed out twice";
    EXPECT_TRUE(codes.contains(1000));
    EXPECT_TRUE(codes.contains(1000 + 2 * kPerCopy - 1));
}

TEST_P(PersonOpsTest, FlagsAndStatusesAreWrittenAndAnnounced)
{
    addPerson(db(), 11, {{QStringLiteral("IsContact"), true}});
    addPerson(db(), 12, {{QStringLiteral("IsPatient"), true}});
    addPerson(db(), 13, {{QStringLiteral("IsPatient"), true}});
    // Collects the change announcements made by the calls below, for comparison with an expected
    // list.
    AnnouncementLog log;

    // The table name matches regardless of case ('per' works). ID 0 and an empty ID list change
    // nothing. Any table other than Per, or text that is not a table name, throws.
    SetDeleted(db(), QStringLiteral("per"), true, 11);
    MakePatient(db(), 11);
    SetPatientStatus(db(), {12, 13}, 77);
    SetPatientStatus(db(), {}, 78);
    SetDeleted(db(), QStringLiteral("Per"), true, 0);
    EXPECT_THROW(SetDeleted(db(), QStringLiteral("App"), true, 12), EAmbrovexError);
    EXPECT_THROW(SetDeleted(db(), QStringLiteral("Per; DROP TABLE Per"), true, 12), EAmbrovexError);

    auto r = db().engine()->query(QStringLiteral("SELECT ID, Deleted, IsPatient, PatStatus_ID, UpdatedDT FROM Per "
                                                 "WHERE ID > 0 ORDER BY ID"));
    ASSERT_TRUE(r->next());
    EXPECT_TRUE(r->value(1).toBool());
    EXPECT_TRUE(r->value(2).toBool());
    // The update also stamps UpdatedDT on the row.
    EXPECT_FALSE(r->value(4).isNull()) << "stamped";
    for (int id : {12, 13}) {
        ASSERT_TRUE(r->next());
        EXPECT_EQ(r->value(0).toLongLong(), id);
        EXPECT_EQ(r->value(3).toLongLong(), 77);
    }
    // Four notices: person 11 twice (deleted, then made a patient), then 12 and 13 from the status
    // call. Nothing comes from the empty list or from ID 0.
    const QVector<Announced> expected = {{tnPer, ChangeKind::Updated, 11},
                                         {tnPer, ChangeKind::Updated, 11},
                                         {tnPer, ChangeKind::Updated, 12},
                                         {tnPer, ChangeKind::Updated, 13}};
    EXPECT_EQ(log.items, expected);

    addPerson(db(), 14, {});
    // Passing false clears the deleted flag again.
    SetDeleted(db(), QStringLiteral("Per"), false, 11);
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Per WHERE ID=11 AND Deleted=TRUE")));
    // An unknown person has no usual practitioner and gives 0 rather than an error.
    EXPECT_EQ(UsualPractitioner(db(), 999), 0);
}

TEST_P(PersonOpsTest, ConsentQuestion)
{
    addPerson(db(), 11, {{QStringLiteral("Consent"), false}});
    addPerson(db(), 12, {{QStringLiteral("Consent"), true}});
    int asked = 0;
    int answer = mrNo;
    // Takes the place of the dialog: it counts calls, checks the text and caption, never sets
    // don't-ask, and returns the answer the test chose.
    const ConsentQuestion ask = [&](const QString &text, const QString &caption, bool &dontAsk) {
        ++asked;
        EXPECT_TRUE(text.startsWith(QLatin1String("According to this patient's record")));
        EXPECT_EQ(caption, QStringLiteral("Patient Consent Warning"));
        dontAsk = false;
        return answer;
    };
    auto consent = [&](qint64 id) {
        auto r = db().engine()->query(QStringLiteral("SELECT Consent FROM Per WHERE ID=%1").arg(id));
        return r->next() && r->value(0).toBool();
    };

    // No question is asked when consent is already given or the person is not found.
    EXPECT_TRUE(CheckConsent(db(), 12, ask));
    EXPECT_TRUE(CheckConsent(db(), 999, ask)) << "a person not found goes on";
    EXPECT_EQ(asked, 0);

    // Cancel stops the action (false); No lets it go on but leaves Consent false in the row.
    answer = mrCancel;
    EXPECT_FALSE(CheckConsent(db(), 11, ask));
    answer = mrNo;
    EXPECT_TRUE(CheckConsent(db(), 11, ask));
    EXPECT_FALSE(consent(11));
    EXPECT_EQ(asked, 2);

    // Yes goes on and writes Consent true, after which person 11 is not asked again, so asked ends
    // at 3.
    answer = mrYes;
    EXPECT_TRUE(CheckConsent(db(), 11, ask));
    EXPECT_TRUE(consent(11));
    EXPECT_TRUE(CheckConsent(db(), 11, ask));
    EXPECT_EQ(asked, 3) << "consent given: no more questions";
}

INSTANTIATE_DB_TEST(PersonOpsTest);
