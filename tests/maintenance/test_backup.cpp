/*
 * Tests backing up a database into a .dbk ZIP archive and restoring it as a new local folder, into
 * an empty database of either engine, onto a server, or in place of an existing folder. Helpers
 * fill a database with awkward values, then compare row counts and sample values before and after
 * the round trip. Other helpers build archives by hand or write ZIP bytes directly, so damaged or
 * inconsistent archives can be checked for refusal before anything on disk changes. Progress
 * displays plug into TWork to cancel, to write from a second connection, or to kill a forked child
 * part-way.
 */
#include "support/dbfixture.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "data/currency.h"
#include "data/pgengine.h"
#include "data/schema.h"
#include "data/schemacheck.h"
#include "data/schemaddl.h"
#include "data/sqliteengine.h"
#include "maintenance/backup.h"
#include "maintenance/newdatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <algorithm>
#include <functional>

namespace {

// Custom-form table that fillDatabase widens with two extra columns, one named like an SQL
// keyword, and that sampleValues reads back.
const QString kFormTable = QStringLiteral("Form_Custom_Fields_Patients");

// One row of a described table: the placeholder values with some columns set.
void insertRow(IDbEngine &e, const QString &table, const QHash<QString, QVariant> &values)
{
    // Starts from the schema's placeholder row, so every column gets a value, and replaces only
    // the columns named in values; names that match no column are ignored. On an unknown table the
    // ASSERT returns from this function at once, so nothing is inserted.
    const TableDef *t = schemaTable(table);
    ASSERT_NE(t, nullptr) << table.toStdString();
    QVector<QVariant> row = placeholderRow(*t);
    QStringList names, params;
    QVector<BoundParam> bound;
    for (int c = 0; c < t->columns.size(); ++c) {
        const QString &name = t->columns[c].name;
        // Keys are looked up by exact column name; a missing key keeps the placeholder value at
        // the same index c.
        const QVariant v = values.value(name, row[c]);
        names << name;
        // Parameters are numbered by column index (p0, p1, …), so two columns never share a name,
        // whatever characters the column names hold.
        params << QStringLiteral(":p%1").arg(c);
        bound << BoundParam{QStringLiteral("p%1").arg(c), v};
    }
    // Every column is listed explicitly, so the insert does not depend on table defaults and
    // behaves the same on both engines.
    e.execParams(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), params.join(u',')),
                 bound);
}

// A small database that touches every kind of value and a custom form with fields
// of its own, one of them named like an SQL word.
void fillDatabase(TdmDB &db)
{
    // Creates the full schema first; the quoted database name checks that quotes survive into
    // Setting and the manifest.
    CreateDatabaseSchema(db, QStringLiteral("Backup \"test\" clinic"));
    // Every later insert and ALTER goes through this one engine, so both engines see the same SQL.
    IDbEngine &e = *db.engine();
    QByteArray portrait;
    // 3000 bytes from char(i * 7), which wraps past 127, so every byte value occurs and a
    // text-mangling path would change the SHA-1 that sampleValues records.
    for (int i = 0; i < 3000; ++i)
        portrait.append(char(i * 7));
    // IDs 101 to 125; only ID 101 gets the portrait, IsPatient is true for even i, and DOB for i =
    // 2 is 1970-01-01 plus 800 days.
    for (int i = 1; i <= 25; ++i)
        insertRow(e, QStringLiteral("Per"),
                  {{QStringLiteral("ID"), 100 + i},
                   {QStringLiteral("Lastname"), QStringLiteral("Zoë O'Brien %1").arg(i)},
                   {QStringLiteral("Notes"), QStringLiteral("line 1\r\nline 2; -- not a comment")},
                   {QStringLiteral("Portrait"), i == 1 ? QVariant(portrait) : QVariant()},
                   {QStringLiteral("DOB"), QDate(1970, 1, 1).addDays(i * 400)},
                   {QStringLiteral("AccBalance"), QVariant::fromValue(Currency::parse(QStringLiteral("-1234.5678")))},
                   {QStringLiteral("DiscPercent"), 12.5},
                   {QStringLiteral("IsPatient"), i % 2 == 0}});
    // Appointments 501 to 504 point at persons 101 to 104; the recurrence blob starts with a zero
    // byte, so a copy that treats it as a C string would lose it.
    for (int i = 1; i <= 4; ++i)
        insertRow(e, QStringLiteral("App"),
                  {{QStringLiteral("ID"), 500 + i},
                   {QStringLiteral("Per_ID"), 100 + i},
                   {QStringLiteral("Start"), QDateTime(QDate(2024, 5, i), QTime(9, 30))},
                   {QStringLiteral("cxRecurrenceInfo"), QByteArray("\x00\x01\x02", 3)}});
    insertRow(e, QStringLiteral("Clinic"), {{QStringLiteral("ID"), 900}, {QStringLiteral("Name"), QStringLiteral("Oak")}});
    // The engine kind decides how "Order" is quoted, both here and when sampleValues reads it
    // back.
    const SqlEngineKind k = e.kind();
    // Columns added at run time are not in the schema description, so a backup has to copy what
    // the table really holds, not what the schema lists.
    e.execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 VARCHAR(20)")
                     .arg(kFormTable, SchemaDdl::quotedIdentifier(QStringLiteral("Order"), k)));
    e.execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TIME").arg(kFormTable, QStringLiteral("Arrival")));
    // Form row 7 belongs to person 101; the zero IDs fill the other columns the statement names,
    // and Arrival checks that a TIME value survives.
    e.execParams(QStringLiteral("INSERT INTO %1 (ID, Per_ID, Case_ID, Sess_ID, CR_Staff_ID, UP_Staff_ID, %2, Arrival) "
                                "VALUES (7, 101, 0, 0, 0, 0, :O, :A)")
                     .arg(kFormTable, SchemaDdl::quotedIdentifier(QStringLiteral("Order"), k)),
                 {{QStringLiteral("O"), QStringLiteral("first")}, {QStringLiteral("A"), QTime(8, 15)}});
}

