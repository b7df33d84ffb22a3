// ambrovex-admin: database maintenance from the command line, on the same code paths
// as the program's windows.

#include "base/appinfo.h"
#include "base/exceptions.h"
#include "base/prefs.h"
#include "data/dmdb.h"
#include "data/schemaddl.h"
#include "maintenance/backup.h"
#include "maintenance/newdatabase.h"
#include "maintenance/sampledata.h"
#include "platform/paths.h"
#include "platform/privatefiles.h"
#include "platform/timezone.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <exception>

namespace {

// Exit codes: 0 for success, 1 when a command ran and failed with an error, and 2 for a usage
// mistake, including running the tool with no words at all.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Built once on first use and shared by every writer, so all output to standard output goes
// through one buffer; runDdl flushes it before writing raw bytes so nothing buffered lands after
// the script.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// The standard error counterpart of out(), also built once on first use; usage mistakes, failures
// and the help shown for an empty command line go here.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// A usage mistake: reported with a pointer to the help.
struct UsageError {
    // The message printed after "ambrovex-admin: "; main adds the pointer to --help and returns
    // exit code 2.
    QString text;
};

// The words after the command: positional arguments and "--option value" pairs
// ("--option=value" works too).
struct Args {
    // Words that do not start with "--", kept in order; a single-dash word other than -h lands
    // here too.
    QStringList positional;
    // Option name without the dashes mapped to its value; insert replaces, so a repeated option
    // keeps its last value.
    QHash<QString, QString> options;
    // Set when --help or -h appears anywhere among the words, not only first.
    bool help = false;

    QString option(const QString &name) const { return options.value(name); }
    bool has(const QString &name) const { return options.contains(name); }
};

// Walks the words once, so ["F", "--name", "My DB", "--server=h:5"] yields positional [F] and
// options {name: "My DB", server: "h:5"}. A value after a space is always the next word, even one
// that starts with "--".
Args parseArgs(const QStringList &words)
{
    Args a;
    for (int i = 0; i < words.size(); ++i) {
        const QString &w = words[i];
        if (w == QLatin1String("--help") || w == QLatin1String("-h")) {
            a.help = true;
            continue;
        }
        if (!w.startsWith(QLatin1String("--"))) {
            a.positional << w;
            continue;
        }
        QString name = w.mid(2);
        QString value;
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        } else {
            // A trailing "--name" with nothing after it is a usage error; the value check runs
            // before the empty-name check, so a lone "--" at the end reports a missing value.
            if (i + 1 >= words.size())
                throw UsageError{QStringLiteral("option --%1 needs a value").arg(name)};
            value = words[++i];
        }
        // Reached by "--=x", or by "--" followed by another word.
        if (name.isEmpty())
            throw UsageError{QStringLiteral("an option has no name: %1").arg(w)};
        a.options.insert(name, value);
    }
    return a;
}

// Rejects the first option not in names, with the hash deciding which one when several are
// unknown. It then reports the first surplus positional: with maxPositional 1 and [A, B, C] the
// message names B.
void allowOnly(const Args &a, const QStringList &names, int maxPositional)
{
    for (auto it = a.options.cbegin(); it != a.options.cend(); ++it)
        if (!names.contains(it.key()))
            throw UsageError{QStringLiteral("unknown option --%1").arg(it.key())};
    if (a.positional.size() > maxPositional)
        throw UsageError{QStringLiteral("unexpected argument: %1").arg(a.positional.value(maxPositional))};
}

