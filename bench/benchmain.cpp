// Benchmarks of the program's data paths, each beside the bare engine doing the
// same work in the same process, so the figures mean something on a noisy machine.
//
// Environment:
//   AMBROVEX_BENCH_SQLITE  a database folder holding a large sample database
//   AMBROVEX_BENCH_PG      a libpq connection string of a server database with the same data
// Each benchmark named ".../ours" has a partner ".../bare"; the ratio of the two is
// printed at the end.

#include "base/appinfo.h"
#include "data/baserec.h"
#include "data/dbcache.h"
#include "data/dmdb.h"
#include "data/pgengine.h"
#include "data/schema.h"
#include "data/schemaddl.h"
#include "data/sqldialect.h"
#include "data/sqlhelpers.h"
#include "data/sqliteengine.h"
#include "diary/diaryops.h"
#include "lists/gridsql.h"
#include "lists/ui/gridmodel.h"
#include "maintenance/newdatabase.h"
#include "patients/patientlists.h"
#include "patients/personsearch.h"
#include "patients/ui/perselectorform.h"
#include "platform/paths.h"
#include "platform/timezone.h"
#include "records/recfields.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

struct Engine {
    std::string name;               // "SQLite" / "PostgreSQL"
    std::unique_ptr<TdmDB> db;      // our path
    sqlite3 *lite = nullptr;        // bare SQLite (a second connection to the same file)
    std::unique_ptr<SqliteEngine> bareLite;
    PGconn *pg = nullptr;           // bare PostgreSQL
    std::vector<qint64> perIDs;     // some patient IDs to load
    QString sampleSurname;          // a surname that exists
    QVector<FieldDef> patientListColumns;
    // The diary's own sample (see makeDiarySample): one clinic's week to load.
    std::unique_ptr<TdmDB> diary;
    std::unique_ptr<SqliteEngine> diaryBareLite;
    PGconn *diaryPg = nullptr;
    qint64 diaryClinic = 0;
};

std::vector<std::unique_ptr<Engine>> g_engines;

QVector<RecFieldDef> perFields()
{
    return schemaFieldDefs(QStringLiteral("Per"));
}

class TPerBench : public TBaseRec {
public:
    explicit TPerBench(TdmDB *db) : TBaseRec(QStringLiteral("TPer"), 0, perFields(), db) {}
};

QString perColumnList()
{
    return schemaTable(QStringLiteral("Per"))->columnNames().join(QLatin1Char(','));
}

void loadIDs(Engine &e)
{
    if (!e.db->RecordExists(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE lower(table_name)='per'"))
        && e.db->engineKind() == SqlEngineKind::Postgres)
        return; // a server database without the large sample: only the diary pairs run
    auto t = e.db->QueryToMemTable(QStringLiteral("SELECT ID, Lastname FROM Per WHERE ID>0 ORDER BY ID LIMIT 1000"));
    for (int r = 0; r < t->rowCount(); ++r)
        e.perIDs.push_back(t->value(r, 0).toLongLong());
    if (t->rowCount() > 0)
        e.sampleSurname = t->value(t->rowCount() / 2, 1).toString();
}

// ---------------------------------------------------------------- ID and literals

void BM_NewID_ours(benchmark::State &state, Engine *e)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(e->db->NewID());
}

void BM_NewID_bare(benchmark::State &state, Engine *e)
{
    // The engine making a random key: one prepared statement stepped per ID.
    if (e->lite) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(e->lite, "SELECT random()", -1, &st, nullptr);
        for (auto _ : state) {
            sqlite3_step(st);
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    } else {
        for (auto _ : state) {
            PGresult *r = PQexec(e->pg, "SELECT (random()*9e18)::bigint");
            benchmark::DoNotOptimize(PQgetvalue(r, 0, 0));
            PQclear(r);
        }
    }
}

const QString kLiteralText = QStringLiteral("O'Brien-Smith; \"Ltd\" -- 42 Rue de l'Église\r\nFlat 3");

void BM_StringLiteral_ours(benchmark::State &state, Engine *)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SQLStr(kLiteralText));
}