// Rows per table, keyed by lower-case name (the server folds names).
QMap<QString, qint64> rowCounts(IDbEngine &e)
{
    // QMap keeps keys sorted, so text() output lists tables in the same order for both databases
    // being compared.
    QMap<QString, qint64> counts;
    // Counts every table the engine reports, including ones outside the described schema, so an
    // extra or missing table shows up as a difference.
    for (const QString &table : e.tableNames()) {
        auto r = e.query(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        // A count query that returns no row is recorded as -1, so it cannot match a real count.
        counts.insert(table.toLower(), r->next() ? r->value(0).toLongLong() : -1);
    }
    return counts;
}

// The values that are easiest to lose on the way between engines.
QStringList sampleValues(IDbEngine &e)
{
    // Collects 19 strings: 7 for each of persons 101 and 102, 2 for appointment 502, 2 for form
    // row 7, and 1 for the database name, which is the size the first test asserts.
    QStringList out;
    auto r = e.query(QStringLiteral("SELECT Lastname, Notes, Portrait, DOB, AccBalance, DiscPercent, IsPatient FROM Per "
                                    "WHERE ID IN (101, 102) ORDER BY ID"));
    while (r->next()) {
        // The portrait is reduced to a SHA-1 hex digest, so a 3000-byte blob compares as one short
        // string; an empty or null blob gives the digest of no data.
        const QByteArray portrait = r->value(2).toByteArray();
        // Each value is turned into text by type (ISO date, Currency text, a number, yes/no), so a
        // value restored with a different storage type but the same meaning still matches.
        out << r->value(0).toString() << r->value(1).toString()
            << QString::fromLatin1(QCryptographicHash::hash(portrait, QCryptographicHash::Sha1).toHex())
            << r->value(3).toDate().toString(Qt::ISODate) << r->value(4).value<Currency>().toString()
            << QString::number(r->value(5).toDouble()) << (r->value(6).toBool() ? "yes" : "no");
    }
    auto a = e.query(QStringLiteral("SELECT Start, cxRecurrenceInfo FROM App WHERE ID = 502"));
    if (a->next())
        out << a->value(0).toDateTime().toString(Qt::ISODate) << QString::fromLatin1(a->value(1).toByteArray().toHex());
    // Reading "Order" back needs the same per-engine quoting that created it.
    auto f = e.query(QStringLiteral("SELECT %1, Arrival FROM %2 WHERE ID = 7")
                         .arg(SchemaDdl::quotedIdentifier(QStringLiteral("Order"), e.kind()), kFormTable));
    if (f->next())
        out << f->value(0).toString() << f->value(1).toTime().toString(Qt::ISODate);
    auto s = e.query(QStringLiteral("SELECT Value FROM Setting WHERE Name='DBNAME'"));
    if (s->next())
        out << s->value(0).toString();
    return out;
}

// Readable failure output.
std::string text(const QStringList &list)
{
    // Joins with " | " so a failing EXPECT_EQ prints both sides readably.
    return list.join(QStringLiteral(" | ")).toStdString();
}
std::string text(const QMap<QString, qint64> &counts)
{
    // Produces "name=count" pairs in key order, e.g. "app=5 | per=26", so two maps compare as one
    // string.
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + QString::number(it.value());
    return text(parts);
}

// Returns the LAST_BACKUP setting, or an empty string when no such row exists; the tests use the
// empty string to mean no backup date was recorded.
QString lastBackup(IDbEngine &e)
{
    auto r = e.query(QStringLiteral("SELECT Value FROM Setting WHERE Name='LAST_BACKUP'"));
    return r->next() ? r->value(0).toString() : QString();
}

// Lists every entry, hidden ones included and sorted by name, so a leftover temporary or partial
// file is counted.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// An unreadable or missing file gives an empty array, which differs from the hash of any existing
// file.
QByteArray fileHash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// ---- archives for the refusal cases ----

using Entries = QList<QPair<QString, QByteArray>>;

// Reads every entry of a ZIP into memory in directory order; an archive that does not open gives
// an empty list.
Entries readArchive(const QString &file)
{
    Entries out;
    int error = 0;
    // QFile::encodeName turns the path into the file system's encoding for libzip.
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // The buffer is sized from the directory's stated size before reading, so it relies on the
        // archive's sizes being honest.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out << qMakePair(QString::fromUtf8(st.name), data);
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(z);
    return out;
}

// Writes the given entries into a new ZIP, replacing any file at that path; entry order follows
// the list.
void writeArchive(const QString &file, const Entries &entries)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    // Holds a copy of each buffer, because a zip_source_buffer with no free flag only points at
    // the data, and libzip reads it later, at zip_close.
    QList<QByteArray> keep = {};
    for (const auto &[name, data] : entries) {
        keep << data;
        zip_source_t *src = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        // Names are stored as UTF-8 and flagged so, which lets entries like "../evil" or
        // "/tmp/evil" be written exactly as given.
        ASSERT_GE(zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8), 0) << name.toStdString();
    }
    // Checked because the data is compressed and written here; a failure would leave an incomplete
    // file that the refusal tests would misread.
    ASSERT_EQ(zip_close(z), 0);
}

QByteArray changedManifest(const QByteArray &json, const std::function<void(QJsonObject &)> &change)
{
    // Parses the manifest as one JSON object, lets the caller edit it, and serialises it again;
    // input that is not an object gives an empty object to edit.
    QJsonObject o = QJsonDocument::fromJson(json).object();
    change(o);
    return QJsonDocument(o).toJson();
}

// A progress display that presses Cancel after a number of looks.
class CancellingDisplay : public IWorkDisplay {
public:
    // after counts processEvents calls; with 1 the first call cancels.
    CancellingDisplay(TWork &work, int after) : m_work(work), m_after(after) {}
    void workBegan() override {}
    void workEnded() override {}
    void showWindow() override {}
    void showProgress(const QString &, int) override {}
    void processEvents() override
    {
        // Decrements first, so after = 3 cancels on the third call, and every later call cancels
        // again.
        if (--m_after <= 0)
            m_work.Cancel();
    }
    QString statusText() const override { return {}; }
    void clearStatus() override {}

private:
    TWork &m_work;
    int m_after;
};

// ---- archives written byte by byte, whose directory may declare sizes their data
// does not have (libzip always writes the true ones) ----

struct CraftedEntry {
    QString name;
    // Kept separate from declaredSize so a test can build an entry whose headers disagree with
    // what it really inflates to.
    QByteArray content;        // what the entry unpacks to
    // A value at or above 0xFFFFFFFF makes craftedZip write ZIP64 size fields.
    quint64 declaredSize = 0;  // what the archive's headers say it unpacks to
};

quint32 crc32Of(const QByteArray &data)
{
    // Reflected CRC-32, as stored in ZIP headers: start from all ones, work bit by bit, and invert
    // the result.
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

QByteArray craftedZip(const QList<CraftedEntry> &entries)
{
    // Appends value little-endian in the given number of bytes, as every ZIP field is stored;
    // higher bytes of value are dropped.
    auto put = [](QByteArray &out, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xFF));
    };
    // archive gets each local header followed by its data; directory collects the matching central
    // entries, to be appended once every offset is known.
    QByteArray archive, directory;
    for (const CraftedEntry &e : entries) {
        // qCompress gives a length, a zlib header, the raw deflate stream and a checksum.
        const QByteArray zlib = qCompress(e.content, 9);
        // 6 skips the 4-byte length qCompress adds and the 2-byte zlib header; 10 takes off those
        // 6 and the 4-byte Adler-32 at the end, leaving the bare deflate stream that ZIP method 8
        // expects.
        const QByteArray deflated = zlib.mid(6, zlib.size() - 10);
        const QByteArray name = e.name.toUtf8();
        // ZIP's 4-byte size fields cannot hold 2^50, so such an entry puts all-ones in them and
        // the real sizes in a ZIP64 extra field.
        const bool large = e.declaredSize >= 0xFFFFFFFFu;
        QByteArray extra;
        // Extra field: header ID 1, 16 data bytes, then the uncompressed size (the declared one)
        // and the compressed size, in that order.
        if (large) {
            put(extra, 0x0001, 2);
            put(extra, 16, 2);
            put(extra, e.declaredSize, 8);
            put(extra, quint64(deflated.size()), 8);
        }
        // Taken before this entry's local header is appended, so the central entry points at that
        // header.
        const quint64 offset = quint64(archive.size());
        // Local and central headers share these fields in this order; both carry the same CRC,
        // sizes and extra field, so only the data can contradict them.
        auto common = [&](QByteArray &out) {
            put(out, 45, 2);                 // version needed
            put(out, 0, 2);                  // flags
            put(out, 8, 2);                  // deflated
            put(out, 0, 2);                  // time
            put(out, 0x21, 2);               // date
            put(out, crc32Of(e.content), 4);
            // The compressed size is the true one, so a reader finds the data; only the
            // uncompressed size is the one the test declares.
            put(out, large ? 0xFFFFFFFFu : quint64(deflated.size()), 4);
            put(out, large ? 0xFFFFFFFFu : e.declaredSize, 4);
            put(out, quint64(name.size()), 2);
            put(out, quint64(extra.size()), 2);
        };
        // Local file header signature.
        put(archive, 0x04034b50, 4);
        common(archive);
        archive += name + extra + deflated;
        // Central directory entry, which adds the made-by version, comment length, disk,
        // attributes and offset to the shared fields.
        put(directory, 0x02014b50, 4);
        put(directory, 0x0300 | 45, 2); // made on Unix
        common(directory);
        put(directory, 0, 2); // comment
        put(directory, 0, 2); // disk
        put(directory, 0, 2); // internal attributes
        // External attributes carry the Unix file mode in their high 16 bits: a regular file
        // readable and writable by its owner only.
        put(directory, quint64(0100600) << 16, 4);
        // Offsets are written in 4 bytes and this archive has no ZIP64 end record, so archives
        // built here stay small.
        put(directory, offset, 4);
        directory += name + extra;
    }
    // Where the central directory starts, needed by the end-of-directory record.
    const quint64 start = quint64(archive.size());
    archive += directory;
    // End of central directory: disk numbers, entry counts on this disk and in total, directory
    // size and start, and a zero-length comment.
    put(archive, 0x06054b50, 4);
    put(archive, 0, 2);
    put(archive, 0, 2);
    put(archive, quint64(entries.size()), 2);
    put(archive, quint64(entries.size()), 2);
    put(archive, quint64(directory.size()), 4);
    put(archive, start, 4);
    put(archive, 0, 2);
    return archive;
}

