#pragma once
#include <QString>
#include <QVector>

#include <functional>

class TdmDB;
class TWork;

// One known database of this computer.
struct DatabaseEntry {
    int id = 0;
    QString name;     // DatabaseName: refreshed from DBNAME after each logon
    QString location; // local: the folder; server: host, optionally ":" port
    bool remote = false;
    bool internet = false;
};

// This computer's list of known databases, kept in DataDir + "/databases.ini" as CSV
// (a heading line, then ID, DatabaseName, Location, Remote, Internet per row).
class TDatabaseList {
public:
    static QString defaultFile();
    // The sample database's folder: DataDir + "/SampleDB".
    static QString sampleLocation();
    static QString sampleName() { return QStringLiteral("Sample Database"); }

    // Reads the file; a missing, unreadable or empty file gives the sample row alone.
    void Load(const QString &file = defaultFile());
    // Written whole under a temporary name and renamed, so a crash cannot leave half a list.
    void Save(const QString &file = defaultFile()) const;

    const QVector<DatabaseEntry> &entries() const { return m_entries; }
    // The rows shown for one radio button: servers or local databases.
    QVector<DatabaseEntry> filtered(bool remote) const;
    const DatabaseEntry *find(int id) const;
    // A local row with this folder (folders compare as the file system does).
    bool ContainsLocation(const QString &location) const;

    // Returns the new row's ID.
    int Add(const QString &name, const QString &location, bool remote, bool internet);
    bool Remove(int id);
    bool SetName(int id, const QString &name);
    void AddSampleRowIfEmpty();

    // The row is the sample database: its name and its folder say so (a database that
    // only happens to be called "Sample Database" is not).
    static bool IsSample(const DatabaseEntry &entry);

private:
    QVector<DatabaseEntry> m_entries;
};

// Adding an existing local database: its name is read from the folder.
enum class AddLocalResult { Added, AlreadyInList, NotFound };
// work (may be none) shows the progress.
AddLocalResult AddLocalDatabase(TDatabaseList &list, const QString &folder, int *newID = nullptr,
                                TWork *work = nullptr);

// Adding a server: text is "host" or "host:port" (IPv6 in brackets). Returns the new
// row's ID, or 0 when the text is not a server name (show InvalidServerName()). Raises
// the friendly errors of the connection, and "Server Setup Problem" when the server
// holds no database. overInternet is asked once the server answered.
int AddServerDatabase(TDatabaseList &list, const QString &text, const std::function<bool()> &overInternet);

// Connects db to the database a row names (local: the folder, checked; server:
// host and port, default 12005).
void ConnectDatabase(TdmDB &db, const DatabaseEntry &entry);

// "text|caption", except resetDone (an information without a caption of its own).
namespace DatabaseListTexts {
QString alreadyInList();
QString notFound();
QString invalidServerName();
QString removeQuestion(const QString &name);
QString resetQuestion();
QString resetDone();
} // namespace DatabaseListTexts
