/*
 * Checks the name formatter in two ways. First, fixed rows state the exact text FormatName gives
 * for a title, first name, last name and format. Second, a database test stores awkward names and
 * builds a SELECT with one NameExpression column per format. It requires each SQL value to equal
 * FormatName's result for the same parts. The shared case list is inserted in order with IDs from
 * 1 upward, so each result row maps back to its case by ID minus one.
 */
#include "support/dbfixture.h"

#include "maintenance/newdatabase.h"
#include "records/personname.h"

#include <QVector>

namespace {

struct NameCase {
    // Fields are QVariant so a case can hold either text or no value at all; the database test
    // binds them exactly as given.
    QVariant title, first, last; // a null QVariant is stored as NULL
};

// Shorthand for a null QVariant in the case table; a default-constructed QVariant is both invalid
// and null.
QVariant nul()
{
    return QVariant();
}

// Missing parts, NULL and empty, stray blanks, apostrophes, accents on the first
// letter and inside, letters outside the capitalised range, initials, commas.
const QVector<NameCase> &nameCases()
{
    // Built once on first call as a function-local static and returned by reference; the order
    // matters, since the database test gives case i the row ID i+1.
    static const QVector<NameCase> cases = {
        {"Mr", "John", "Smith"},
        {nul(), "john", "smith"},
        {"", "", ""},
        {nul(), nul(), nul()},
        {"Mrs", "", "O'Brien"},
        {"Mrs", nul(), "o'brien"},
        {nul(), "Zoë", nul()},
        {"dr", "élodie", "d'Aubigné"},
        {"", "", "Acme Ltd"},
        {"  Ms ", " anne-marie ", " van der Berg "},
        {"", "J", "Bloggs"},
        {"Mr", "j r", "hartley"},
        {"", "Al", "Wong"},
        {"", "łukasz", "żak"},
        {"", "ωmega", "ßchmidt"},
        {"Mr", "", ""},
        {"", "Ann", "Smith,"},
        {"Prof", "Ünal", "Çelik"},
        {"", "ÿvonne", ""},
        {"mx", "sam", nul()},
        {"", "  ", "Lee"},
    };
    return cases;
}

} // namespace

// The formatter's texts for names whose result is easy to state.
TEST(PersonNameTest, FormatsGiveTheExpectedText)
{
    // Format is a plain int rather than the enum so a row can pass an out-of-range value; the last
    // row passes 9 and expects the same text nfDefault gives for those names.
    struct Row {
        const char *title, *first, *last;
        int format;
        const char *expected;
    };
    // Rows show the formatter raising the first letter of each part, accented and Polish letters
    // included, leaving ω and ß unchanged, and trimming blanks. A trailing comma on the last name
    // is dropped only when no first name follows: 'Smith,' with 'Ann' gives 'Smith,, Ann', but
    // alone gives 'Smith'. For nfInformal, a one-letter first name falls back to title and last
    // name.
    const Row rows[] = {
        {"Mr", "John", "Smith", nfDefault, "Smith, John Mr"},
        {"Mr", "John", "Smith", nfFullname, "Mr John Smith"},
        {"Mr", "John", "Smith", nfFormal, "Mr Smith"},
        {"Mr", "John", "Smith", nfInformal, "John"},
        {"Mr", "John", "Smith", nfFirstLast, "John Smith"},
        {"", "john", "smith", nfDefault, "Smith, John"},
        {"", "", "", nfDefault, ""},
        {"Mrs", "", "O'Brien", nfDefault, "O'Brien, Mrs"},
        {"Mrs", "", "O'Brien", nfFullname, "Mrs O'Brien"},
        {"", "John", "Smith", nfFormal, "John Smith"},
        {"", "", "Smith", nfFormal, "Smith"},
        {"Mr", "J", "Bloggs", nfInformal, "Mr Bloggs"},
        {"", "J r", "Bloggs", nfInformal, "J r Bloggs"},
        {"", "Al", "Wong", nfInformal, "Al"},
        {"", "John", "", nfDefault, "John"},
        {"", "", "Acme Ltd", nfDefault, "Acme Ltd"},
        {"", "Ann", "Smith,", nfDefault, "Smith,, Ann"},
        {"", "", "Smith,", nfDefault, "Smith"},
        {"dr", "élodie", "d'Aubigné", nfDefault, "D'Aubigné, Élodie Dr"},
        {"", "łukasz", "żak", nfFirstLast, "Łukasz Żak"},
        {"", "ωmega", "ßchmidt", nfFirstLast, "ωmega ßchmidt"},
        {"  Ms ", " anne ", " berg ", nfFullname, "Ms Anne Berg"},
        {"Mr", "John", "Smith", 9, "Smith, John Mr"},
    };
    // Each part goes through fromUtf8 because the literals carry accented letters; on failure the
    // message prints the raw parts and the format number.
    for (const Row &r : rows)
        EXPECT_EQ(FormatName(QString::fromUtf8(r.title), QString::fromUtf8(r.first), QString::fromUtf8(r.last), r.format),
                  QString::fromUtf8(r.expected))
            << r.title << "|" << r.first << "|" << r.last << " format " << r.format;
}