void BM_StringLiteral_bare(benchmark::State &state, Engine *e)
{
    // The engine's own way of taking text: binding it to a prepared statement.
    if (!e->lite) {
        for (auto _ : state) {
            const QByteArray u = kLiteralText.toUtf8();
            char *esc = PQescapeLiteral(e->pg, u.constData(), size_t(u.size()));
            benchmark::DoNotOptimize(esc);
            PQfreemem(esc);
        }
        return;
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(e->lite, "SELECT ?", -1, &st, nullptr);
    for (auto _ : state) {
        const QByteArray u = kLiteralText.toUtf8();
        sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        sqlite3_clear_bindings(st);
    }
    sqlite3_finalize(st);
}

// ---------------------------------------------------------------- records

void BM_RecordLoad_ours(benchmark::State &state, Engine *e)
{
    TPerBench rec(e->db.get());
    size_t i = 0;
    for (auto _ : state) {
        rec.Load(e->perIDs[i++ % e->perIDs.size()]);
        benchmark::DoNotOptimize(rec.GetString(QStringLiteral("Lastname")));
    }
}

void BM_RecordLoad_bare(benchmark::State &state, Engine *e)
{
    const QByteArray sql = (QStringLiteral("SELECT ") + perColumnList() + QStringLiteral(" FROM Per WHERE (ID=%1)")).toUtf8();
    size_t i = 0;
    if (e->lite) {
        for (auto _ : state) {
            const QByteArray text = QString::fromUtf8(sql).arg(e->perIDs[i++ % e->perIDs.size()]).toUtf8();
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(e->lite, text.constData(), int(text.size()), &st, nullptr);
            if (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            sqlite3_finalize(st);
        }
    } else {
        for (auto _ : state) {
            const QByteArray text = QString::fromUtf8(sql).arg(e->perIDs[i++ % e->perIDs.size()]).toUtf8();
            PGresult *r = PQexec(e->pg, text.constData());
            for (int c = 0; c < PQnfields(r); ++c)
                benchmark::DoNotOptimize(PQgetvalue(r, 0, c));
            PQclear(r);
        }
    }
}

// Saves run inside one transaction that is rolled back, so the database stays as it was.
void BM_RecordSave_ours(benchmark::State &state, Engine *e)
{
    TPerBench rec(e->db.get());
    e->db->BeginTrans();
    for (auto _ : state) {
        rec.Clear();
        rec.SetField(QStringLiteral("Lastname"), QStringLiteral("Benchmark"));
        rec.SetField(QStringLiteral("Firstname"), QStringLiteral("Anna"));
        rec.SetField(QStringLiteral("IsPatient"), true);
        rec.SetField(QStringLiteral("Clinic_ID"), 1);
        rec.Save(false, true);
    }
    e->db->RollbackTrans();
}

void BM_RecordSave_bare(benchmark::State &state, Engine *e)
{
    // The same INSERT (every column, as the record writes it), as text, run by the engine.
    TPerBench rec(e->db.get());
    rec.SetField(QStringLiteral("Lastname"), QStringLiteral("Benchmark"));
    rec.SetField(QStringLiteral("Firstname"), QStringLiteral("Anna"));
    rec.SetField(QStringLiteral("IsPatient"), true);
    rec.SetField(QStringLiteral("Clinic_ID"), 1);
    rec.SetCreated();
    rec.SetUpdated();
    const qint64 id = Q_INT64_C(1900000000000000000);
    auto exec = [&](const char *sql) {
        if (e->lite)
            sqlite3_exec(e->lite, sql, nullptr, nullptr, nullptr);
        else
            PQclear(PQexec(e->pg, sql));
    };
    // The statement text is made once; only the key changes per row. The keys are made
    // as the record makes them: where a key lands in the table's tree is part of the cost
    // of an insert, and counting up from one key would fill one page after another.
    rec.SetID(id);
    QString sql = rec.BuildInsertSQL();
    sql.replace(QRegularExpression(QStringLiteral(":Stream_\\w+")), QStringLiteral("NULL"));
    const QString key = QString::number(id);
    const int keyPos = int(sql.indexOf(key));
    exec("BEGIN");
    for (auto _ : state) {
        QString text = sql;
        text.replace(keyPos, key.size(), QString::number(e->db->NewID()));
        exec(text.toUtf8().constData());
    }
    exec("ROLLBACK");
}

// ---------------------------------------------------------------- result sets

const QString kTenThousand = QStringLiteral("SELECT * FROM Per WHERE ID>0 ORDER BY ID LIMIT 10000");

void BM_QueryToMemTable10k_ours(benchmark::State &state, Engine *e)
{
    for (auto _ : state) {
        auto t = e->db->QueryToMemTable(kTenThousand);
        benchmark::DoNotOptimize(t->rowCount());
    }
}

void BM_QueryToMemTable10k_bare(benchmark::State &state, Engine *e)
{
    const QByteArray sql = kTenThousand.toUtf8();
    for (auto _ : state) {
        if (e->lite) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(e->lite, sql.constData(), int(sql.size()), &st, nullptr);
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < n; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            sqlite3_finalize(st);
        } else {
            PGresult *r = PQexec(e->pg, sql.constData());
            const int rows = PQntuples(r), n = PQnfields(r);
            for (int row = 0; row < rows; ++row)
                for (int c = 0; c < n; ++c)
                    benchmark::DoNotOptimize(PQgetvalue(r, row, c));
            PQclear(r);
        }
    }
}

QString surnameSearchSQL(const Engine &e)
{
    const QString base = QStringLiteral("SELECT Per.ID, Lastname, Firstname, Title, TownCity, Postcode FROM Per "
                                        "WHERE (IsPatient=TRUE) AND (Deleted<>TRUE) AND (Per.ID>0) "
                                        "ORDER BY Lastname NOCASE, Firstname NOCASE");
    QVector<FieldDef> cols = {{QStringLiteral("Lastname"), FieldKind::String}};
    const QString prefix = e.sampleSurname.left(3);
    return AddWhere(base, QuickSearchCondition(cols, base, prefix, QStringLiteral("Lastname")));
}

void BM_SurnameSearch_ours(benchmark::State &state, Engine *e)
{
    const QString sql = surnameSearchSQL(*e);
    for (auto _ : state) {
        auto t = e->db->QueryToMemTable(sql);
        benchmark::DoNotOptimize(t->rowCount());
    }
}

void BM_SurnameSearch_bare(benchmark::State &state, Engine *e)
{
    const QByteArray sql = translateSql(surnameSearchSQL(*e), e->lite ? SqlEngineKind::Sqlite : SqlEngineKind::Postgres).toUtf8();
    for (auto _ : state) {
        if (e->lite) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(e->lite, sql.constData(), int(sql.size()), &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
            sqlite3_finalize(st);
        } else {
            PGresult *r = PQexec(e->pg, sql.constData());
            benchmark::DoNotOptimize(PQntuples(r));
            PQclear(r);
        }
    }
}

// ---------------------------------------------------------------- list views

// The patient list as it refreshes: its query built from the ticked columns, the
// conditions added, the rows read into a memory table and the grid model filled.
// Ticked: the patient's own columns and the lookups (clinic, category, status,
// practitioner, ...). Not ticked: the three appointment columns, which first rebuild
// temporary tables from the whole diary, and the five columns naming other people
// (GP, responsible person, ...), whose name expressions cost the engine seconds over
// 100,000 rows: both are costs of the SQL, the same on the bare side.
// No clinic filter: "Search All Clinics" ticked.
QStringList patientListCaptions()
{
    QStringList captions = GridAllCaptions(QStringLiteral("TGridPatientFrame"));
    for (const char *c : {"Last Appointment", "Next Appointment", "Appointment Count", "GP", "Responsible Person",
                          "Invoice Recipient", "Insurance Company", "Referred By Per"})
        captions.removeAll(QLatin1String(c));
    return captions;
}

QString patientListSQL(Engine &e, bool quickSearch)
{
    const QString className = QStringLiteral("TGridPatientFrame");
    const QString gridSql = GetGridSQL(*e.db, className, patientListCaptions(), false);
    GridRefreshRequest req;
    if (quickSearch) {
        // The quick search reads the column kinds of the list's first, empty result.
        if (e.patientListColumns.isEmpty())
            e.patientListColumns =
                e.db->QueryToMemTable(GetGridSQL(*e.db, className, patientListCaptions(), true))->columns();
        const QString quick = QuickSearchCondition(e.patientListColumns, gridSql, e.sampleSurname.left(3),
                                                   QStringLiteral("Firstname,Lastname,Company,Code,DOB"));
        req.condition = QLatin1Char('(') + quick + QLatin1Char(')');
    }
    return BuildRefreshSQL(gridSql, req);
}

void patientListOurs(benchmark::State &state, Engine *e, bool quickSearch)
{
    patientListSQL(*e, quickSearch); // the first, empty result, as the list opens
    TGridModel model;
    for (auto _ : state) {
        std::shared_ptr<TMemTable> table(e->db->QueryToMemTable(patientListSQL(*e, quickSearch)).release());
        model.setTable(table);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = double(model.dataRowCount());
}

// The bare side of a list pair: the same final SQL straight through the engine's own
// API, every value of every row read.
void bareRows(benchmark::State &state, sqlite3 *lite, PGconn *pg, const QByteArray &sql)
{
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        if (lite) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(lite, sql.constData(), int(sql.size()), &st, nullptr);
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < n; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            }
            sqlite3_finalize(st);
        } else {
            PGresult *r = PQexec(pg, sql.constData());
            const int n = PQnfields(r);
            rows = PQntuples(r);
            for (int row = 0; row < rows; ++row)
                for (int c = 0; c < n; ++c)
                    benchmark::DoNotOptimize(PQgetvalue(r, row, c));
            PQclear(r);
        }
    }
    state.counters["rows"] = double(rows);
}

