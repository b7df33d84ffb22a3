/*
 * Tests record objects over a real database on each engine the fixture provides: every field kind
 * round-trips, money the engine cannot hold exactly is refused, saves fill the stamp fields and
 * tell a change sink, revert restores the last stored values, another connection's save or delete
 * is detected, a failed insert leaves the record new, secret fields stay out of the SQL log, and
 * records copy to and from in-memory tables. Each test starts from a freshly created Thing table
 * with staff 42 logged on.
 */
#include "support/dbfixture.h"

#include "base/exceptions.h"
#include "data/baserec.h"
#include "data/memtable.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace {

QVector<RecFieldDef> thingFields()
{
    // The field list shared by both record classes; the extra true on Password marks the one field
    // the last test expects to see only as a placeholder in the SQL log, and CreatedDT to
    // UP_Staff_ID are the stamps a save fills in.
    return {
        {QStringLiteral("ID"), RecFieldType::LargeInt},
        {QStringLiteral("Name"), RecFieldType::String},
        {QStringLiteral("Code"), RecFieldType::Integer},
        {QStringLiteral("Ref_ID"), RecFieldType::LargeInt},
        {QStringLiteral("Amount"), RecFieldType::Money},
        {QStringLiteral("Ratio"), RecFieldType::Float},
        {QStringLiteral("Flag"), RecFieldType::Boolean},
        {QStringLiteral("Born"), RecFieldType::Date},
        {QStringLiteral("Slot"), RecFieldType::Time},
        {QStringLiteral("Stamp"), RecFieldType::DateTime},
        {QStringLiteral("Notes"), RecFieldType::Memo},
        {QStringLiteral("Data"), RecFieldType::Blob},
        {QStringLiteral("Portrait"), RecFieldType::Graphic},
        {QStringLiteral("Password"), RecFieldType::String, true},
        {QStringLiteral("CreatedDT"), RecFieldType::DateTime},
        {QStringLiteral("CR_Staff_ID"), RecFieldType::LargeInt},
        {QStringLiteral("UpdatedDT"), RecFieldType::DateTime},
        {QStringLiteral("UP_Staff_ID"), RecFieldType::LargeInt},
    };
}

class TThing : public TBaseRec {
public:
    // TThing and TOther share their fields but differ in name and number, which is enough for
    // ReadFrom to refuse copying between them.
    explicit TThing(TdmDB *db) : TBaseRec(QStringLiteral("TThing"), 99, thingFields(), db) {}
};

class TOther : public TBaseRec {
public:
    explicit TOther(TdmDB *db) : TBaseRec(QStringLiteral("TOther"), 98, thingFields(), db) {}
};

// Builds the Thing table for the engine: the server gets BIGINT, NUMERIC(19,4), DOUBLE PRECISION,
// TEXT and BYTEA where the embedded engine gets its own type names. The unique index on Name lets
// a test make an insert fail.
QString thingDDL(SqlEngineKind kind)
{
    const bool pg = kind == SqlEngineKind::Postgres;
    return QStringLiteral("CREATE TABLE Thing (ID %1 NOT NULL PRIMARY KEY, Name VARCHAR(60), Code %2, Ref_ID %1 "
                          "NOT NULL, Amount %3, Ratio %4, Flag BOOLEAN NOT NULL DEFAULT %5, Born DATE, Slot TIME, "
                          "Stamp TIMESTAMP, Notes %6, Data %7, Portrait %7, Password VARCHAR(200), CreatedDT "
                          "TIMESTAMP, CR_Staff_ID %1 NOT NULL, UpdatedDT TIMESTAMP, UP_Staff_ID %1 NOT NULL);"
                          "CREATE UNIQUE INDEX Thing_Name ON Thing (Name)")
        .arg(pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"), pg ? QStringLiteral("INTEGER") : QStringLiteral("INT"),
             pg ? QStringLiteral("NUMERIC(19,4)") : QStringLiteral("MONEY"),
             pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("FLOAT"), pg ? QStringLiteral("false") : QStringLiteral("0"),
             pg ? QStringLiteral("TEXT") : QStringLiteral("MEMO"), pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"));
}

// A small real JPEG, so a test can check both that the bytes survive and that they still decode as
// an image.
QByteArray jpegPortrait()
{
    QImage img(120, 160, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setBrush(QColor(200, 150, 120));
    p.drawEllipse(20, 20, 80, 110);
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 90);
    return bytes;
}

// One call to the change sink: which table and row, and whether it was inserted or updated.
struct Told {
    QString table;
    qint64 id;
    ChangeKind kind;
};

} // namespace

class BaseRecTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Setup stops here when the fixture skipped this engine or failed, so no SQL runs.
        if (IsSkipped() || HasFatalFailure())
            return;
        db().ExecSQL(thingDDL(engineKind()));
        // Staff 42 is the logged-on user whose ID the stamp fields receive.
        db().setStaffID(42);
        // Every save that reaches the database is recorded here, so tests can count the calls and
        // check their kind.
        setRecordChangeSink([this](const TBaseRec &r, ChangeKind k) { told.append({r.tableName(), r.GetID(), k}); });
    }
    void TearDown() override
    {
        // The sink is cleared before the fixture closes the database so it never refers back to a
        // finished test.
        setRecordChangeSink({});
        DbFixture::TearDown();
    }
    QVector<Told> told;

private:
};

TEST_P(BaseRecTest, EveryKindRoundTrips)
{
    const QByteArray big = [] {
        // Ten megabytes of random bytes from a fixed seed, so the large blob is the same on every
        // run.
        QByteArray b(10 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator gen(7);
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char(gen.bounded(256));
        return b;
    }();
    const QByteArray portrait = jpegPortrait();
    ASSERT_FALSE(portrait.isEmpty());

    struct Case {
        const char *amount;
        QDateTime stamp;
    };
    // The whole money range is exact on the server; the embedded engine keeps
    // 15 significant digits, which still holds any amount below 100 thousand million.
    const bool pg = isPg();
    const Case cases[] = {
        {pg ? "922337203685477.5807" : "99999999999.9999", QDateTime(QDate(2005, 3, 7), QTime(14, 30))},
        {pg ? "-922337203685477.5807" : "-99999999999.9999", QDateTime(QDate(2005, 3, 7), QTime(14, 30, 59))},
        {"-0.0001", QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
        {"1234.5678", QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59))},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        TThing rec(&db());
        rec.SetField(QStringLiteral("Name"), QStringLiteral("Thing %1").arg(++n));
        // Extreme values per kind: nearly the smallest 32-bit integer, the largest 64-bit one, 0.1
        // as an inexact float, a year-1900 date and text with CR LF, quotes and a backslash.
        rec.SetField(QStringLiteral("Code"), -2147483647);
        rec.SetField(QStringLiteral("Ref_ID"), Q_INT64_C(9223372036854775807));
        rec.SetField(QStringLiteral("Amount"), QVariant::fromValue(Currency::parse(QString::fromLatin1(c.amount))));
        rec.SetField(QStringLiteral("Ratio"), 0.1);
        rec.SetField(QStringLiteral("Flag"), true);
        rec.SetField(QStringLiteral("Born"), QDate(1900, 1, 1));
        rec.SetField(QStringLiteral("Slot"), QTime(7, 5, 3));
        rec.SetField(QStringLiteral("Stamp"), c.stamp);
        rec.SetField(QStringLiteral("Notes"), QStringLiteral("Line 1\r\nLine 2 'quoted' \\ back"));
        // Only the first record carries the big blob; the others store three bytes starting with a
        // zero, so embedded zeros must not cut the data short.
        rec.SetField(QStringLiteral("Data"), n == 1 ? big : QByteArray("\0\1\2", 3));
        rec.SetField(QStringLiteral("Portrait"), portrait);
        const qint64 id = rec.Save();

        TThing back(&db());
        back.Load(id);
        EXPECT_EQ(back.GetInteger(QStringLiteral("Code")), -2147483647);
        EXPECT_EQ(back.GetLargeInt(QStringLiteral("Ref_ID")), Q_INT64_C(9223372036854775807));
        EXPECT_EQ(back.GetMoney(QStringLiteral("Amount")).toString(), Currency::parse(QString::fromLatin1(c.amount)).toString());
        EXPECT_DOUBLE_EQ(back.GetFloat(QStringLiteral("Ratio")), 0.1);
        EXPECT_TRUE(back.GetBool(QStringLiteral("Flag")));
        EXPECT_EQ(back.GetDate(QStringLiteral("Born")), QDate(1900, 1, 1));
        EXPECT_EQ(back.GetTime(QStringLiteral("Slot")), QTime(7, 5, 3));
        EXPECT_EQ(back.GetDateTime(QStringLiteral("Stamp")), c.stamp);
        EXPECT_EQ(back.GetString(QStringLiteral("Notes")), QStringLiteral("Line 1\r\nLine 2 'quoted' \\ back"));
        // Sizes first, so a failure shows lengths instead of printing ten megabytes.
        EXPECT_EQ(back.GetBlob(QStringLiteral("Data")).size(), rec.GetBlob(QStringLiteral("Data")).size());
        EXPECT_TRUE(back.GetBlob(QStringLiteral("Data")) == rec.GetBlob(QStringLiteral("Data")));
        EXPECT_TRUE(back.GetBlob(QStringLiteral("Portrait")) == portrait);
        EXPECT_FALSE(QImage::fromData(back.GetBlob(QStringLiteral("Portrait")), "JPG").isNull());
        // A just-loaded record has no unsaved changes.
        EXPECT_FALSE(back.IsModified());
    }
}