// Trimmed, so a name of only spaces counts as missing.
QString requireName(const Args &a)
{
    const QString name = a.option(QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        throw UsageError{QStringLiteral("--name NAME is required (the database's display name)")};
    return name;
}

// ---------------------------------------------------------------- server logins

struct ServerLogin {
    ServerAccount account;
    QString adminUser;
    QString adminPassword;
};

// Reads the account from preferences at configDir and dataDir/<program title>.ini, so paths must
// already be set by main.
ServerLogin serverLogin()
{
    // The machine-wide preferences may name another server account than the shipped one.
    const Paths &p = paths();
    TPrefs prefs(p.configDir, p.dataDir + QLatin1Char('/') + AppInfo::programTitle() + QStringLiteral(".ini"));
    ServerLogin login;
    login.account = ServerAccount::fromSettings(&prefs);

    // The administrator: the libpq environment when it names one, else the program's account.
    login.adminUser = qEnvironmentVariable("PGUSER");
    login.adminPassword = qEnvironmentVariable("PGPASSWORD");
    if (login.adminUser.isEmpty()) {
        login.adminUser = login.account.user;
        login.adminPassword = login.account.password;
    }
    return login;
}

// Called only on paths where --server was given; the error echoes the raw option text.
ServerAddress requireServer(const Args &a)
{
    const ServerAddress address = ServerAddress::parse(a.option(QStringLiteral("server")));
    if (!address.valid)
        throw UsageError{QStringLiteral("not a server address: %1 (expected HOST[:PORT])").arg(a.option(QStringLiteral("server")))};
    return address;
}

// Prints only what was actually made; nothing is printed when the role and database both existed.
void reportServerCreation(const ServerCreation &made, const ServerAddress &address)
{
    if (made.roleCreated)
        out() << "Created the server role " << made.role << Qt::endl;
    if (made.databaseCreated)
        out() << "Created the database " << made.database << " on " << address.host << ':' << address.port << Qt::endl;
}

// ---------------------------------------------------------------- create

int runCreate(const Args &a)
{
    // At most one positional (the FOLDER); a second one is refused here.
    allowOnly(a, {QStringLiteral("name"), QStringLiteral("server"), QStringLiteral("database")}, 1);
    const QString name = requireName(a);

    // Without --server the database is local: a FOLDER is required and --database is refused.
    if (!a.has(QStringLiteral("server"))) {
        if (a.positional.isEmpty())
            throw UsageError{QStringLiteral("give a FOLDER for a local database, or --server HOST[:PORT]")};
        if (a.has(QStringLiteral("database")))
            throw UsageError{QStringLiteral("--database is for server databases only")};
        const QString folder = a.positional.first();
        // Failures from creation reach main's handlers and give exit code 1.
        CreateLocalDatabase(folder, name);
        out() << "Created the database \"" << name << "\" in " << folder << Qt::endl;
        return kExitOk;
    }

    // With --server any FOLDER is refused. The admin login from the environment or the preferences
    // does the creating, and the program's account is passed along for the role.
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("a server database takes no FOLDER")};
    const ServerAddress address = requireServer(a);
    const ServerLogin login = serverLogin();
    const ServerCreation made = CreateServerDatabase(address.host, address.port, a.option(QStringLiteral("database")),
                                                     name, login.adminUser, login.adminPassword, login.account);
    reportServerCreation(made, address);
    out() << "Created the schema of \"" << name << "\" in " << made.database << Qt::endl;
    return kExitOk;
}

// ---------------------------------------------------------------- sample

qint64 numberOption(const Args &a, const QString &name, qint64 fallback, qint64 minimum, qint64 maximum)
{
    // An absent option returns the fallback without any range check. A present one must parse as a
    // whole number within [minimum, maximum], so "--patients -3" and "--patients 12x" are both
    // usage errors.
    if (!a.has(name))
        return fallback;
    bool ok = false;
    const qint64 v = a.option(name).toLongLong(&ok);
    if (!ok || v < minimum || v > maximum)
        throw UsageError{QStringLiteral("--%1 must be a whole number from %2 to %3").arg(name).arg(minimum).arg(maximum)};
    return v;
}