// Another program writing steadily while a backup takes its snapshot (the first half
// of the backup's progress): at every look at the display, one committed transaction
// that adds a person and an appointment, up to a limit.
class WritingDisplay : public IWorkDisplay {
public:
    // The writer is a separate SQLite connection to the same file, so its commits are another
    // connection's changes as far as the backup is concerned.
    WritingDisplay(const QString &folder, int limit, qint64 firstID) : m_limit(limit), m_firstID(firstID)
    {
        m_writer.open(TdmDB::databaseFile(folder), false);
    }
    void workBegan() override {}
    void workEnded() override {}
    void showWindow() override {}
    // Records the latest percentage, which processEvents uses to stop writing after the snapshot
    // half.
    void showProgress(const QString &, int percent) override { m_percent = percent; }
    void processEvents() override
    {
        // Stops once the backup has reached 50 percent or the limit is hit; writes then tells the
        // test how many transactions went in during the snapshot.
        if (m_percent >= 50 || writes >= m_limit)
            return;
        ++writes;
        // IDs start just above firstID, so each run's rows stay apart from the other run and from
        // existing data.
        const qint64 id = m_firstID + writes;
        // Person and appointment go in one transaction, so any consistent copy holds equally many
        // new rows in each table.
        m_writer.beginTransaction();
        insertRow(m_writer, QStringLiteral("Per"), {{QStringLiteral("ID"), id}});
        insertRow(m_writer, QStringLiteral("App"), {{QStringLiteral("ID"), id}, {QStringLiteral("Per_ID"), id}});
        m_writer.commit();
    }
    QString statusText() const override { return {}; }
    void clearStatus() override {}

    // Public, so the test can read how many commits happened while the snapshot ran.
    int writes = 0;

private:
    SqliteEngine m_writer;
    int m_limit;
    qint64 m_firstID;
    int m_percent = 0;
};

// A program that stops dead (a power cut, a kill): at its first look at the progress
// display at or past a percentage, the process ends without any clean-up.
class DyingDisplay : public IWorkDisplay {
public:
    explicit DyingDisplay(int percent) : m_at(percent) {}
    void workBegan() override {}
    void workEnded() override {}
    void showWindow() override {}
    void showProgress(const QString &, int percent) override { m_percent = percent; }
    void processEvents() override
    {
        // _exit ends the process at once, without destructors, atexit handlers or stdio flushing,
        // as a crash would; kDied lets the parent tell this from a normal end.
        if (m_percent >= m_at)
            _exit(kDied);
    }
    QString statusText() const override { return {}; }
    void clearStatus() override {}

    // Distinct from 0 (work finished) and 2 (work threw) as the child's exit status.
    static constexpr int kDied = 3;

private:
    int m_at;
    int m_percent = 0;
};