TEST_P(BaseRecTest, MoneyTheEngineCannotHoldExactlyIsRefused)
{
    TThing rec(&db());
    rec.SetField(QStringLiteral("Name"), QStringLiteral("Huge"));
    // One hundred thousand million has twelve digits before four decimals, sixteen in all, one
    // past the embedded engine's fifteen.
    rec.SetField(QStringLiteral("Amount"), QVariant::fromValue(Currency::parse(QStringLiteral("100000000000"))));
    if (isPg()) {
        const qint64 id = rec.Save();
        TThing back(&db());
        back.Load(id);
        EXPECT_EQ(back.GetMoney(QStringLiteral("Amount")), Currency::parse(QStringLiteral("100000000000")));
    } else {
        // Saving throws and the record keeps ID -1, so nothing was inserted.
        EXPECT_THROW(rec.Save(), EFriendlyException);
        EXPECT_EQ(rec.GetID(), -1);
    }
}

TEST_P(BaseRecTest, SaveLifeCycleAndStamps)
{
    TThing rec(&db());
    // A new record has ID -1 until its first save.
    EXPECT_EQ(rec.GetID(), -1);
    EXPECT_EQ(rec.GetLargeInt(QStringLiteral("Ref_ID")), 0) << "references read 'none' after Clear";
    rec.SetField(QStringLiteral("Name"), QStringLiteral("First"));
    rec.SetField(QStringLiteral("Notes"), QString());
    const qint64 id = rec.Save();
    ASSERT_GT(id, 0);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].kind, ChangeKind::Inserted);
    EXPECT_EQ(told[0].id, id);

    // An unchanged record is not written again and nobody is told.
    EXPECT_EQ(rec.Save(), id);
    EXPECT_EQ(told.size(), 1);

    // Empty text is stored as NULL and reads back as empty text.
    EXPECT_TRUE(db().RecordExists(QStringLiteral("SELECT ID FROM Thing WHERE Notes IS NULL AND ID=%1").arg(id)));
    rec.SetField(QStringLiteral("Name"), QString());
    rec.Save();
    EXPECT_TRUE(db().RecordExists(QStringLiteral("SELECT ID FROM Thing WHERE Name IS NULL")));
    TThing loaded(&db());
    loaded.Load(id);
    EXPECT_EQ(loaded.GetString(QStringLiteral("Name")), QString());
    EXPECT_EQ(told.last().kind, ChangeKind::Updated);

    // Created once, updated every time; by the logged-on staff member.
    const QDateTime created = loaded.GetDateTime(QStringLiteral("CreatedDT"));
    EXPECT_EQ(loaded.GetLargeInt(QStringLiteral("CR_Staff_ID")), 42);
    // Changing the staff member before the next save shows which stamps move: CreatedDT and
    // CR_Staff_ID stay, UP_Staff_ID becomes 43.
    db().setStaffID(43);
    loaded.SetField(QStringLiteral("Code"), 5);
    loaded.Save();
    TThing again(&db());
    again.Load(id);
    EXPECT_EQ(again.GetDateTime(QStringLiteral("CreatedDT")), created);
    EXPECT_EQ(again.GetLargeInt(QStringLiteral("CR_Staff_ID")), 42);
    EXPECT_EQ(again.GetLargeInt(QStringLiteral("UP_Staff_ID")), 43);

    // Preset IDs are used as given.
    TThing preset(&db());
    preset.SetField(QStringLiteral("Name"), QStringLiteral("Preset"));
    // The third Save argument supplies the ID, and that ID is what Save returns.
    EXPECT_EQ(preset.Save(false, false, 777), 777);
}