TEST(PersonNameTest, ExpressionAliasIsOptional)
{
    // The default call ends in an ' AS Fullname' alias; an empty alias leaves the expression bare
    // while still naming the given columns.
    EXPECT_TRUE(NameExpression(nfDefault).endsWith(QLatin1String(" AS Fullname")));
    // Arguments in order: last name column, first name column, alias (empty here), title column.
    const QString bare = NameExpression(nfFullname, QStringLiteral("Per.Lastname"), QStringLiteral("Per.Firstname"),
                                        QString(), QStringLiteral("Per.Title"));
    EXPECT_FALSE(bare.contains(QLatin1String(" AS ")));
    EXPECT_TRUE(bare.contains(QLatin1String("Per.Firstname")));
}

// Runs once for each database engine that the macro at the end instantiates it for; db() is the
// connection of the current run.
class PersonNameDbTest : public DbFixture {};

// What a list computes in SQL is what the program shows, on both engines.
TEST_P(PersonNameDbTest, SqlExpressionMatchesFormatter)
{
    // The schema must exist before the inserts, since they write to Per.
    CreateDatabaseSchema(db(), QStringLiteral("Names"));
    const QVector<NameCase> &cases = nameCases();
    // Audit staff columns get 0 in the statement itself, so only ID and the three name parts are
    // bound; null parts arrive as SQL NULL.
    for (int i = 0; i < cases.size(); ++i)
        db().engine()->execParams(
            QStringLiteral("INSERT INTO Per (ID, Title, Firstname, Lastname, CR_Staff_ID, UP_Staff_ID) "
                           "VALUES (:ID, :T, :F, :L, 0, 0)"),
            {{QStringLiteral("ID"), qint64(i + 1)},
             {QStringLiteral("T"), cases[i].title},
             {QStringLiteral("F"), cases[i].first},
             {QStringLiteral("L"), cases[i].last}});

    QString sql = QStringLiteral("SELECT Per.ID");
    // Column 0 is the ID and column f+1 holds format f, aliased Name<f>, which is what the loop
    // below reads.
    for (int f = 0; f < kNameFormatCount; ++f)
        sql += QStringLiteral(", ")
               + NameExpression(f, QStringLiteral("Per.Lastname"), QStringLiteral("Per.Firstname"),
                                QStringLiteral("Name%1").arg(f), QStringLiteral("Per.Title"));
    sql += QStringLiteral(" FROM Per WHERE Per.ID > 0 ORDER BY Per.ID");
    auto r = db().OpenQuery(sql);
    int rows = 0;
    while (r->next()) {
        // Row ID back to case index; the two asserts stop the test before indexing outside the
        // case list.
        const int i = int(r->value(0).toLongLong()) - 1;
        ASSERT_GE(i, 0);
        ASSERT_LT(i, cases.size());
        const NameCase &c = cases[i];
        for (int f = 0; f < kNameFormatCount; ++f) {
            // toString on a null QVariant gives an empty string, so the formatter sees NULL and ''
            // alike and the SQL expression must treat them the same way.
            const QString program = FormatName(c.title.toString(), c.first.toString(), c.last.toString(), f);
            EXPECT_EQ(r->value(f + 1).toString(), program)
                << "case " << i << " format " << f << ": " << c.title.toString().toStdString() << "|"
                << c.first.toString().toStdString() << "|" << c.last.toString().toStdString();
        }
        ++rows;
    }
    // Every inserted case must come back, so no case can be lost to the WHERE clause.
    EXPECT_EQ(rows, cases.size());
}

INSTANTIATE_DB_TEST(PersonNameDbTest);