// Runs work in a child process that dies at `percent`; true when it died there, false
// when the work ended first.
bool diedAt(int percent, const std::function<void(TWork *)> &work)
{
    // Flushes stdio before forking, so text still buffered is not written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    // Child: runs the work with a display that kills the process at the given percentage, then
    // exits with 0 if the work ended, or 2 if it threw.
    if (pid == 0) {
        DyingDisplay display(percent);
        TWork progress;
        progress.setDisplay(&display);
        try {
            work(&progress);
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = -1;
    // Waits for that child only; status keeps -1 if waitpid fails, and WIFEXITED is then not true
    // for the tests' purpose of a death.
    waitpid(pid, &status, 0);
    // True only for a normal exit with kDied; a signal, 0 or 2 all count as not stopped there.
    return WIFEXITED(status) && WEXITSTATUS(status) == DyingDisplay::kDied;
}

QString messageOf(const std::function<void()> &f)
{
    // Only EAmbrovexError is caught; any other exception still ends the test.
    try {
        f();
    } catch (const EAmbrovexError &e) {
        return e.message();
    }
    // A fixed text that no expected message contains, so a call that should have failed makes
    // contains or endsWith checks fail.
    return QStringLiteral("<no error>");
}

} // namespace

class BackupTest : public DbFixture {
protected:
    // A fresh temporary folder per test; its entries are checked to show that no stray files
    // remain.
    QTemporaryDir work;
    QString file(const QString &name) const { return work.filePath(name); }
};

TEST_P(BackupTest, RestoredAsNewDatabaseHoldsEveryRowOfEveryTable)
{
    // Counts and values are taken before the backup, so the comparison covers both the backup and
    // the restore.
    fillDatabase(db());
    const QMap<QString, qint64> counts = rowCounts(*db().engine());
    const QStringList values = sampleValues(*db().engine());
    // 19 = 7 values for each of two persons, 2 for the appointment, 2 for the form row and 1 for
    // the name; fewer would mean a query found no row.
    ASSERT_EQ(values.size(), 19);
    // A table of someone else's on the server is named, not copied.
    if (isPg())
        db().engine()->execScript(QStringLiteral("CREATE TABLE Scratch (X INTEGER); INSERT INTO Scratch VALUES (1)"));

    const QString dbk = file(QStringLiteral("Clinic_20240101-1200.dbk"));
    const BackupManifest m = BackupDatabase(db(), dbk, nullptr);
    EXPECT_EQ(m.sourceEngine, isPg() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
    EXPECT_EQ(m.databaseName, QStringLiteral("Backup \"test\" clinic"));
    EXPECT_EQ(m.schemaVersion, schemaVersion());
    // tableRows is keyed by the schema's table name here, not the lower-case form rowCounts uses.
    EXPECT_EQ(m.tableRows.value(QStringLiteral("Per")), 26) << "25 people and the placeholder";
    // A table outside the schema is listed by the server's lower-case name and left out of the
    // archive.
    EXPECT_EQ(text(m.skippedTables), isPg() ? "scratch" : "");
    // The backup date is recorded in the database itself, as dd-MM-yyyy.
    EXPECT_EQ(lastBackup(*db().engine()), QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    // The work folder holds exactly the archive, so any temporary file used while writing it was
    // removed.
    EXPECT_EQ(text(entriesOf(work.path())), "Clinic_20240101-1200.dbk") << "no partial files";

    const QString parent = file(QStringLiteral("data"));
    // Makes DB_Clinic exist already, so the restore has to choose another folder name.
    QDir().mkpath(parent + QStringLiteral("/DB_Clinic"));
    const RestoreResult r = RestoreAsNew(dbk, parent, nullptr);
    // The name comes from the file name with its _yyyyMMdd-hhmm stamp removed.
    EXPECT_EQ(r.name, QStringLiteral("Clinic"));
    EXPECT_EQ(r.folder, parent + QStringLiteral("/DB_Clinic1")) << "an existing folder is never reused";

    TdmDB restored;
    // The restored folder is opened like any local database and compared by count and by value.
    restored.ConnectLocal(r.folder, true);
    EXPECT_EQ(text(rowCounts(*restored.engine())), text(counts));
    EXPECT_EQ(text(sampleValues(*restored.engine())), text(values));
}

TEST_P(BackupTest, RestoredIntoAnEmptyDatabaseOfEitherEngine)
{
    fillDatabase(db());
    const QMap<QString, qint64> counts = rowCounts(*db().engine());
    const QStringList values = sampleValues(*db().engine());
    const QString dbk = file(QStringLiteral("Copy.dbk"));
    BackupDatabase(db(), dbk, nullptr);

    // The other engine's empty database as well as one of the same engine.
    for (const bool toServer : {false, true}) {
        if (toServer && testPgConnInfo().isEmpty())
            continue;
        SCOPED_TRACE(toServer ? "into PostgreSQL" : "into SQLite");
        TdmDB target;
        QString schema;
        if (toServer) {
            // A schema named after the process ID, dropped and recreated, so runs on one server do
            // not meet each other's tables.
            schema = QStringLiteral("amb_restore_%1").arg(QCoreApplication::applicationPid());
            testPgAdminExec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1").arg(schema));
            auto pg = std::make_unique<PgEngine>();
            // The search_path option makes unqualified table names, both the restore's and the
            // comparison queries', resolve in that schema first.
            pg->openConnInfo(testPgConnInfo() + QStringLiteral(" options='-c search_path=%1,public'").arg(schema));
            target.ConnectEngine(std::move(pg));
        } else {
            target.CreateLocal(file(QStringLiteral("empty")));
        }
        // Restoring into an already connected database, not creating one; every table of the
        // archive has to be placed.
        const RestoreResult r = RestoreIntoDatabase(dbk, target, nullptr);
        EXPECT_TRUE(r.skippedTables.isEmpty());
        EXPECT_EQ(text(rowCounts(*target.engine())), text(counts));
        EXPECT_EQ(text(sampleValues(*target.engine())), text(values));
        // A second restore into the same database is refused and changes nothing.
        EXPECT_TRUE(messageOf([&] { RestoreIntoDatabase(dbk, target, nullptr); }).contains(QStringLiteral("not empty")));
        EXPECT_EQ(text(rowCounts(*target.engine())), text(counts));
        // Disconnects before dropping the schema, so the DROP does not wait on this connection.
        target.Disconnect();
        if (!schema.isEmpty())
            testPgAdminExec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
    }
}

TEST_P(BackupTest, RestoredAsANewServerDatabase)
{
    if (testPgConnInfo().isEmpty())
        GTEST_SKIP() << "PostgreSQL tests skipped: AMBROVEX_TEST_PG is not set";
    fillDatabase(db());
    const QMap<QString, qint64> counts = rowCounts(*db().engine());
    const QString dbk = file(QStringLiteral("Server_20240101-1200.dbk"));
    BackupDatabase(db(), dbk, nullptr);

    // Reads one key=value pair from the space-separated connection string, or an empty string when
    // the key is absent.
    auto conn = [](const QString &key) {
        for (const QString &part : testPgConnInfo().split(u' ', Qt::SkipEmptyParts))
            if (part.startsWith(key + u'='))
                return part.mid(key.size() + 1);
        return QString();
    };
    // Process ID and test parameter in the name keep concurrent runs and engine variants from
    // sharing a database.
    const QString database = QStringLiteral("amb_rts_%1_%2").arg(QCoreApplication::applicationPid()).arg(int(GetParam()));
    ServerAccount account;
    account.user = conn(QStringLiteral("user"));
    account.database = database;
    // The new database named in account is created on the server and filled; r.folder then gives
    // its name.
    const RestoreResult r =
        RestoreToServer(dbk, conn(QStringLiteral("host")), conn(QStringLiteral("port")).toInt(), QString(),
                        account.user, QString(), account, nullptr);
    EXPECT_EQ(r.folder, database);
    {
        PgEngine e;
        // A separate connection, closed at the end of this block, before the second restore and
        // the DROP.
        e.openConnInfo(testPgConnInfo(database));
        EXPECT_EQ(text(rowCounts(e)), text(counts));
    }
    // The database now holds tables: a second restore into it is refused.
    EXPECT_THROW(RestoreToServer(dbk, conn(QStringLiteral("host")), conn(QStringLiteral("port")).toInt(), QString(),
                                 account.user, QString(), account, nullptr),
                 EFriendlyException);
    // WITH (FORCE) drops the database even if a connection is still open.
    testPgAdminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
}

TEST_P(BackupTest, CancelledBackupLeavesNoFileAndNoBackupDate)
{
    fillDatabase(db());
    // Cancel at several points: during the snapshot, the packing and the final check.
    for (const int after : {1, 3, 8}) {
        TWork progress;
        CancellingDisplay display(progress, after);
        progress.setDisplay(&display);
        const QString dbk = file(QStringLiteral("cancelled.dbk"));
        // Cancelling surfaces as ESilentAbort, an exception and not a return value.
        EXPECT_THROW(BackupDatabase(db(), dbk, &progress), ESilentAbort) << after;
        EXPECT_TRUE(entriesOf(work.path()).isEmpty()) << entriesOf(work.path()).join(u' ').toStdString();
        // A cancelled backup records no date, so a later check does not treat the database as
        // backed up.
        EXPECT_EQ(lastBackup(*db().engine()), QString());
    }
}

namespace {

// Every write to Setting fails, as when the database refuses this user's changes.
void refuseSettingWrites(IDbEngine &e)
{
    // PostgreSQL triggers need a function, and one trigger can cover both INSERT and UPDATE;
    // SQLite needs a trigger per operation with its body inline.
    if (e.kind() == SqlEngineKind::Postgres) {
        e.execScript(QStringLiteral("CREATE FUNCTION refuse_write() RETURNS trigger AS $$ BEGIN "
                                    "RAISE EXCEPTION 'Setting is read-only'; END $$ LANGUAGE plpgsql"));
        e.execScript(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON Setting "
                                    "FOR EACH ROW EXECUTE FUNCTION refuse_write()"));
    } else {
        // Makes refuse_INSERT and refuse_UPDATE, each aborting the statement with the same
        // message.
        for (const char *op : {"INSERT", "UPDATE"})
            e.execScript(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON Setting "
                                        "BEGIN SELECT RAISE(ABORT, 'Setting is read-only'); END")
                             .arg(QLatin1String(op)));
    }
}

} // namespace

TEST_P(BackupTest, BackupReportedAsFailedLeavesNoArchive)
{
    fillDatabase(db());
    // Any write to Setting now fails, so recording the backup date fails after the archive has
    // been written.
    refuseSettingWrites(*db().engine());
    // An older backup under the same name stays as it was.
    const QString dbk = file(QStringLiteral("Clinic.dbk"));
    {
        // A pre-existing archive under the target name, whose content has to survive a failed
        // backup.
        QFile old(dbk);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older backup");
    }
    const QString fresh = file(QStringLiteral("Fresh.dbk"));
    // Tried over an existing file and over a new name: neither may leave a new or partial archive.
    for (const QString &target : {dbk, fresh}) {
        SCOPED_TRACE(target.toStdString());
        const QString message = messageOf([&] { BackupDatabase(db(), target, nullptr); });
        // The tests expect a message ending in "|Backup Failed"; recording the date is part of the
        // backup, so its failure fails the backup.
        EXPECT_TRUE(message.endsWith(QStringLiteral("|Backup Failed"))) << message.toStdString();
        EXPECT_EQ(text(entriesOf(work.path())), "Clinic.dbk") << "no new or partial files";
        EXPECT_EQ(lastBackup(*db().engine()), QString());
    }
    QFile old(dbk);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("older backup"));
    // On PostgreSQL the fixture has no local folder to back up.
    if (isPg())
        return;
    // A folder's backup records its date the same way.
    db().Disconnect();
    EXPECT_TRUE(messageOf([&] { BackupFolder(folder(), fresh, nullptr); }).endsWith(QStringLiteral("|Backup Failed")));
    EXPECT_EQ(text(entriesOf(work.path())), "Clinic.dbk");
}

