/*
 * Builds a database with the program, then runs the standard sqlite3 shell on the same file to
 * show that the collation extension is what lets the shell check, change and rebuild it.
 * runSqliteShell feeds one script to one shell run and collects its exit code and output, and
 * lastnamesInOrder asks the program's own engine for the ordering the script prints. The program
 * closes the database before the shell opens it, and reopens it only after the shell has run
 * VACUUM and exited, so the two sides never hold the file at the same time.
 */
#include <gtest/gtest.h>

#include "data/dmdb.h"
#include "data/sqliteengine.h"
#include "maintenance/newdatabase.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// Our indexes order names with a collation of the program's own. With the extension
// built beside the program, the standard sqlite3 shell can check, repair and change a
// database, and its order is the program's.

namespace {

// Result of one shell run; exitCode stays -1 when the shell did not start, did not finish or did
// not exit normally, and err then holds a note of our own instead of the shell's stderr.
struct ShellRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ShellRun runSqliteShell(const QString &dbFile, const QString &script)
{
    ShellRun r;
    QProcess p;
    // -bail makes the shell stop at the first failing statement and exit nonzero, which the check
    // without the extension relies on; -batch keeps it from behaving as an interactive prompt.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), dbFile});
    if (!p.waitForStarted()) {
        r.err = QStringLiteral("sqlite3 did not start");
        return r;
    }
    p.write(script.toUtf8());
    // Closing stdin gives the shell end of input, so it runs the whole script and exits instead of
    // waiting for more.
    p.closeWriteChannel();
    // Two minutes at most; a hung shell is killed and then waited for, so the QProcess is not
    // destroyed while the shell still runs.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("sqlite3 did not finish");
        return r;
    }
    // A crash counts as -1 rather than whatever exit code Qt reports for it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList lastnamesInOrder(SqliteEngine &engine)
{
    QStringList names;
    // ID > 0 keeps only rows with positive IDs, such as the ones the test inserts; names equal
    // under the case-free collation fall back to ID, so smith (ID 1) comes before SMITH (ID 6).
    auto r = engine.query(QStringLiteral("SELECT Lastname FROM Per WHERE ID > 0 ORDER BY Lastname COLLATE ambrovex_ci, ID"));
    while (r->next())
        names << r->value(0).toString();
    return names;
}

} // namespace

TEST(SqliteTools, ShellChecksAndChangesOurDatabaseWithTheCollationExtension)
{
    // Both prerequisites fail the test outright rather than skipping it.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        << "the sqlite3 shell is missing (scripts/install-deps.sh installs it)";
    // AMBROVEX_CI_EXTENSION is a path fixed at build time and is handed to the shell's .load
    // command below.
    const QString extension = QStringLiteral(AMBROVEX_CI_EXTENSION);
    ASSERT_TRUE(QFileInfo::exists(extension)) << extension.toStdString() << " is not built (target ambrovex_ci)";

    QTemporaryDir dir;
    const QString file = TdmDB::databaseFile(dir.path());
    {
        TdmDB db;
        db.CreateLocal(dir.path());
        CreateDatabaseSchema(db, QStringLiteral("Tools"));
        int id = 1;
        // Seven names that mix case and accents; none holds a quote, so pasting them straight into
        // the SQL text is enough here.
        for (const char *name : {"smith", "Zed", "Åberg", "abbot", "Émile", "SMITH", "emile"})
            db.ExecSQL(QStringLiteral("INSERT INTO Per (ID, Lastname, CR_Staff_ID, UP_Staff_ID) VALUES (%1, '%2', 0, 0)")
                           .arg(id++)
                           .arg(QString::fromUtf8(name)));
        // Disconnecting before the shell starts leaves the file to the shell alone.
        db.Disconnect();
    }

    // Without the extension the shell cannot even check the file.
    const ShellRun bare = runSqliteShell(file, QStringLiteral("PRAGMA integrity_check;\n"));
    EXPECT_NE(bare.exitCode, 0);
    // Under -bail the exit code is nonzero, and the message must name the missing collation.
    EXPECT_TRUE(bare.err.contains(QLatin1String("no such collation sequence: ambrovex_ci"))) << bare.err.toStdString();

    // With it: check, insert into an indexed table, rebuild the indexes, compact, check.
    const ShellRun run = runSqliteShell(
        file, QStringLiteral(".load ") + extension + QStringLiteral("\n"
                                                                "PRAGMA integrity_check;\n"
                                                                "INSERT INTO Per (ID, Lastname, CR_Staff_ID, UP_Staff_ID) "
                                                                "VALUES (100, 'Ömer', 0, 0);\n"
                                                                "REINDEX;\n"
                                                                "VACUUM;\n"
                                                                "PRAGMA integrity_check;\n"
                                                                "SELECT Lastname FROM Per WHERE ID > 0 "
                                                                "ORDER BY Lastname COLLATE ambrovex_ci, ID;\n"));
    // Exit code 0 under -bail means every statement went through, including the insert into the
    // indexed column and the REINDEX.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two integrity_check lines of ok plus eight names (seven from the program, Ömer from the
    // shell) make ten lines; once both ok lines are taken off, lines holds just the shell's
    // ordering.
    ASSERT_EQ(lines.size(), 10) << run.out.toStdString();
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("ok"));
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("ok"));

    // The program orders as the shell did, case ignored and accents after the plain
    // letter, and finds the shell's row through the index.
    SqliteEngine engine;
    // Reopens the file the shell vacuumed; the same collation must give the same eight names in
    // the same order.
    engine.open(file, false);
    const QStringList programOrder = lastnamesInOrder(engine);
    EXPECT_EQ(programOrder, lines);
    // Case variants keep their ID order, but emile (ID 7) comes before Émile (ID 5), so in that
    // pair the accent decides, not the ID.
    EXPECT_EQ(programOrder, (QStringList{QStringLiteral("abbot"), QStringLiteral("Åberg"), QStringLiteral("emile"),
                                         QStringLiteral("Émile"), QStringLiteral("Ömer"), QStringLiteral("smith"),
                                         QStringLiteral("SMITH"), QStringLiteral("Zed")}));
    // A check from the program's side as well, after the shell's REINDEX and VACUUM.
    auto check = engine.query(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check->next());
    EXPECT_EQ(check->value(0).toString(), QStringLiteral("ok"));
}