void bareReadAll(benchmark::State &state, Engine *e, const QString &ourSql)
{
    bareRows(state, e->lite, e->pg,
             translateSql(ourSql, e->lite ? SqlEngineKind::Sqlite : SqlEngineKind::Postgres).toUtf8());
}

void patientListBare(benchmark::State &state, Engine *e, bool quickSearch)
{
    bareReadAll(state, e, patientListSQL(*e, quickSearch));
}

// The person selector's one-line search over every person, as a person box runs it:
// the rows read into a memory table and shown by the selector's model. All clinics.
QString personSelectorSQL(const Engine &e)
{
    return PersonSearch::QuickSearchSQL(e.sampleSurname.left(3), 0, true);
}

void BM_PersonSelectorSearch_ours(benchmark::State &state, Engine *e)
{
    const QString sql = personSelectorSQL(*e);
    TPersonResultModel model;
    for (auto _ : state) {
        std::shared_ptr<TMemTable> table(e->db->QueryToMemTable(sql).release());
        model.setTable(table, {});
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = double(model.rowCount());
}

void BM_PersonSelectorSearch_bare(benchmark::State &state, Engine *e)
{
    bareReadAll(state, e, personSelectorSQL(*e));
}

void BM_PatientListQuickSearch_ours(benchmark::State &state, Engine *e) { patientListOurs(state, e, true); }
void BM_PatientListQuickSearch_bare(benchmark::State &state, Engine *e) { patientListBare(state, e, true); }
void BM_PatientListShowAll_ours(benchmark::State &state, Engine *e) { patientListOurs(state, e, false); }
void BM_PatientListShowAll_bare(benchmark::State &state, Engine *e) { patientListBare(state, e, false); }

// ---------------------------------------------------------------- cache

const QString kClinicList = QStringLiteral("SELECT * FROM Clinic ORDER BY Name NOCASE");

void BM_CachedLookup_ours(benchmark::State &state, Engine *e)
{
    e->db->cache()->GetItem(kClinicList);
    for (auto _ : state)
        benchmark::DoNotOptimize(e->db->LookupText(kClinicList, 1, 1));
}

void BM_CachedLookup_bare(benchmark::State &state, Engine *e)
{
    const QByteArray sql = translateSql(kClinicList, e->lite ? SqlEngineKind::Sqlite : SqlEngineKind::Postgres).toUtf8();
    for (auto _ : state) {
        if (e->lite) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(e->lite, sql.constData(), int(sql.size()), &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
            sqlite3_finalize(st);
        } else {
            PGresult *r = PQexec(e->pg, sql.constData());
            benchmark::DoNotOptimize(PQntuples(r));
            PQclear(r);
        }
    }
}


// ---------------------------------------------------------------- diary

// The diary's sample: 1,000,000 appointments of 5 clinics with 20 practitioners each,
// thirteen half-hour appointments a working day from January 2023 on (about three
// years), a few hundred weekly series and their changed occurrences. The week loaded
// is the one four weeks before the last day, as a diary opened "today" with a month
// booked ahead. It is made once: SQLite in the bench cache folder (named by the
// schema's fingerprint), PostgreSQL in its own database of the server.
constexpr int kDiaryClinics = 5;
constexpr int kDiaryStaffPerClinic = 20;
constexpr int kDiaryApps = 1000000;
constexpr int kDiarySlots = 13;
const QDate kDiaryFirstDay(2023, 1, 2); // a Monday

QDate diaryWeek()
{
    const int perDay = kDiaryClinics * kDiaryStaffPerClinic * kDiarySlots;
    const int workDays = (kDiaryApps + perDay - 1) / perDay;
    const QDate last = kDiaryFirstDay.addDays(workDays / 5 * 7 + workDays % 5);
    return StartOfWeek(last.addDays(-28));
}

QString schemaFingerprint()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const TableDef *t : fixedTables()) {
        h.addData(SchemaDdl::createTable(*t, SqlEngineKind::Sqlite).toUtf8());
        for (const QString &ix : SchemaDdl::createIndexes(*t, SqlEngineKind::Sqlite))
            h.addData(ix.toUtf8());
    }
    return QString::fromLatin1(h.result().toHex().left(12));
}

