/*
 * Checks that ordering the person table by last and first name without regard to case is served by
 * the case-free name index on each engine instead of a sort. The test fills the schema's Per table
 * with 3000 seeded rows and refreshes the planner's statistics. It then reads the plan through
 * planLines and walks the real result to confirm that each key is not below the one before it.
 */
#include "support/dbfixture.h"

#include "data/schemaddl.h"
#include "data/sqldialect.h"
#include "data/sqlhelpers.h"
#include "maintenance/newdatabase.h"

#include <QRandomGenerator>

namespace {

// Returns the plan one line per row: PostgreSQL's EXPLAIN gives a single text column, while
// SQLite's EXPLAIN QUERY PLAN puts its description in the fourth column, after three numeric ones.
QStringList planLines(TdmDB &db, const QString &sql)
{
    const bool pg = db.engineKind() == SqlEngineKind::Postgres;
    auto r = db.OpenQuery((pg ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql);
    QStringList lines;
    while (r->next())
        lines << r->value(pg ? 0 : 3).toString();
    return lines;
}

} // namespace

class CaseFreeOrderTest : public DbFixture {};

// Lists ordered without regard to case read the case-free name index instead of
// sorting the whole table on every refresh.
TEST_P(CaseFreeOrderTest, NameOrderReadsTheIndex)
{
    CreateDatabaseSchema(db(), QStringLiteral("Order test"));
    // A fixed seed gives the same names on every run, so a change in the plan cannot come from
    // different data.
    QRandomGenerator gen(7);
    const QStringList last = {"adams", "Baker", "carter", "Davis", "evans", "Foster", "green", "Hughes", "Ivanov"};
    const TableDef &per = *schemaTable(QStringLiteral("Per"));
    QVector<QVariant> row = placeholderRow(per);
    db().BeginTrans();
    for (int i = 1; i <= 3000; ++i) {
        row[per.columnIndex(QStringLiteral("ID"))] = i;
        // Surnames alternate between lower and upper initials, so a case-sensitive order would
        // differ from the case-free one; the i % 97 suffix spreads each surname over many rows.
        row[per.columnIndex(QStringLiteral("Lastname"))] =
            last.at(int(gen.bounded(int(last.size())))) + QString::number(i % 97);
        row[per.columnIndex(QStringLiteral("Firstname"))] = QStringLiteral("f%1").arg(gen.bounded(1000));
        QStringList values;
        for (int c = 0; c < per.columns.size(); ++c)
            values << SchemaDdl::sqlLiteral(row[c], per.columns[c].kind);
        db().ExecSQL(BuildSQLInsert(per.name, per.columnNames(), values));
    }
    db().CommitTrans();
    // Fresh statistics let the planner weigh the index against a full sort on a table of this
    // size.
    db().ExecSQL(QStringLiteral("ANALYZE"));

    const QString sql = QStringLiteral("SELECT * FROM Per ORDER BY Lastname NOCASE, Firstname NOCASE");
    const QStringList plan = planLines(db(), sql);
    const QString text = plan.join(QLatin1Char('\n'));
    SCOPED_TRACE(translateSql(sql, engineKind()).toStdString() + "\n" + text.toStdString());
    if (isPg()) {
        EXPECT_TRUE(text.contains(QStringLiteral("Index Scan using per_idxname"), Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains(QStringLiteral("Sort")));
    } else {
        EXPECT_TRUE(text.contains(QStringLiteral("Per_idxName"), Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY")));
    }

    // And the order is the case-free one.
    auto r = db().OpenQuery(QStringLiteral("SELECT Lastname, Firstname FROM Per WHERE ID > 0 ORDER BY Lastname NOCASE, "
                                           "Firstname NOCASE"));
    // WHERE ID > 0 leaves out the ID 0 row that creating the schema puts in Per, so exactly the
    // inserted rows are counted. The joining space sorts below every digit and letter used here,
    // so comparing the joined text matches comparing the name pair.
    QString previous;
    int rows = 0;
    while (r->next()) {
        const QString key = r->value(0).toString() + QLatin1Char(' ') + r->value(1).toString();
        EXPECT_LE(previous.compare(key, Qt::CaseInsensitive), 0) << previous.toStdString() << " / " << key.toStdString();
        previous = key;
        ++rows;
    }
    EXPECT_EQ(rows, 3000);
}

INSTANTIATE_DB_TEST(CaseFreeOrderTest);