int runSample(const Args &a)
{
    allowOnly(a, {QStringLiteral("server"), QStringLiteral("database"), QStringLiteral("patients"),
                  QStringLiteral("appointments"), QStringLiteral("seed"), QStringLiteral("anchor")},
              1);
    SampleOptions options;
    // The default patient count comes from SampleOptions itself.
    options.patients = int(numberOption(a, QStringLiteral("patients"), options.patients, 0, 10000000));
    // When --appointments is missing, -1 is passed through; it lies outside the accepted range and
    // is never checked against it.
    options.appointments = numberOption(a, QStringLiteral("appointments"), -1, 0, 100000000);
    // The upper bound is the largest quint32, so the cast never truncates a value that passed the
    // check.
    options.seed = quint32(numberOption(a, QStringLiteral("seed"), options.seed, 0, 4294967295LL));
    if (a.has(QStringLiteral("anchor"))) {
        // Only ISO dates are accepted; a malformed or impossible date gives an invalid QDate and a
        // usage error.
        options.anchor = QDate::fromString(a.option(QStringLiteral("anchor")), Qt::ISODate);
        if (!options.anchor.isValid())
            throw UsageError{QStringLiteral("--anchor must be a date YYYY-MM-DD")};
    }

    // The timer starts after the options are checked, so the reported time covers only the
    // creation, including any server setup.
    QElapsedTimer timer;
    timer.start();
    SampleSummary made;
    QString where;
    // Local and server paths follow the same FOLDER/--server/--database rules as runCreate.
    if (!a.has(QStringLiteral("server"))) {
        if (a.positional.isEmpty())
            throw UsageError{QStringLiteral("give a FOLDER for a local database, or --server HOST[:PORT]")};
        if (a.has(QStringLiteral("database")))
            throw UsageError{QStringLiteral("--database is for server databases only")};
        where = a.positional.first();
        made = CreateSampleDatabase(where, options);
    } else {
        if (!a.positional.isEmpty())
            throw UsageError{QStringLiteral("a server database takes no FOLDER")};
        const ServerAddress address = requireServer(a);
        const ServerLogin login = serverLogin();
        // The counts come back through the last pointer argument, and the server result supplies
        // the database name that is printed.
        const ServerCreation creation =
            CreateSampleServerDatabase(address.host, address.port, a.option(QStringLiteral("database")),
                                       login.adminUser, login.adminPassword, login.account, options, &made);
        reportServerCreation(creation, address);
        where = creation.database;
    }
    // Milliseconds are shown as seconds with one decimal: 12345 ms prints as "12.3".
    out() << "Created the sample database in " << where << " in " << QString::number(double(timer.elapsed()) / 1000.0, 'f', 1)
          << " s: " << made.clinics << " clinics, " << made.staff << " staff (" << made.practitioners
          << " practitioners), " << made.patients << " patients, " << made.contacts << " contacts, "
          << made.appointments << " appointments from " << made.firstDay.toString(Qt::ISODate) << " to "
          << made.lastDay.toString(Qt::ISODate) << Qt::endl;
    return kExitOk;
}

// ---------------------------------------------------------------- backup, restore

// The server login of "create", with the database named by --database when given.
ServerLogin backupServerLogin(const Args &a)
{
    // Only the account's database changes; the administrator is still chosen as in serverLogin.
    ServerLogin login = serverLogin();
    if (a.has(QStringLiteral("database")))
        login.account.database = a.option(QStringLiteral("database"));
    return login;
}