void fillDiarySample(TdmDB &db)
{
    QElapsedTimer clock;
    clock.start();
    CreateDatabaseSchema(db, QStringLiteral("DiaryBench"));
    IDbEngine &engine = *db.engine();
    engine.beginTransaction();
    qint64 id = 1000;
    QStringList rows;
    const QString stamp = SQLDateTime(QDateTime(QDate(2022, 12, 1), QTime(8, 0)));
    for (int c = 1; c <= kDiaryClinics; ++c) {
        engine.execScript(QStringLiteral("INSERT INTO Clinic (ID, Name, Deleted, CR_Staff_ID, UP_Staff_ID) VALUES (%1, "
                                         "'Clinic %1', FALSE, 0, 0)").arg(c));
        for (int s = 0; s < kDiaryStaffPerClinic; ++s)
            engine.execScript(QStringLiteral("INSERT INTO Staff (ID, KnownAs, IsPractitioner, Deleted, CR_Staff_ID, "
                                             "UP_Staff_ID) VALUES (%1, 'Practitioner %1', TRUE, FALSE, 0, 0)")
                                  .arg(c * 100 + s));
    }
    const QString columns = QStringLiteral(
        "INSERT INTO App (ID, AutoName, Start, Finish, Per_ID, Staff_ID, AppType_ID, AppStatus_ID, Clinic_ID, Room_ID, "
        "IgnoreClashes, cxEventType, cxOptions, cxRecurrenceIndex, cxParentID, cxLastRecDate, PatLastname, "
        "PatFirstname, PatTitle, Cancelled, AmtInvoiced, AmtPaid, Session_ID, CreatedDT, CR_Staff_ID, UpdatedDT, "
        "UP_Staff_ID) VALUES ");
    auto flush = [&] {
        if (rows.isEmpty())
            return;
        engine.execScript(columns + rows.join(QLatin1Char(',')));
        rows.clear();
    };
    auto add = [&](const QDateTime &start, int minutes, int clinic, int staff, int eventType, const QDate &lastRec,
                   qint64 parent, qint64 per) {
        ++id;
        rows << QStringLiteral("(%1,TRUE,%2,%3,%4,%5,%6,%7,%8,%9,FALSE,%10,0,0,%11,%12,%13,%14,'Mrs',%15,0,0,0,%16,1,%16,1)")
                    .arg(QString::number(id), SQLDateTime(start), SQLDateTime(start.addSecs(minutes * 60)),
                         QString::number(per), QString::number(staff), QString::number(id % 7),
                         QString::number(id % 5), QString::number(clinic), QString::number(clinic * 10 + staff % 4))
                    .arg(QString::number(eventType), parent > 0 ? QString::number(parent) : QStringLiteral("NULL"),
                         SQLDate(lastRec), per > 0 ? QStringLiteral("'Surname%1'").arg(per % 5000) : QStringLiteral("NULL"),
                         per > 0 ? QStringLiteral("'First%1'").arg(per % 300) : QStringLiteral("NULL"),
                         SQLBool(id % 20 == 0), stamp);
        if (rows.size() == 500)
            flush();
    };
    // Series first: a weekly meeting per practitioner in ten, each with two changed
    // occurrences; half of them ended long ago.
    int made = 0;
    for (int c = 1; c <= kDiaryClinics; ++c)
        for (int s = 0; s < kDiaryStaffPerClinic; s += 2) {
            const QDateTime start(kDiaryFirstDay.addDays(s), QTime(17, 0));
            const bool ended = s % 4 == 0;
            add(start, 60, c, c * 100 + s, 1, ended ? kDiaryFirstDay.addDays(200) : QDate(), 0, 0);
            const qint64 pattern = id;
            add(start.addDays(14).addSecs(3600), 60, c, c * 100 + s, 3, {}, pattern, 0);
            add(start.addDays(42).addSecs(-3600), 60, c, c * 100 + s, 3, {}, pattern, 0);
            made += 3;
        }
    for (QDate day = kDiaryFirstDay; made < kDiaryApps; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5)
            continue;
        for (int c = 1; c <= kDiaryClinics && made < kDiaryApps; ++c)
            for (int s = 0; s < kDiaryStaffPerClinic && made < kDiaryApps; ++s)
                for (int slot = 0; slot < kDiarySlots && made < kDiaryApps; ++slot, ++made)
                    add(QDateTime(day, QTime(8, 0).addSecs(slot * 1800)), 30, c, c * 100 + s, 0, {}, 0,
                        1 + (id * 7919) % 100000);
    }
    flush();
    engine.commit();
    engine.execScript(QStringLiteral("ANALYZE"));
    std::printf("Diary sample of %d appointments made in %.1f s\n", made, clock.elapsed() / 1000.0);
}