TEST_P(BackupTest, SnapshotValuesACopyWouldChangeAreRefusedNamingTheColumn)
{
    const QString source = file(QStringLiteral("source"));
    // A local database with one extra person, 42, so a restore can be recognised by that row.
    CreateLocalDatabase(source, QStringLiteral("Source"));
    {
        TdmDB s;
        s.ConnectLocal(source, true);
        insertRow(*s.engine(), QStringLiteral("Per"), {{QStringLiteral("ID"), 42}, {QStringLiteral("Lastname"), "Source"}});
    }
    const QString good = file(QStringLiteral("Good.dbk"));
    BackupFolder(source, good, nullptr);
    QByteArray manifest, database;
    for (const auto &[name, data] : readArchive(good))
        (name == QLatin1String("manifest.json") ? manifest : database) = data;

    // The snapshot changed by one statement, packed with a manifest that matches it.
    auto tampered = [&](const QString &sql) {
        // The snapshot is written out, changed through SQLite, and read back as bytes.
        const QString snapshot = file(QStringLiteral("snapshot.db"));
        QFile::remove(snapshot);
        {
            QFile f(snapshot);
            f.open(QIODevice::WriteOnly);
            f.write(database);
        }
        {
            SqliteEngine e;
            e.open(snapshot, false);
            e.execScript(sql);
            // Switching to the DELETE journal mode leaves all changes in the main file, so the
            // bytes read back hold the change with no side file.
            e.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        QFile f(snapshot);
        f.open(QIODevice::ReadOnly);
        const QByteArray changed = f.readAll();
        const QString dbk = file(QStringLiteral("Tampered.dbk"));
        QFile::remove(dbk);
        // The manifest's first entry is given the changed file's size and SHA-256, so the archive
        // checks pass and only the checks of the values inside can refuse it.
        writeArchive(dbk, {{"manifest.json", changedManifest(manifest,
                                                              [&](QJsonObject &o) {
                                                                  QJsonArray entries = o.value("entries").toArray();
                                                                  QJsonObject e = entries.at(0).toObject();
                                                                  e.insert("size", double(changed.size()));
                                                                  e.insert("sha256", QString::fromLatin1(
                                                                                         QCryptographicHash::hash(
                                                                                             changed,
                                                                                             QCryptographicHash::Sha256)
                                                                                             .toHex()));
                                                                  entries.replace(0, e);
                                                                  o.insert("entries", entries);
                                                              })},
                           {"ambrovex.db", changed}});
        return dbk;
    };

    struct Case {
        const char *sql;
        const char *expected;
    };
    // Each statement stores a value of the wrong kind in a typed column (text in an integer
    // column, 7 in a yes/no column) or changes the version; the message has to name the column or
    // the two versions.
    const Case cases[] = {
        {"UPDATE Per SET Code = 'abc' WHERE ID = 42", "the column Per.Code holds a value that is not a whole number (\"abc\")"},
        {"UPDATE Per SET DiscPercent = 'lots' WHERE ID = 42", "Per.DiscPercent holds a value that is not a number"},
        {"UPDATE Per SET AccBalance = 'n/a' WHERE ID = 42", "Per.AccBalance holds a value that is not a sum of money"},
        {"UPDATE Per SET DOB = 'soon' WHERE ID = 42", "Per.DOB holds a value that is not a date"},
        {"UPDATE Per SET IsPatient = 7 WHERE ID = 42", "Per.IsPatient holds a value that is not a yes or no"},
        {"UPDATE Setting SET Value = '3.00' WHERE Name = 'DBVERSION'",
         "the database's version, 3.00 in Setting.DBVERSION, is not the 3.02 the manifest gives"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString dbk = tampered(QString::fromUtf8(c.sql));
        const QString message = messageOf([&] { RestoreIntoDatabase(dbk, db(), nullptr); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
        // After each refused restore the target still has no tables: values are checked before any
        // table is created.
        EXPECT_TRUE(db().engine()->tableNames().isEmpty()) << "nothing was restored";
    }
    // The untouched snapshot goes across.
    RestoreIntoDatabase(tampered(QStringLiteral("SELECT 1")), db(), nullptr);
    EXPECT_TRUE(db().RecordExists(QStringLiteral("SELECT ID FROM Per WHERE ID = 42")));
}

TEST_P(BackupTest, RestoreStoppedHalfWayLeavesNoDatabaseThatLooksGood)
{
    fillDatabase(db());
    const QMap<QString, qint64> counts = rowCounts(*db().engine());
    const QString dbk = file(QStringLiteral("Stopped_20240101-1200.dbk"));
    BackupDatabase(db(), dbk, nullptr);

    const QString parent = file(QStringLiteral("restored"));
    QDir().mkpath(parent);
    // Server database name made unique per process and per engine variant, as in the server
    // restore test.
    const QString pgDatabase =
        QStringLiteral("amb_stop_%1_%2").arg(QCoreApplication::applicationPid()).arg(int(GetParam()));
    auto conn = [](const QString &key) {
        for (const QString &part : testPgConnInfo().split(u' ', Qt::SkipEmptyParts))
            if (part.startsWith(key + u'='))
                return part.mid(key.size() + 1);
        return QString();
    };
    // SQLite restores into a new folder named after the file (DB_Stopped), PostgreSQL into a new
    // server database.
    auto restore = [&](TWork *work) {
        if (!isPg()) {
            RestoreAsNew(dbk, parent, work);
            return;
        }
        ServerAccount account;
        account.user = conn(QStringLiteral("user"));
        account.database = pgDatabase;
        RestoreToServer(dbk, conn(QStringLiteral("host")), conn(QStringLiteral("port")).toInt(), QString(),
                        account.user, QString(), account, work);
    };
    // What a user finds afterwards: nothing, something that does not open, something
    // the program refuses, or the whole database.
    auto found = [&]() -> QString {
        // Classifies what is left after a restore: nothing, a database refused as incomplete, a
        // complete one, or one that opens and counts wrongly.
        TdmDB db;
        if (isPg()) {
            PgEngine admin;
            admin.openConnInfo(testPgConnInfo());
            // A server database that does not exist, or that exists without tables, both count as
            // nothing to find.
            if (!admin.query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :N"),
                             {{QStringLiteral("N"), pgDatabase}})
                     ->next())
                return QStringLiteral("nothing");
            auto e = std::make_unique<PgEngine>();
            e->openConnInfo(testPgConnInfo(pgDatabase));
            if (e->tableNames().isEmpty())
                return QStringLiteral("nothing");
            db.ConnectEngine(std::move(e));
        } else {
            const QString folder = parent + QStringLiteral("/DB_Stopped");
            // A folder that does not open as a database counts as nothing, the same as no folder.
            try {
                db.ConnectLocal(folder, true);
            } catch (const EFriendlyException &) {
                return QStringLiteral("nothing");
            }
        }
        // A database marked incomplete has to be refused by the usable-database check and also by
        // backup, with the same message; a backup that succeeds or fails differently is reported.
        const QString refused = messageOf([&] { RequireUsableDatabase(db); });
        if (refused.endsWith(QStringLiteral("|Incomplete Database"))) {
            const QString backup = messageOf([&] { BackupDatabase(db, file(QStringLiteral("again.dbk")), nullptr); });
            return backup == refused ? QStringLiteral("refused") : QStringLiteral("backed up: ") + backup;
        }
        // Any state not refused has to hold every row; otherwise it is reported with the refusal
        // text, "<no error>" when there was none.
        return text(rowCounts(*db.engine())) == text(counts) ? QStringLiteral("complete")
                                                               : QStringLiteral("looks good, but is not: ") + refused;
    };
    // Removes what the previous round left, so each round starts from no database.
    auto clear = [&] {
        if (isPg())
            testPgAdminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgDatabase));
        else
            QDir(parent + QStringLiteral("/DB_Stopped")).removeRecursively();
    };

    // Stopped while unpacking, while checking, and (server) while copying the tables.
    int died = 0;
    // 101 is never reached, so the last round lets the restore finish and checks that it is then
    // complete.
    for (const int percent : {10, 35, 45, 70, 95, 101}) {
        SCOPED_TRACE(percent);
        clear();
        const bool stopped = diedAt(percent, restore);
        died += stopped ? 1 : 0;
        const QString state = found();
        // A child killed part-way has to leave nothing or a refused database, never a half-filled
        // one that opens as usable.
        if (stopped)
            EXPECT_TRUE(state == QLatin1String("nothing") || state == QLatin1String("refused")) << state.toStdString();
        else
            EXPECT_EQ(state, QStringLiteral("complete"));
    }
    // PostgreSQL reports progress at more points than SQLite, so at least five of the six rounds
    // die there but only one on SQLite.
    EXPECT_GE(died, isPg() ? 5 : 1);
    clear();
}

INSTANTIATE_DB_TEST(BackupTest);

// ---- local databases only ----

class LocalBackupTest : public ::testing::Test {
protected:
    // Builds the source folder with person 42 and backs it up once, so every local test starts
    // from the same good archive.
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        source = work.filePath(QStringLiteral("source"));
        CreateLocalDatabase(source, QStringLiteral("Source"));
        TdmDB db;
        db.ConnectLocal(source, true);
        insertRow(*db.engine(), QStringLiteral("Per"), {{QStringLiteral("ID"), 42}, {QStringLiteral("Lastname"), "Source"}});
        // Disconnects before the folder backup, which opens the database file by itself.
        db.Disconnect();
        good = work.filePath(QStringLiteral("Good_20240101-1200.dbk"));
        BackupFolder(source, good, nullptr);
    }
    QTemporaryDir work;
    QString source;
    QString good;
};

