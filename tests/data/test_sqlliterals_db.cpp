/*
 * Feeds SQLStr many random texts and checks that each one, spliced into an INSERT and a matching
 * SELECT, stores and finds exactly one row holding the same text. randomText draws pieces from a
 * fixed list with a seeded generator, so every run sees the same 300 texts and a failure can be
 * replayed. A second test builds a quick-search condition for a prefix and runs it against names
 * that differ by case, accent, one letter or the place of the match. Both tests run for each
 * database the fixture is instantiated with.
 */
#include "support/dbfixture.h"

#include "data/sqlhelpers.h"

#include <QRandomGenerator>

namespace {

// Text a user might type, and text an attacker might: quotes, comment and
// statement separators, backslashes, control characters, other scripts, emoji.
QString randomText(QRandomGenerator &gen)
{
    // Static, so the list is built once; pieces repeat freely, so one text can hold, say, a quote
    // followed by a comment marker.
    static const QStringList pieces = {
        QStringLiteral("'"), QStringLiteral("''"), QStringLiteral("\\"), QStringLiteral("\\'"), QStringLiteral("--"),
        QStringLiteral(";"), QStringLiteral("/*"), QStringLiteral("*/"), QStringLiteral("\r\n"), QStringLiteral("\t"),
        QStringLiteral("\""), QStringLiteral("$$"), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("O'Brien"),
        QStringLiteral("); DROP TABLE Probe; --"), QStringLiteral("Zoë Müller"), QStringLiteral("Ærø"),
        QStringLiteral("Иванов"), QStringLiteral("李小龍"), QStringLiteral("\U0001F600"), QStringLiteral("x"),
        QStringLiteral(" "), QString(QChar(0x01)), QString(QChar(0x1f)), QString(QChar(0x7f)),
    };
    QString s;
    // bounded's upper limit is exclusive, so a text has 1 to 11 pieces and is never empty.
    const int n = int(gen.bounded(1, 12));
    for (int i = 0; i < n; ++i)
        s += pieces.at(int(gen.bounded(int(pieces.size()))));
    return s;
}

} // namespace

class SqlLiteralDbTest : public DbFixture {};

TEST_P(SqlLiteralDbTest, AnyTypedTextComesBackUnchangedAndNeverChangesTheStatement)
{
    // The ID column type differs on the server (isPg); 400 characters is more than eleven copies
    // of the longest piece need.
    db().ExecSQL(QStringLiteral("CREATE TABLE Probe (ID %1 PRIMARY KEY, Txt VARCHAR(400))")
                     .arg(isPg() ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER")));
    // A fixed seed makes the 300 texts the same on every run.
    QRandomGenerator gen(20261213);
    for (int i = 1; i <= 300; ++i) {
        const QString text = randomText(gen);
        // On failure the offending text is printed with the message.
        SCOPED_TRACE(text.toStdString());
        db().ExecSQL(QStringLiteral("INSERT INTO Probe (ID, Txt) VALUES (%1, %2)").arg(i).arg(SQLStr(text)));
        // Exactly one affected row shows the text stayed inside its literal.
        ASSERT_EQ(db().LastRowsAffected(), 1);
        // Matching on the text itself proves the literal compares equal to what was stored, not
        // just that the row exists.
        auto t = db().QueryToMemTable(QStringLiteral("SELECT Txt FROM Probe WHERE Txt = %1 AND ID = %2")
                                          .arg(SQLStr(text))
                                          .arg(i));
        ASSERT_EQ(t->rowCount(), 1);
        EXPECT_EQ(t->value(0, 0).toString(), text);
    }
    auto count = db().QueryToMemTable(QStringLiteral("SELECT COUNT(*) FROM Probe"));
    // 300 rows and no more, so no text ever added or removed rows of its own.
    EXPECT_EQ(count->value(0, 0).toLongLong(), 300);

    // NUL cannot be stored by the server's text type; it is dropped, never cuts the statement.
    db().ExecSQL(QStringLiteral("INSERT INTO Probe (ID, Txt) VALUES (1000, %1)").arg(SQLStr(QStringLiteral("a") + QChar(0) + QStringLiteral("b'; --"))));
    auto nul = db().QueryToMemTable(QStringLiteral("SELECT Txt FROM Probe WHERE ID=1000"));
    EXPECT_EQ(nul->value(0, 0).toString(), QStringLiteral("ab'; --"));
}

TEST_P(SqlLiteralDbTest, QuickSearchFindsExactlyThePrefixThroughTheCaseFreeIndex)
{
    const QString big = isPg() ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    db().ExecSQL(QStringLiteral("CREATE TABLE Person (ID %1 PRIMARY KEY, Lastname VARCHAR(60));"
                                "CREATE INDEX Person_Name ON Person (Lastname COLLATE ambrovex_ci)")
                     .arg(big));
    const char *names[] = {"Smith", "smithers", "SMITH-Jones", "Smí", "Smyth", "Osmith", "Sm", "Smi", "Smj", "Zed"};
    int id = 0;
    for (const char *n : names)
        db().ExecSQL(QStringLiteral("INSERT INTO Person VALUES (%1, %2)").arg(++id).arg(SQLStr(QString::fromUtf8(n))));
    const QString sql = QStringLiteral("SELECT ID, Lastname FROM Person ORDER BY Lastname NOCASE");
    const QString where = QuickSearchCondition({{QStringLiteral("Lastname"), FieldKind::String}}, sql,
                                               QStringLiteral("smi"), QString());
    // Only names that begin with smi in any case are expected: Sm is too short, Smí differs by its
    // accent, Osmith has the letters further in, and Smj and Smyth differ in the third letter.
    auto t = db().QueryToMemTable(AddWhere(sql, where));
    QStringList found;
    for (int r = 0; r < t->rowCount(); ++r)
        found << t->value(r, 1).toString();
    EXPECT_EQ(found, (QStringList{QStringLiteral("Smi"), QStringLiteral("Smith"), QStringLiteral("SMITH-Jones"),
                                  QStringLiteral("smithers")}));
}

INSTANTIATE_DB_TEST(SqlLiteralDbTest);