// Opens (and, the first time, makes) the diary sample of an engine.
void openDiarySample(Engine &e, const QString &pgInfo)
{
    e.diary = std::make_unique<TdmDB>();
    e.diary->setComputerID(QStringLiteral("12345678"));
    e.diary->setStaffID(1);
    e.diaryClinic = 3;
    if (pgInfo.isEmpty()) {
        const QString cache = qEnvironmentVariable("AMBROVEX_BENCH_CACHE",
                                                   QDir::tempPath() + QStringLiteral("/ambrovex-bench-cache"));
        const QString folder = cache + QStringLiteral("/DiaryDB-%1-%2").arg(kDiaryApps).arg(schemaFingerprint());
        if (!QFile::exists(TdmDB::databaseFile(folder))) {
            const QString making = folder + QStringLiteral(".tmp");
            QDir(making).removeRecursively();
            {
                TdmDB maker;
                maker.setComputerID(QStringLiteral("12345678"));
                maker.CreateLocal(making);
                fillDiarySample(maker);
                maker.Disconnect();
            }
            // Made like a clinic's database: readable by its owner only.
            QFile::setPermissions(TdmDB::databaseFile(making), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::setPermissions(making, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QDir().mkpath(cache);
            QDir().rename(making, folder);
        }
        e.diary->ConnectLocal(folder, true);
        e.diaryBareLite = std::make_unique<SqliteEngine>();
        e.diaryBareLite->open(TdmDB::databaseFile(folder), false);
        return;
    }
    // The server is thrown away after each run: the sample is made in every run.
    const QString dbName = QStringLiteral("ambrovex_bench_diary");
    PGconn *admin = PQconnectdb(pgInfo.toUtf8().constData());
    PGresult *r = PQexec(admin, "SELECT 1 FROM pg_database WHERE datname='ambrovex_bench_diary'");
    const bool exists = PQntuples(r) > 0;
    PQclear(r);
    if (!exists)
        PQclear(PQexec(admin, "CREATE DATABASE ambrovex_bench_diary"));
    PQfinish(admin);
    const QString info = pgInfo + QStringLiteral(" dbname=") + dbName; // the last dbname counts
    auto engine = std::make_unique<PgEngine>();
    engine->openConnInfo(info);
    e.diary->ConnectEngine(std::move(engine));
    if (!exists)
        fillDiarySample(*e.diary);
    e.diaryPg = PQconnectdb(info.toUtf8().constData());
}

QString diaryCondition(const Engine &e)
{
    return QStringLiteral("Clinic_ID=") + QString::number(e.diaryClinic);
}

void BM_AppointmentWeekLoad_ours(benchmark::State &state, Engine *e)
{
    const QDate first = diaryWeek();
    TMemTable table;
    for (auto _ : state) {
        LoadDiaryApps(*e->diary, table, diaryCondition(*e), first, first.addDays(7));
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.counters["rows"] = double(table.rowCount());
}

void BM_AppointmentWeekLoad_bare(benchmark::State &state, Engine *e)
{
    // The same statement, as the engine gets it, every value read.
    const QDate first = diaryWeek();
    const QByteArray sql = translateSql(DiaryAppsSQL(diaryCondition(*e), first, first.addDays(7)),
                                        e->diaryPg ? SqlEngineKind::Postgres : SqlEngineKind::Sqlite)
                               .toUtf8();
    bareRows(state, e->diaryPg ? nullptr : e->diaryBareLite->handle(), e->diaryPg, sql);
}

// ---------------------------------------------------------------- reporting

class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = {r.GetAdjustedRealTime() * unitToNs(r.time_unit),
                                             r.GetAdjustedCPUTime() * unitToNs(r.time_unit)};
    }
    static double unitToNs(benchmark::TimeUnit u)
    {
        switch (u) {
        case benchmark::kNanosecond: return 1;
        case benchmark::kMicrosecond: return 1e3;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kSecond: return 1e9;
        }
        return 1;
    }
    // Wall-clock figures beside CPU figures: on a busy machine the wall clock also counts
    // the time the process waited for a core, and the CPU ratio is the steadier one.
    void printPairs() const
    {
        std::printf("\n%-32s %14s %14s %7s %14s %14s %7s\n", "benchmark", "ours (wall)", "bare (wall)", "ratio",
                    "ours (CPU)", "bare (CPU)", "ratio");
        for (const auto &[name, ours] : times) {
            const auto pos = name.find("/ours");
            if (pos == std::string::npos)
                continue;
            std::string bare = name;
            bare.replace(pos, 5, "/bare");
            const auto it = times.find(bare);
            if (it == times.end())
                continue;
            const Times &b = it->second;
            std::printf("%-32s %11.3f us %11.3f us %7.2f %11.3f us %11.3f us %7.2f\n", name.substr(0, pos).c_str(),
                        ours.wall / 1e3, b.wall / 1e3, ours.wall / b.wall, ours.cpu / 1e3, b.cpu / 1e3,
                        ours.cpu / b.cpu);
        }
    }
    struct Times {
        double wall = 0;
        double cpu = 0;
    };
    std::map<std::string, Times> times;
};

void registerFor(Engine *e)
{
    using Fn = void (*)(benchmark::State &, Engine *);
    const std::pair<const char *, Fn> pairs[] = {
        {"NewID/ours", BM_NewID_ours},
        {"NewID/bare", BM_NewID_bare},
        {"StringLiteral/ours", BM_StringLiteral_ours},
        {"StringLiteral/bare", BM_StringLiteral_bare},
        {"RecordLoad/ours", BM_RecordLoad_ours},
        {"RecordLoad/bare", BM_RecordLoad_bare},
        {"RecordSave/ours", BM_RecordSave_ours},
        {"RecordSave/bare", BM_RecordSave_bare},
        {"QueryToMemTable10k/ours", BM_QueryToMemTable10k_ours},
        {"QueryToMemTable10k/bare", BM_QueryToMemTable10k_bare},
        {"SurnameSearch/ours", BM_SurnameSearch_ours},
        {"SurnameSearch/bare", BM_SurnameSearch_bare},
        {"PersonSelectorSearch/ours", BM_PersonSelectorSearch_ours},
        {"PersonSelectorSearch/bare", BM_PersonSelectorSearch_bare},
        {"PatientListQuickSearch/ours", BM_PatientListQuickSearch_ours},
        {"PatientListQuickSearch/bare", BM_PatientListQuickSearch_bare},
        {"PatientListShowAll/ours", BM_PatientListShowAll_ours},
        {"PatientListShowAll/bare", BM_PatientListShowAll_bare},
        {"CachedLookup/ours", BM_CachedLookup_ours},
        {"CachedLookup/bare", BM_CachedLookup_bare},
    };
    const std::pair<const char *, Fn> diaryPairs[] = {
        {"AppointmentWeekLoad/ours", BM_AppointmentWeekLoad_ours},
        {"AppointmentWeekLoad/bare", BM_AppointmentWeekLoad_bare},
    };
    for (const auto &[name, fn] : diaryPairs) {
        const std::string full = e->name + "/" + name;
        benchmark::RegisterBenchmark(full.c_str(), fn, e)->Unit(benchmark::kMicrosecond);
    }
    if (e->perIDs.empty()) {
        // The diary has its own sample; the rest needs the patients of the large one.
        std::fprintf(stderr, "%s: the database holds no patients; only the diary pairs run.\n", e->name.c_str());
        return;
    }
    for (const auto &[name, fn] : pairs) {
        const std::string full = e->name + "/" + name;
        benchmark::RegisterBenchmark(full.c_str(), fn, e)->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // As the program starts: see pinSystemTimeZone.
    pinSystemTimeZone();
    QCoreApplication app(argc, argv);
    QTemporaryDir logs;
    qputenv("AMBROVEX_DATA_DIR", logs.path().toUtf8());
    setPaths(Paths::fromEnvironment(AppInfo::programTitle()));
    RegisterPatientLists();

    const QString liteFolder = qEnvironmentVariable("AMBROVEX_BENCH_SQLITE");
    if (!liteFolder.isEmpty()) {
        auto e = std::make_unique<Engine>();
        e->name = "SQLite";
        e->db = std::make_unique<TdmDB>();
        e->db->setComputerID(QStringLiteral("12345678"));
        e->db->setStaffID(1);
        if (QFile::exists(TdmDB::databaseFile(liteFolder))) {
            e->db->ConnectLocal(liteFolder, true);
            // The bare side gets its own connection with the shared collation registered,
            // which the schema's indexes need; nothing else of ours is on its path.
            e->bareLite = std::make_unique<SqliteEngine>();
            e->bareLite->open(TdmDB::databaseFile(liteFolder), false);
            e->lite = e->bareLite->handle();
            loadIDs(*e);
        }
        openDiarySample(*e, {});
        g_engines.push_back(std::move(e));
    }
    const QString pgInfo = qEnvironmentVariable("AMBROVEX_BENCH_PG");
    if (!pgInfo.isEmpty()) {
        auto e = std::make_unique<Engine>();
        e->name = "PostgreSQL";
        e->db = std::make_unique<TdmDB>();
        e->db->setComputerID(QStringLiteral("12345678"));
        e->db->setStaffID(1);
        auto engine = std::make_unique<PgEngine>();
        engine->openConnInfo(pgInfo);
        e->db->ConnectEngine(std::move(engine));
        e->pg = PQconnectdb(pgInfo.toUtf8().constData());
        loadIDs(*e);
        openDiarySample(*e, pgInfo);
        g_engines.push_back(std::move(e));
    }
    if (g_engines.empty()) {
        std::fprintf(stderr, "Set AMBROVEX_BENCH_SQLITE and/or AMBROVEX_BENCH_PG (see bench/README.md).\n");
        return 2;
    }
    for (auto &e : g_engines)
        registerFor(e.get());

    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printPairs();
    benchmark::Shutdown();
    for (auto &e : g_engines) {
        if (e->pg)
            PQfinish(e->pg);
        if (e->diaryPg)
            PQfinish(e->diaryPg);
    }
    // Closed while the application and the log folder still exist.
    g_engines.clear();
    return 0;
}