TEST_F(LocalBackupTest, BackupOfAFolderRecordsTheBackupDate)
{
    SqliteEngine e;
    e.open(TdmDB::databaseFile(source), false);
    EXPECT_EQ(lastBackup(e), QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    // Two Per rows: the schema's placeholder and person 42.
    EXPECT_EQ(VerifyBackup(good, nullptr).tableRows.value(QStringLiteral("Per")), 2);
}

TEST_F(LocalBackupTest, DamagedOrForeignArchivesAreRefusedBeforeAnythingChanges)
{
    const Entries entries = readArchive(good);
    // A folder backup holds exactly the manifest and the database.
    ASSERT_EQ(entries.size(), 2);
    QByteArray manifest, database;
    for (const auto &[name, data] : entries)
        (name == QLatin1String("manifest.json") ? manifest : database) = data;
    QFile raw(good);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray archive = raw.readAll();

    QByteArray tamperedDb = database;
    // XOR with 0x55 changes one byte in the middle of the snapshot; the archive itself is rebuilt
    // around it and stays valid.
    tamperedDb[tamperedDb.size() / 2] = char(tamperedDb[tamperedDb.size() / 2] ^ 0x55);
    QByteArray flipped = archive;
    // The same flip applied to the raw archive bytes, which ZIP's own checks may catch first.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);

    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
        const char *expected;
    };
    // Each case makes a bad archive; expected may hold several alternatives separated by '|', any
    // one of which the message has to contain, ignoring case.
    const Case cases[] = {
        {"truncated",
         [&](const QString &f) {
             QFile out(f);
             out.open(QIODevice::WriteOnly);
             out.write(archive.left(archive.size() / 2));
         },
         "not a complete ZIP archive"},
        {"a byte changed in the archive",
         [&](const QString &f) {
             QFile out(f);
             out.open(QIODevice::WriteOnly);
             out.write(flipped);
         },
         // Where the flip lands decides which check notices first: the entry's CRC, or
         // the unpacked size or checksum against the manifest. Either way it is refused.
         "damaged|the manifest does not match the archive"},
        {"database changed, archive intact",
         [&](const QString &f) { writeArchive(f, {{"manifest.json", manifest}, {"ambrovex.db", tamperedDb}}); },
         "the manifest does not match the archive (the checksum of ambrovex.db differs)"},
        {"row count changed in the manifest",
         [&](const QString &f) {
             // The manifest claims one more Per row than the snapshot holds, while size and
             // checksum still match.
             writeArchive(f, {{"manifest.json", changedManifest(manifest,
                                                                [](QJsonObject &o) {
                                                                    QJsonObject t = o.value("tables").toObject();
                                                                    t.insert("Per", t.value("Per").toInt() + 1);
                                                                    o.insert("tables", t);
                                                                })},
                              {"ambrovex.db", database}});
         },
         "the manifest does not match the archive (the row count of Per differs)"},
        {"entry climbing out of the folder",
         [&](const QString &f) {
             // Entry names that would resolve outside the target folder are refused by name,
             // before anything is unpacked.
             writeArchive(f, {{"manifest.json", manifest}, {"ambrovex.db", database}, {"../evil", "x"}});
         },
         "outside the target folder (../evil)"},
        {"absolute entry",
         [&](const QString &f) {
             writeArchive(f, {{"manifest.json", manifest}, {"ambrovex.db", database}, {"/tmp/evil", "x"}});
         },
         "outside the target folder (/tmp/evil)"},
        {"entry the manifest does not list",
         [&](const QString &f) {
             writeArchive(f, {{"manifest.json", manifest}, {"ambrovex.db", database}, {"extra.txt", "x"}});
         },
         "the manifest does not match the archive (extra.txt is not in the manifest)"},
        {"no manifest", [&](const QString &f) { writeArchive(f, {{"ambrovex.db", database}}); }, "no manifest"},
    };

    // A database in place that a Replace would overwrite.
    const QString existing = work.filePath(QStringLiteral("existing"));
    // An existing database that a Replace would swap out; its file list and hash show that nothing
    // touched it.
    CreateLocalDatabase(existing, QStringLiteral("Existing"));
    const QStringList existingFiles = entriesOf(existing);
    const QByteArray existingHash = fileHash(TdmDB::databaseFile(existing));
    const QString parent = work.filePath(QStringLiteral("parent"));
    QDir().mkpath(parent);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed first, so a case that writes nothing cannot leave the previous
        // case's archive behind.
        const QString bad = work.filePath(QStringLiteral("Bad_1.dbk"));
        QFile::remove(bad);
        c.make(bad);
        // Verify, restore as new and replace all have to refuse each bad archive.
        for (const auto &attempt : std::initializer_list<std::function<void()>>{
                 [&] { VerifyBackup(bad, nullptr); }, [&] { RestoreAsNew(bad, parent, nullptr); },
                 [&] { RestoreReplace(bad, existing, nullptr); }}) {
            const QString message = messageOf(attempt);
            const QStringList expected = QString::fromUtf8(c.expected).split(QLatin1Char('|'));
            EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                    [&](const QString &e) { return message.contains(e, Qt::CaseInsensitive); }))
                << message.toStdString();
        }
        // No folder was created under the parent, and the existing database is unchanged byte for
        // byte.
        EXPECT_TRUE(entriesOf(parent).isEmpty());
        EXPECT_EQ(text(entriesOf(existing)), text(existingFiles));
        EXPECT_EQ(fileHash(TdmDB::databaseFile(existing)), existingHash);
    }
}