TEST_P(BaseRecTest, RevertPutsBackTheLastLoadedOrSavedValues)
{
    TThing rec(&db());
    rec.SetField(QStringLiteral("Name"), QStringLiteral("Typed"));
    // A record never saved reverts to cleared fields and stays new.
    rec.Revert();
    EXPECT_EQ(rec.GetString(QStringLiteral("Name")), QString()) << "a new record goes back to empty";
    EXPECT_EQ(rec.GetID(), -1);

    rec.SetField(QStringLiteral("Name"), QStringLiteral("Saved"));
    rec.SetField(QStringLiteral("Code"), 3);
    const qint64 id = rec.Save();
    rec.SetField(QStringLiteral("Name"), QStringLiteral("Edited"));
    rec.SetField(QStringLiteral("Code"), 4);
    ASSERT_TRUE(rec.IsModified());
    rec.Revert();
    EXPECT_FALSE(rec.IsModified());
    EXPECT_EQ(rec.GetString(QStringLiteral("Name")), QStringLiteral("Saved"));
    // Code is read through the 64-bit getter and still gives 3.
    EXPECT_EQ(rec.GetLargeInt(QStringLiteral("Code")), 3);

    TThing loaded(&db());
    loaded.Load(id);
    loaded.SetField(QStringLiteral("Name"), QStringLiteral("Changed"));
    loaded.Revert();
    EXPECT_EQ(loaded.GetString(QStringLiteral("Name")), QStringLiteral("Saved"));
    EXPECT_EQ(loaded.Save(), id);
    // Saving after a revert writes nothing new: no row ever held Changed.
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Thing WHERE Name='Changed'")));
}

