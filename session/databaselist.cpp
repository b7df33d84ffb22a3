/*
 * Keeps the list of known databases in a CSV file, adds local folders and servers to it after
 * checking that they hold a database, and connects to an entry. Load parses the file, skipping the
 * header and bad or repeated IDs, and puts the sample entry in when nothing is left; Save writes
 * the whole list back through a save file. Entries are found by ID, which Add hands out one above
 * the highest in use, and local locations are compared after path clean-up. The functions at the
 * end give the texts of the messages.
 */
#include "session/databaselist.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "data/dmdb.h"
#include "platform/paths.h"
#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The header written by Save; Load skips any record whose first field is "ID".
const QStringList kColumns = {QStringLiteral("ID"), QStringLiteral("DatabaseName"), QStringLiteral("Location"),
                              QStringLiteral("Remote"), QStringLiteral("Internet")};

QString csvField(const QString &value)
{
    // A value is written bare only without commas, quotes, line breaks or edge spaces; a "b"
    // becomes "a ""b""" and " x" is quoted to keep its space.
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')) && value.trimmed() == value)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Splits CSV text into records of fields; quoted fields may hold commas, quotes
// (doubled) and line breaks.
QVector<QStringList> parseCsv(const QString &text)
{
    QVector<QStringList> records;
    QStringList fields;
    QString field;
    // quoted is true inside quotes; any records that the current line has a separator or quote, so
    // a line holding only "" still makes a record.
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes is one literal quote, and the second is skipped.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    // A closing quote only ends quoting; later characters join the same field, so
                    // "ab"c reads as abc.
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CR and LF each end a record, so the LF of a CR LF pair ends an empty line, which is
            // dropped together with any blank line.
            if (any || !field.isEmpty()) {
                fields << field;
                records << fields;
            }
            fields.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // A last record without a line break is still kept.
    if (any || !field.isEmpty()) {
        fields << field;
        records << fields;
    }
    return records;
}

bool csvBool(const QString &text)
{
    const QString t = text.trimmed().toLower();
    // " Yes ", "True" and "1" read as true; anything else, including an empty field, reads as
    // false.
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes");
}

QString samePath(const QString &path)
{
    // Cleaning removes doubled and trailing separators, so "C:/Data//DB/" and "C:/Data/DB" compare
    // equal; case is not folded.
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

QString TDatabaseList::defaultFile()
{
    return paths().dataDir + QStringLiteral("/databases.ini");
}

QString TDatabaseList::sampleLocation()
{
    return paths().dataDir + QStringLiteral("/SampleDB");
}

void TDatabaseList::Load(const QString &file)
{
    // Old entries are dropped first; a missing or unreadable file leaves the list empty, which the
    // sample entry then fills.
    m_entries.clear();
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        const QVector<QStringList> records = parseCsv(QString::fromUtf8(f.readAll()));
        for (const QStringList &r : records) {
            // Records with fewer than three fields, and the header, are skipped.
            if (r.size() < 3 || r.first().trimmed().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                continue;
            bool ok = false;
            DatabaseEntry e;
            e.id = r[0].trimmed().toInt(&ok);
            // A non-numeric, zero or negative ID is skipped, and so is a repeated one: the first
            // record with an ID wins.
            if (!ok || e.id <= 0 || find(e.id))
                continue;
            e.name = r[1];
            e.location = r[2];
            // Missing Remote or Internet columns read as false.
            e.remote = r.size() > 3 && csvBool(r[3]);
            e.internet = r.size() > 4 && csvBool(r[4]);
            m_entries << e;
        }
    }
    // This also runs after a file was read but gave no usable entries.
    AddSampleRowIfEmpty();
}

void TDatabaseList::Save(const QString &file) const
{
    // Each line ends in CR LF, and flags are written as True or False, which csvBool reads back.
    QString text = kColumns.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const DatabaseEntry &e : m_entries)
        text += QString::number(e.id) + QLatin1Char(',') + csvField(e.name) + QLatin1Char(',') + csvField(e.location)
                + QLatin1Char(',') + (e.remote ? QStringLiteral("True") : QStringLiteral("False")) + QLatin1Char(',')
                + (e.internet ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral("\r\n");
    // It names where the patients' databases are; QSaveFile keeps the new file's mode.
    PrivateFiles::CreateFile(file);
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // save leaves the old list in place.
    QSaveFile f(file);
    const QByteArray bytes = text.toUtf8();
    // A failed open, a short write or a failed commit each raise the friendly error naming the
    // file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EFriendlyException(QStringLiteral("The list of databases could not be saved to ") + file
                                 + QStringLiteral(" : ") + f.errorString() + QStringLiteral("|Unable to Save"));
}

QVector<DatabaseEntry> TDatabaseList::filtered(bool remote) const
{
    QVector<DatabaseEntry> out;
    // Entries keep their list order.
    for (const DatabaseEntry &e : m_entries)
        if (e.remote == remote)
            out << e;
    return out;
}

const DatabaseEntry *TDatabaseList::find(int id) const
{
    for (const DatabaseEntry &e : m_entries)
        if (e.id == id)
            return &e;
    // nullptr when no entry has the ID; Load uses this to skip repeated IDs.
    return nullptr;
}

bool TDatabaseList::ContainsLocation(const QString &location) const
{
    const QString wanted = samePath(location);
    for (const DatabaseEntry &e : m_entries)
        if (!e.remote && samePath(e.location) == wanted)
            return true;
    return false;
}

int TDatabaseList::Add(const QString &name, const QString &location, bool remote, bool internet)
{
    int id = 0;
    // IDs are not reused from gaps: entries 1 and 3 give 4, an empty list gives 1, though removing
    // the highest ID lets Add give it again.
    for (const DatabaseEntry &e : m_entries)
        id = qMax(id, e.id);
    m_entries << DatabaseEntry{id + 1, name, location, remote, internet};
    return id + 1;
}

bool TDatabaseList::Remove(int id)
{
    // Only the first entry with the ID is removed; false when there is none.
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id) {
            m_entries.removeAt(i);
            return true;
        }
    return false;
}