// Turns carriage returns into newlines so multi-line messages print as lines; a "\r\n" pair
// becomes two newlines.
QString plainText(const QString &message)
{
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

int runBackup(const Args &a)
{
    // A server backup takes exactly one positional (FILE); a local one takes two (FOLDER, then
    // FILE). The file is the last positional in both cases.
    allowOnly(a, {QStringLiteral("server"), QStringLiteral("database")}, 2);
    const bool server = a.has(QStringLiteral("server"));
    if (!server && a.has(QStringLiteral("database")))
        throw UsageError{QStringLiteral("--database is for server databases only")};
    if (a.positional.size() != (server ? 1 : 2))
        throw UsageError{server ? QStringLiteral("give the backup FILE.dbk to write")
                                : QStringLiteral("give the database FOLDER and the backup FILE.dbk to write")};
    const QString file = a.positional.last();
    BackupManifest made;
    if (server) {
        const ServerAddress address = requireServer(a);
        const ServerLogin login = backupServerLogin(a);
        // The snapshot is read through a connection made as the program's server account, not the
        // administrator.
        TdmDB db;
        db.ConnectServer(address.host, address.port, login.account);
        made = BackupDatabase(db, file, nullptr);
        db.Disconnect();
    } else {
        made = BackupFolder(a.positional.first(), file, nullptr);
    }
    // Sums the manifest's per-table counts: tables with 10, 0 and 5 rows report 3 tables and 15
    // rows.
    qint64 rows = 0;
    for (const qint64 n : made.tableRows)
        rows += n;
    out() << plainText(BackupTexts::finishedBackup(file)) << "\n(" << made.tableRows.size() << " tables, " << rows
          << " rows of \"" << made.databaseName << "\")" << Qt::endl;
    if (!made.skippedTables.isEmpty())
        out() << "Tables no schema describes were left out: " << made.skippedTables.join(QStringLiteral(", "))
              << Qt::endl;
    return kExitOk;
}

int runRestore(const Args &a)
{
    allowOnly(a, {QStringLiteral("server"), QStringLiteral("database")}, 2);
    const bool server = a.has(QStringLiteral("server"));
    if (!server && a.has(QStringLiteral("database")))
        throw UsageError{QStringLiteral("--database is for server databases only")};
    if (a.positional.size() != (server ? 1 : 2))
        throw UsageError{server ? QStringLiteral("give the backup FILE.dbk to restore")
                                : QStringLiteral("give the backup FILE.dbk and the new database's FOLDER")};
    // In restore the backup file comes first and the folder last, the reverse of backup.
    const QString file = a.positional.first();
    RestoreResult made;
    if (server) {
        const ServerAddress address = requireServer(a);
        const ServerLogin login = backupServerLogin(a);
        // The target database name is the account's database, or --database when given; the
        // administrator credentials do the creating.
        made = RestoreToServer(file, address.host, address.port, login.account.database, login.adminUser,
                               login.adminPassword, login.account, nullptr);
    } else {
        made = RestoreToFolder(file, a.positional.last(), nullptr);
    }
    out() << plainText(BackupTexts::finishedRestore(file, made.folder)) << Qt::endl;
    if (!made.skippedTables.isEmpty())
        out() << "Tables no schema describes were left out: " << made.skippedTables.join(QStringLiteral(", "))
              << Qt::endl;
    return kExitOk;
}

// ---------------------------------------------------------------- ddl

int runDdl(const Args &a)
{
    // Takes no positional arguments; --engine is required in effect, because a missing one is
    // empty and falls to the usage error.
    allowOnly(a, {QStringLiteral("engine"), QStringLiteral("output")}, 0);
    // Lowercased, so "SQLite" and "PostgreSQL" are accepted.
    const QString engine = a.option(QStringLiteral("engine")).toLower();
    SqlEngineKind kind;
    if (engine == QLatin1String("sqlite"))
        kind = SqlEngineKind::Sqlite;
    else if (engine == QLatin1String("postgres") || engine == QLatin1String("postgresql"))
        kind = SqlEngineKind::Postgres;
    else
        throw UsageError{QStringLiteral("--engine must be sqlite or postgres")};

    const QByteArray script = SchemaDdl::databaseScript(kind).toUtf8();
    const QString file = a.option(QStringLiteral("output"));
    // Without --output the script goes to standard output as raw UTF-8 bytes after out() is
    // flushed, so no earlier buffered text follows it.
    if (file.isEmpty()) {
        out().flush();
        fwrite(script.constData(), 1, size_t(script.size()), stdout);
        return kExitOk;
    }
    // QSaveFile replaces the target only on a successful commit. A failed open, a short write or a
    // failed commit throws, which main reports with exit code 1.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size() || !f.commit())
        throw EFriendlyException(QStringLiteral("Unable to write ") + file + QStringLiteral(" : ") + f.errorString());
    return kExitOk;
}

// ---------------------------------------------------------------- command table

struct Command {
    // The exact word typed on the command line, matched case-sensitively by findCommand.
    const char *name;
    const char *usage;   // one or more synopsis lines
    const char *summary; // what it does, for the command list
    const char *details; // the rest of its help
    // Returns the process exit code; it may throw UsageError or the program's errors for main to
    // report.
    int (*run)(const Args &);
};

// Declared ahead because the command table refers to runHelp before its definition.
int runHelp(const Args &a);

// The order here is the order of both lists in the general help.
const Command kCommands[] = {
    {"create",
     "create FOLDER --name NAME\n"
     "create --server HOST[:PORT] [--database DB] --name NAME",
     "Create a new, empty database",
     "  With FOLDER: a local database in FOLDER, which must not exist or be empty.\n"
     "  With --server: a database on a PostgreSQL server (default port 12005). The\n"
     "  administrator is PGUSER/PGPASSWORD when set, else the program's server account.\n"
     "  The program's server role and the database (default: the server account's\n"
     "  database) are created when missing. A database that holds tables is refused.\n"
     "  NAME is the display name stored in the database (setting DBNAME).\n",
     runCreate},
    {"sample",
     "sample FOLDER [--patients N] [--appointments N] [--seed S] [--anchor YYYY-MM-DD]\n"
     "sample --server HOST[:PORT] [--database DB] [--patients N] [--appointments N] [--seed S] [--anchor YYYY-MM-DD]",
     "Create a new database filled with the sample data",
     "  A group of clinics (the first is Oakfield) with staff, working hours, rooms,\n"
     "  every category list, patients, contacts and a diary from eight weeks before to\n"
     "  eight weeks after the anchor date (default: today). The user JSMITH, a\n"
     "  supervisor, has no password. The same seed and anchor give the same data.\n"
     "  --patients N      patients to make (default 500)\n"
     "  --appointments N  appointments to make (default: about three in five of the\n"
     "                    free slots); a large count reaches further into the past\n"
     "  --seed S          the random seed (default 1)\n"
     "  FOLDER and --server work as for \"create\"; the database is named\n"
     "  \"Sample Database\".\n",
     runSample},
    {"backup",
     "backup FOLDER FILE.dbk\n"
     "backup --server HOST[:PORT] [--database DB] FILE.dbk",
     "Back up a database into a backup file",
     "  The backup file is a ZIP archive holding a consistent snapshot of the database\n"
     "  (taken while others may go on working) and a manifest with the row count of\n"
     "  every table and the snapshot's checksum. It is checked before it is kept; a\n"
     "  failed backup leaves no file. The database's last backup date is set.\n"
     "  With --server: the database (default: the server account's) on a PostgreSQL\n"
     "  server, read as the program's server account.\n",
     runBackup},
    {"restore",
     "restore FILE.dbk FOLDER\n"
     "restore FILE.dbk --server HOST[:PORT] [--database DB]",
     "Restore a backup file as a new database",
     "  The whole archive is checked first (entries, manifest, checksums, row counts);\n"
     "  nothing is created when it does not match. With FOLDER: a new local database\n"
     "  in FOLDER, which must not exist or be empty. With --server: a new database on\n"
     "  a PostgreSQL server (made as \"create\" makes one; a database that holds tables\n"
     "  is refused), filled with every table of the backup.\n",
     runRestore},
    {"ddl", "ddl --engine sqlite|postgres [--output FILE]",
     "Write the SQL script that creates the schema",
     "  The script the shipped resources/CreateDB*.txt files hold, generated from the\n"
     "  schema description. Written to standard output, or to FILE.\n",
     runDdl},
    {"help", "help [COMMAND]", "Show this help, or the help of one command", "", runHelp},
};

// Linear, exact match over the table; returns null for an unknown name.
const Command *findCommand(const QString &name)
{
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Splits the synopsis on newlines and prefixes each line with the tool's name.
void printUsageLines(QTextStream &s, const Command &c)
{
    for (const QString &line : QString::fromUtf8(c.usage).split(QLatin1Char('\n')))
        s << "  ambrovex-admin " << line << '\n';
}

// Names are padded to ten characters so summaries line up: "restore" becomes "restore" plus three
// spaces.
void printHelp(QTextStream &s)
{
    s << "ambrovex-admin " << AppInfo::versionText() << ": database maintenance for " << AppInfo::programTitle()
      << "\n\nUsage:\n";
    for (const Command &c : kCommands)
        printUsageLines(s, c);
    s << "\nCommands:\n";
    for (const Command &c : kCommands)
        s << "  " << QString::fromLatin1(c.name).leftJustified(10) << c.summary << '\n';
    s << "\nRun \"ambrovex-admin COMMAND --help\" for the details of a command.\n";
    s.flush();
}

void printCommandHelp(QTextStream &s, const Command &c)
{
    s << c.summary << ".\n\nUsage:\n";
    printUsageLines(s, c);
    // Tests the first character, so the help entry's empty details add nothing.
    if (*c.details)
        s << '\n' << c.details;
    s.flush();
}

// Does not call allowOnly, so extra positionals and options are ignored; an unknown command name
// is a usage error.
int runHelp(const Args &a)
{
    if (a.positional.isEmpty()) {
        printHelp(out());
        return kExitOk;
    }
    const Command *c = findCommand(a.positional.first());
    if (!c)
        throw UsageError{QStringLiteral("unknown command: %1").arg(a.positional.first())};
    printCommandHelp(out(), *c);
    return kExitOk;
}

// Keeps only the text part of the message and drops the caption, then turns carriage returns into
// newlines.
QString messageText(const EAmbrovexError &e)
{
    QString text, caption;
    splitMessage(e.message(), text, caption);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    pinSystemTimeZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ambrovex-admin"));
    // Must come before anything calls paths(), such as the temp folder below and serverLogin.
    setPaths(Paths::fromEnvironment(AppInfo::programTitle()));
    PrivateFiles::MakeFolder(paths().tempDir); // restores unpack patients' data there

    QStringList words = QCoreApplication::arguments().mid(1);
    // With no words, help goes to standard error with exit 2; a leading --help or -h prints it to
    // standard output with exit 0. A later --help is left to parseArgs.
    if (words.isEmpty() || words.first() == QLatin1String("--help") || words.first() == QLatin1String("-h")) {
        printHelp(words.isEmpty() ? err() : out());
        return words.isEmpty() ? kExitUsage : kExitOk;
    }
    // Recognised only as the first word.
    if (words.first() == QLatin1String("--version")) {
        out() << "ambrovex-admin " << AppInfo::versionText() << Qt::endl;
        return kExitOk;
    }
    // The lookup runs outside the try, but the null check runs inside it, so an unknown command is
    // reported as a usage error.
    const QString name = words.takeFirst();
    const Command *command = findCommand(name);
    try {
        if (!command)
            throw UsageError{QStringLiteral("unknown command: %1").arg(name)};
        const Args args = parseArgs(words);
        // parseArgs runs first, so "create --name" with no value still fails as a usage error
        // instead of printing help.
        if (args.help) {
            printCommandHelp(out(), *command);
            return kExitOk;
        }
        // The command's return value becomes the process exit code.
        return command->run(args);
    } catch (const UsageError &e) {
        err() << "ambrovex-admin: " << e.text << "\nRun \"ambrovex-admin --help\" for the commands and options."
              << Qt::endl;
        return kExitUsage;
    } catch (const EFriendlyException &e) {
        err() << "ambrovex-admin " << name << ": " << messageText(e) << Qt::endl;
    } catch (const EAmbrovexError &e) {
        err() << "ambrovex-admin " << name << ": " << messageText(e) << Qt::endl;
    } catch (const std::exception &e) {
        err() << "ambrovex-admin " << name << ": " << e.what() << Qt::endl;
    }
    // Every failure other than a usage mistake ends here with exit code 1.
    return kExitFailed;
}