TEST_F(LocalBackupTest, ReplaceKeepsTheOldFilesAndOpensTheNewDatabase)
{
    const QString target = work.filePath(QStringLiteral("target"));
    // The database to be replaced; its name "Target" tells the old copy apart from the restored
    // one.
    CreateLocalDatabase(target, QStringLiteral("Target"));

    // Refused while the database is open elsewhere; nothing moves.
    {
        TdmDB other;
        // An open connection makes the folder count as in use, so the replace has to refuse before
        // moving anything.
        other.ConnectLocal(target, true);
        const QString message = messageOf([&] { RestoreReplace(good, target, nullptr); });
        EXPECT_TRUE(message.contains(QStringLiteral("Database Restore Failed"))) << message.toStdString();
        // No Restore_ folder was made, so the refusal happened before the old files moved.
        EXPECT_EQ(entriesOf(target).filter(QStringLiteral("Restore_")), QStringList());
        EXPECT_EQ(other.DatabaseName(), QStringLiteral("Target"));
    }

    const RestoreResult r = RestoreReplace(good, target, nullptr);
    // The result's name comes from the archive's file name; the database inside is still called
    // Source.
    EXPECT_EQ(r.name, QStringLiteral("Good"));
    // The old files are kept in a folder whose name starts with Restore_ and today's date.
    EXPECT_TRUE(QFileInfo(r.keptFolder).fileName().startsWith(
        QStringLiteral("Restore_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd-"))));
    TdmDB now;
    now.ConnectLocal(target, true);
    EXPECT_EQ(now.DatabaseName(), QStringLiteral("Source"));
    EXPECT_TRUE(now.RecordExists(QStringLiteral("SELECT ID FROM Per WHERE ID=42")));
    now.Disconnect();
    TdmDB old;
    old.ConnectLocal(r.keptFolder, true);
    EXPECT_EQ(old.DatabaseName(), QStringLiteral("Target"));
    old.Disconnect();

    // A second replace in the same minute gets a folder of its own.
    const RestoreResult again = RestoreReplace(good, target, nullptr);
    EXPECT_NE(again.keptFolder, r.keptFolder);
    EXPECT_TRUE(QFileInfo(again.keptFolder).isDir());
}

TEST_F(LocalBackupTest, PatientDataIsPrivateInTheArchiveAndOnDisk)
{
    // The external attributes' high 16 bits hold the Unix mode, but only when the entry was made
    // on Unix; anything else gives -1.
    auto unixMode = [&](const QString &entry) {
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(good).constData(), ZIP_RDONLY, &error);
        if (!z)
            return -1;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        const zip_int64_t index = zip_name_locate(z, entry.toUtf8().constData(), 0);
        const bool read = index >= 0 && zip_file_get_external_attributes(z, zip_uint64_t(index), 0, &system, &attributes) == 0;
        zip_discard(z);
        return read && system == ZIP_OPSYS_UNIX ? int(attributes >> 16) : -1;
    };
    // The manifest is world-readable, while the database entry is readable and writable only by
    // its owner.
    EXPECT_EQ(unixMode(QStringLiteral("manifest.json")), 0100644);
    EXPECT_EQ(unixMode(QStringLiteral("ambrovex.db")), 0100600);

    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Qt reports User bits for the current user, mirroring the Owner bits here, so they are masked
    // off and only owner, group and other bits are compared.
    const auto mode = [](const QString &path) {
        // Only the owner's and the others' bits: Qt adds "User" bits that mirror the owner's.
        return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    EXPECT_EQ(mode(good), ownerOnly);
    // Restored as new into the work folder, named from Good_20240101-1200.dbk.
    const RestoreResult r = RestoreAsNew(good, work.path(), nullptr);
    EXPECT_EQ(mode(r.folder), ownerOnly | QFileDevice::ExeOwner);
    EXPECT_EQ(mode(TdmDB::databaseFile(r.folder)), ownerOnly);
    const QString target = work.filePath(QStringLiteral("target"));
    CreateLocalDatabase(target, QStringLiteral("Target"));
    // The replaced file and the folder kept for the old one are also owner-only.
    const RestoreResult replaced = RestoreReplace(good, target, nullptr);
    EXPECT_EQ(mode(TdmDB::databaseFile(target)), ownerOnly);
    EXPECT_EQ(mode(replaced.keptFolder), ownerOnly | QFileDevice::ExeOwner);
}

TEST_F(LocalBackupTest, EntryLargerThanTheDiskOrItsDeclaredSizeIsRefusedBeforeItFillsTheDisk)
{
    QByteArray manifest;
    for (const auto &[name, data] : readArchive(good))
        if (name == QLatin1String("manifest.json"))
            manifest = data;
    // Builds a manifest whose first entry, the database, states the given size; its checksum is
    // left unchanged.
    auto declaring = [&](quint64 size) {
        return changedManifest(manifest, [&](QJsonObject &o) {
            QJsonArray entries = o.value("entries").toArray();
            QJsonObject e = entries.at(0).toObject();
            e.insert("size", double(size));
            entries.replace(0, e);
            o.insert("entries", entries);
        });
    };
    // 1 MiB of zeros deflates to a few kilobytes, so the inflated size is far above what the
    // compressed data suggests.
    const QByteArray zeros(1024 * 1024, '\0');
    struct Case {
        const char *what;
        quint64 declared;
        QByteArray content;
        const char *expected;
    };
    // Case one states 2^50 bytes (beyond any disk) in both headers and manifest; case two states
    // 1000 bytes while the data inflates to 1 MiB.
    const Case cases[] = {
        // A petabyte no disk here holds: refused before unpacking starts.
        {"declares more than the disk holds", quint64(1) << 50, zeros.left(65536), "not enough free disk space"},
        // Headers and manifest agree on a small size the data inflates far past.
        {"inflates past its declared size", 1000, zeros, "larger than the manifest says|damaged"},
    };
    const QString parent = work.filePath(QStringLiteral("parent"));
    QDir().mkpath(parent);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString bomb = work.filePath(QStringLiteral("Bomb.dbk"));
        QFile out(bomb);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray m = declaring(c.declared);
        // The manifest entry states its true length; only the database entry carries the declared
        // size in its headers.
        out.write(craftedZip({{QStringLiteral("manifest.json"), m, quint64(m.size())},
                              {QStringLiteral("ambrovex.db"), c.content, c.declared}}));
        out.close();
        for (const auto &attempt : std::initializer_list<std::function<void()>>{
                 [&] { VerifyBackup(bomb, nullptr); }, [&] { RestoreAsNew(bomb, parent, nullptr); }}) {
            const QString message = messageOf(attempt);
            const QStringList expected = QString::fromUtf8(c.expected).split(QLatin1Char('|'));
            EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                    [&](const QString &e) { return message.contains(e, Qt::CaseInsensitive); }))
                << message.toStdString();
        }
        // Neither case may leave any files under the parent folder.
        EXPECT_TRUE(entriesOf(parent).isEmpty());
    }
}