bool TDatabaseList::SetName(int id, const QString &name)
{
    for (DatabaseEntry &e : m_entries)
        if (e.id == id) {
            e.name = name;
            return true;
        }
    return false;
}

void TDatabaseList::AddSampleRowIfEmpty()
{
    // Only an empty list gets the sample entry, as a local database not used over the internet.
    if (m_entries.isEmpty())
        Add(sampleName(), sampleLocation(), false, false);
}

bool TDatabaseList::IsSample(const DatabaseEntry &entry)
{
    // An entry counts as the sample only while it is local, keeps the sample name and its cleaned
    // path equals the sample location.
    return !entry.remote && entry.name == sampleName() && samePath(entry.location) == samePath(sampleLocation());
}

AddLocalResult AddLocalDatabase(TDatabaseList &list, const QString &folder, int *newID, TWork *work)
{
    // A folder already listed is refused before anything is opened.
    if (list.ContainsLocation(folder))
        return AddLocalResult::AlreadyInList;
    TWorkScope progress(work, QStringLiteral("Reading Database Info"));
    TdmDB db;
    QString name;
    // Any std::exception while connecting or reading the name counts as no database found;
    // Disconnect runs in every case.
    try {
        db.ConnectLocal(folder, true);
        name = db.DatabaseName();
    } catch (const std::exception &) {
        name.clear();
    }
    db.Disconnect();
    // An empty name leaves the list unchanged.
    if (name.isEmpty())
        return AddLocalResult::NotFound;
    const int id = list.Add(name, folder, false, false);
    // newID may be null when the caller does not need the new ID.
    if (newID)
        *newID = id;
    return AddLocalResult::Added;
}

int AddServerDatabase(TDatabaseList &list, const QString &text, const std::function<bool()> &overInternet)
{
    // "host:" names no port, which is no more a number than letters are.
    const ServerAddress address = ServerAddress::parse(text);
    // An invalid address or a trailing colon gives 0, which is no entry ID since IDs start at 1.
    if (!address.valid || text.trimmed().endsWith(QLatin1Char(':')))
        return 0;
    TdmDB db;
    QString name;
    try {
        db.ConnectServer(address.host, address.port);
        try {
            name = db.DatabaseName();
        } catch (const EDatabaseError &) {
            name.clear();
        }
        if (name.isEmpty())
            throw EFriendlyException(QStringLiteral("The server was found, but it does not appear to be hosting a\r"
                                                    "valid database. Please check that the server is setup correctly."
                                                    "|Server Setup Problem"));
        // The internet question is asked only once the server has given a database name; without a
        // callback the entry is not marked as internet.
        const bool internet = overInternet ? overInternet() : false;
        db.Disconnect();
        // The trimmed text is stored as the location and parsed again by ConnectDatabase.
        return list.Add(name, text.trimmed(), true, internet);
    } catch (...) {
        db.Disconnect();
        throw;
    }
}

void ConnectDatabase(TdmDB &db, const DatabaseEntry &entry)
{
    if (!entry.remote) {
        db.ConnectLocal(entry.location, true);
        return;
    }
    const ServerAddress address = ServerAddress::parse(entry.location);
    // A stored server location that no longer parses raises the invalid server name message.
    if (!address.valid)
        throw EFriendlyException(DatabaseListTexts::invalidServerName());
    db.ConnectServer(address.host, address.port);
}

namespace DatabaseListTexts {

QString alreadyInList()
{
    return QStringLiteral("This database is already in your list.|Database Already In List");
}

QString notFound()
{
    return QStringLiteral("A Ambrovex Database was not found in the selected folder.|Database Not Found");
}

QString invalidServerName()
{
    return QStringLiteral("Please enter the server name in one of the following formats :-\r"
                          "  <hostname/ipaddress>\r  <hostname/ipaddress>:<port>|Invalid Server Name");
}

QString removeQuestion(const QString &name)
{
    return QStringLiteral("Are you sure you want to remove \"") + name + QStringLiteral("\" from the list?\r")
           + QStringLiteral("(This will NOT delete any data - it just removes the database from the list)|Remove Database?");
}

QString resetQuestion()
{
    return QStringLiteral("Are you sure you want to reset the sample database?\r\rPlease note that any extra data you "
                          "have put into the\rSample Database will be deleted if you proceed.|Reset Sample Database?");
}

QString resetDone()
{
    return QStringLiteral("The sample database has been reset.");
}

} // namespace DatabaseListTexts