TEST_P(BaseRecTest, AnotherUsersSaveOrDeleteIsDetected)
{
    TThing mine(&db());
    mine.SetField(QStringLiteral("Name"), QStringLiteral("Shared"));
    const qint64 id = mine.Save();
    mine.Load(id);
    // Right after loading, the stamp in memory matches the stored row.
    EXPECT_FALSE(mine.StoredStampDiffers());

    // Another copy saves the row within the same second, as another user.
    auto other = openSecond();
    other->setStaffID(7);
    TThing theirs(other.get());
    theirs.Load(id);
    theirs.SetField(QStringLiteral("Code"), 1);
    theirs.Save();
    EXPECT_TRUE(mine.StoredStampDiffers());

    // The row is deleted meanwhile: saving stores it again under a new ID, told as inserted.
    other->ExecSQL(QStringLiteral("DELETE FROM Thing WHERE ID=%1").arg(id));
    mine.SetField(QStringLiteral("Code"), 2);
    const qint64 newID = mine.Save();
    // The row is gone, so Save inserts again and returns a new ID.
    EXPECT_NE(newID, id);
    EXPECT_EQ(told.last().kind, ChangeKind::Inserted);
    EXPECT_TRUE(db().RecordExists(QStringLiteral("SELECT ID FROM Thing WHERE ID=%1 AND Code=2").arg(newID)));
}

TEST_P(BaseRecTest, FailedInsertStaysNewAndSecretsStayOutOfTheLog)
{
    TThing a(&db());
    a.SetField(QStringLiteral("Name"), QStringLiteral("Same"));
    // Password is the field the SQL log must never show in clear.
    a.SetField(QStringLiteral("Password"), QStringLiteral("s3cr3t-value"));
    a.Save();
    TThing b(&db());
    b.SetField(QStringLiteral("Name"), QStringLiteral("Same"));
    // The duplicate Name breaks the unique index, so the insert fails with a database error and b
    // keeps ID -1.
    EXPECT_THROW(b.Save(), EDatabaseError);
    EXPECT_EQ(b.GetID(), -1);
    b.SetField(QStringLiteral("Name"), QStringLiteral("Different"));
    // After the failed insert the same object can be corrected and saved normally.
    EXPECT_GT(b.Save(), 0);

    // Flushed so every statement so far is in the file before it is read.
    db().FlushSQLLog();
    QFile log(db().sqlLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.contains("s3cr3t-value"));
    // The log shows a named placeholder where the password was bound, never the value itself,
    // while the database still holds it.
    EXPECT_TRUE(text.contains(":Stream_Password"));
    TThing back(&db());
    back.Load(a.GetID());
    EXPECT_EQ(back.GetString(QStringLiteral("Password")), QStringLiteral("s3cr3t-value"));
}

TEST_P(BaseRecTest, CopiesBetweenRecordsAndDataSets)
{
    TThing a(&db());
    a.SetField(QStringLiteral("Name"), QStringLiteral("Copy me"));
    a.SetField(QStringLiteral("Amount"), QVariant::fromValue(Currency::parse(QStringLiteral("3.5"))));
    a.Save();

    TOther other(&db());
    // A record of another kind cannot be copied from; the target stays new.
    EXPECT_THROW(other.ReadFrom(a), EAmbrovexError);
    EXPECT_EQ(other.GetID(), -1);

    // The whole table is copied into an in-memory table whose row 0 is then read into a record.
    auto table = db().QueryToMemTable(QStringLiteral("SELECT * FROM Thing"));
    ASSERT_EQ(table->rowCount(), 1);
    TThing b(&db());
    b.ReadFromDataSet(*table, 0);
    EXPECT_EQ(b.GetID(), a.GetID());
    EXPECT_EQ(b.GetString(QStringLiteral("Name")), QStringLiteral("Copy me"));
    EXPECT_EQ(b.GetMoney(QStringLiteral("Amount")), Currency::parse(QStringLiteral("3.5")));
    // Reading from a data set counts as loaded, not as an edit.
    EXPECT_FALSE(b.IsModified());
    b.SetField(QStringLiteral("Name"), QStringLiteral("Changed"));
    b.WriteToDataSet(*table, 0);
    EXPECT_EQ(table->value(0, QStringLiteral("Name")).toString(), QStringLiteral("Changed"));
}

// Runs every test in this fixture once for each database engine it is set up for.
INSTANTIATE_DB_TEST(BaseRecTest);
