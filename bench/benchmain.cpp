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
#include "data/sqldialect.h"
#include "data/sqlhelpers.h"
#include "data/sqliteengine.h"
#include "lists/gridsql.h"
#include "lists/ui/gridmodel.h"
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

void patientListBare(benchmark::State &state, Engine *e, bool quickSearch)
{
    const QByteArray sql =
        translateSql(patientListSQL(*e, quickSearch), e->lite ? SqlEngineKind::Sqlite : SqlEngineKind::Postgres)
            .toUtf8();
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        if (e->lite) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(e->lite, sql.constData(), int(sql.size()), &st, nullptr);
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < n; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            }
            sqlite3_finalize(st);
        } else {
            PGresult *r = PQexec(e->pg, sql.constData());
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
    const QByteArray sql =
        translateSql(personSelectorSQL(*e), e->lite ? SqlEngineKind::Sqlite : SqlEngineKind::Postgres).toUtf8();
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        if (e->lite) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(e->lite, sql.constData(), int(sql.size()), &st, nullptr);
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < n; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            }
            sqlite3_finalize(st);
        } else {
            PGresult *r = PQexec(e->pg, sql.constData());
            rows = PQntuples(r);
            for (int row = 0; row < rows; ++row)
                for (int c = 0; c < PQnfields(r); ++c)
                    benchmark::DoNotOptimize(PQgetvalue(r, row, c));
            PQclear(r);
        }
    }
    state.counters["rows"] = double(rows);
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
        e->db->ConnectLocal(liteFolder, true);
        // The bare side gets its own connection with the shared collation registered,
        // which the schema's indexes need; nothing else of ours is on its path.
        e->bareLite = std::make_unique<SqliteEngine>();
        e->bareLite->open(TdmDB::databaseFile(liteFolder), false);
        e->lite = e->bareLite->handle();
        loadIDs(*e);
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
        g_engines.push_back(std::move(e));
    }
    if (g_engines.empty()) {
        std::fprintf(stderr, "Set AMBROVEX_BENCH_SQLITE and/or AMBROVEX_BENCH_PG (see bench/README.md).\n");
        return 2;
    }
    for (auto &e : g_engines) {
        if (e->perIDs.empty()) {
            std::fprintf(stderr, "%s: the database holds no patients; make a sample database first.\n", e->name.c_str());
            return 2;
        }
        registerFor(e.get());
    }

    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printPairs();
    benchmark::Shutdown();
    for (auto &e : g_engines) {
        if (e->pg)
            PQfinish(e->pg);
    }
    // Closed while the application and the log folder still exist.
    g_engines.clear();
    return 0;
}