TEST_F(LocalBackupTest, SnapshotFinishesWhileAnotherProgramKeepsWriting)
{
    // A few megabytes, so that the snapshot takes several steps.
    {
        TdmDB db;
        db.ConnectLocal(source, true);
        // One transaction for 4000 rows of about 1 KB each gives a file of a few megabytes, so the
        // snapshot runs over several progress steps.
        db.BeginTrans();
        const QString note(1000, QLatin1Char('n'));
        for (int i = 0; i < 4000; ++i)
            insertRow(*db.engine(), QStringLiteral("Per"),
                      {{QStringLiteral("ID"), 1000 + i}, {QStringLiteral("Notes"), note}});
        db.CommitTrans();
    }
    // Persons minus appointments; each write by WritingDisplay adds one of each, so any consistent
    // copy keeps this difference.
    auto difference = [](IDbEngine &e) {
        auto r = e.query(QStringLiteral("SELECT (SELECT COUNT(*) FROM Per) - (SELECT COUNT(*) FROM App)"));
        return r->next() ? r->value(0).toLongLong() : -1;
    };
    qint64 expected = 0;
    {
        SqliteEngine e;
        e.open(TdmDB::databaseFile(source), false);
        expected = difference(e);
    }
    // Unbounded, the engine's page-by-page copy starts again after every commit of
    // another connection and finishes only once the writer stops.
    constexpr int kLimit = 1000;
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "database connected" : "folder");
        TWork progress;
        // The two runs use ID ranges 9000000 and 9100000; at most 1000 writes each, so they never
        // overlap.
        WritingDisplay writer(source, kLimit, connected ? 9100000 : 9000000);
        progress.setDisplay(&writer);
        const QString dbk = work.filePath(QStringLiteral("Busy.dbk"));
        // A backup from a connected database and one of a closed folder have to behave alike while
        // someone else writes.
        if (connected) {
            TdmDB db;
            db.ConnectLocal(source, true);
            BackupDatabase(db, dbk, &progress);
        } else {
            BackupFolder(source, dbk, &progress);
        }
        // More than two writes shows that commits happened during the snapshot; fewer than the
        // limit shows that the snapshot ended while the writer was still active.
        EXPECT_GT(writer.writes, 2) << "the writer did not write during the snapshot";
        EXPECT_LT(writer.writes, kLimit) << "the snapshot finished only after the writer stopped";
        // The copy is of one moment: every person added came with an appointment.
        const RestoreResult r = RestoreAsNew(dbk, work.path(), nullptr);
        TdmDB copy;
        copy.ConnectLocal(r.folder, true);
        // An unchanged difference means the copy holds either both rows of a write or neither.
        EXPECT_EQ(difference(*copy.engine()), expected);
    }
}

TEST(BackupNames, FileAndFolderNamesFollowTheDatabaseName)
{
    EXPECT_EQ(SuggestedBackupFileName(QStringLiteral("My \"Clinic\": A/B<C>?*|\\"),
                                      QDateTime(QDate(2024, 1, 2), QTime(3, 4))),
              QStringLiteral("My Clinic ABC_20240102-0304.dbk"));
    // A trailing _yyyyMMdd-hhmm stamp is removed; a name without one is kept as it is.
    EXPECT_EQ(RestoreNameFromFile(QStringLiteral("/x/Clinic_20060101-1200.dbk")), QStringLiteral("Clinic"));
    EXPECT_EQ(RestoreNameFromFile(QStringLiteral("/x/Plain.dbk")), QStringLiteral("Plain"));
    QTemporaryDir dir;
    // ": " and the space both become one underscore each in turn, giving Our_Clinic_Main.
    EXPECT_EQ(NewDatabaseFolder(dir.path(), QStringLiteral("Our Clinic: Main")), dir.path() + "/DB_Our_Clinic_Main");
    // Slashes are dropped, so "../.." becomes four dots in one folder name under the parent.
    EXPECT_EQ(NewDatabaseFolder(dir.path(), QStringLiteral("../..")), dir.path() + "/DB_....")
        << "a name cannot climb out of the parent";
}

TEST(BackupNames, FolderNamedLikeAnSqliteUriIsAPlainFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = QDir::currentPath();
    // Relative paths below resolve against the temporary folder.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Restores the old working folder when the test leaves, even through a failed ASSERT.
    struct Back {
        QString path;
        ~Back() { QDir::setCurrent(path); }
    } back{before};

    // Read as a URI, "file:clinic/ambrovex.db" would be "clinic/ambrovex.db".
    CreateLocalDatabase(dir.filePath(QStringLiteral("clinic")), QStringLiteral("Decoy"));
    const QString uriLike = QStringLiteral("file:clinic");
    // A relative folder literally named "file:clinic", next to a decoy folder "clinic" that a URI
    // reading would pick instead.
    CreateLocalDatabase(uriLike, QStringLiteral("Real"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("file:clinic/ambrovex.db"))).isFile());
    {
        TdmDB db;
        db.ConnectLocal(uriLike, true);
        EXPECT_EQ(db.DatabaseName(), QStringLiteral("Real"));
    }
    // The in-use check has to look at the real folder; with the connection above closed, it is not
    // in use.
    EXPECT_FALSE(LocalDatabaseInUse(uriLike));
    const QString dbk = QStringLiteral("file:Real.dbk");
    EXPECT_EQ(BackupFolder(uriLike, dbk, nullptr).databaseName, QStringLiteral("Real"));
    // Both the archive name and the restore folder start with "file:", and have to be used as
    // plain relative paths.
    RestoreToFolder(dbk, QStringLiteral("file:copy"), nullptr);
    TdmDB copy;
    copy.ConnectLocal(dir.filePath(QStringLiteral("file:copy")), true);
    EXPECT_EQ(copy.DatabaseName(), QStringLiteral("Real"));
    TdmDB decoy;
    decoy.ConnectLocal(dir.filePath(QStringLiteral("clinic")), true);
    EXPECT_EQ(decoy.DatabaseName(), QStringLiteral("Decoy"));
    // The decoy keeps its own name and has no backup date, so no step read "file:clinic" as
    // "clinic".
    EXPECT_EQ(lastBackup(*decoy.engine()), QString()) << "the backup date went to the decoy";
}
