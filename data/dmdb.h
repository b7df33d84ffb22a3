#pragma once
#include "data/dbengine.h"
#include "data/memtable.h"
#include "data/pgengine.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class TDBCache;
class TPrefs;
class TWork;
class TComponentHook;
class TCachedCopy;

// The account every copy of the program uses on the database server, and the
// database it opens there. The values are settings (with the shipped defaults),
// never written into the code.
struct ServerAccount {
    QString user;
    QString password;
    QString database;
    // Seconds a statement may take before the server stops it; a server silent a little
    // longer than this counts as lost (0: no limit).
    int timeoutSeconds = 30;
    // Section "Server" (User, Password, Database, Timeout) of the shipped server.ini beside
    // the program, then of the computer's protected copy (/etc/ambrovex/server.ini, or the
    // file AMBROVEX_SERVER_INI names), then the machine-wide preferences, each over the
    // one before. A password read from a file every user can read is reported in the
    // error log (without the password).
    static ServerAccount fromSettings(TPrefs *prefs);
};

// A server entry "host[:port]" (IPv6 in brackets); the default port is 12005.
struct ServerAddress {
    QString host;
    int port = 12005;
    bool valid = false;
    static ServerAddress parse(const QString &text);
    // Exactly three "." and, with the dots removed, an integer.
    static bool isIPv4(const QString &host);
};

// UpdatedDT and UP_Staff_ID of a row, for the check for changes by other users.
struct RecordStamp {
    QDateTime updated;
    qint64 staffID = 0;
    bool operator==(const RecordStamp &o) const { return updated == o.updated && staffID == o.staffID; }
};

// The one database module: connection, SQL execution and logging, nested
// transactions, new IDs, table names and numbers, change bookkeeping for the cache.
class TdmDB : public QObject {
    Q_OBJECT
public:
    explicit TdmDB(QObject *parent = nullptr);
    ~TdmDB() override;

    // ---- Who the connection works for (set by whoever wires it up) ----
    // The logged-on staff member, -1 while nobody is; audit stamps write 0 then.
    void setStaffID(qint64 id) { m_staffID = id; }
    qint64 staffID() const { return m_staffID; }
    qint64 stampStaffID() const { return m_staffID < 0 ? 0 : m_staffID; }
    // This computer's 8-digit ID; its last four digits go into every new ID.
    void setComputerID(const QString &id) { m_computerID = id; }
    QString computerID() const { return m_computerID; }
    // Where long statements show progress and take Cancel; none shows nothing. Code
    // that works through this connection reports its own progress here too.
    void setWork(TWork *work) { m_work = work; }
    TWork *work() const { return m_work; }
    // The preferences that may override the server account; none uses the shipped one.
    void setPrefs(TPrefs *prefs) { m_prefs = prefs; }
    TPrefs *prefs() const { return m_prefs; }
    // The server is reached over the internet: cached results are trusted as they are.
    void setOverInternet(bool on) { m_overInternet = on; }
    bool overInternet() const { return m_overInternet; }
    // How GetDisplayValue shows a person reference (a "...Per_ID" column); without one
    // the number itself is shown. The person records install the name in the user's format.
    using PersonNameSource = std::function<QString(TdmDB &db, qint64 personID)>;
    void setPersonNameSource(PersonNameSource source) { m_personName = std::move(source); }

    // ---- Connection ----
    // Name of the one database file inside a local database folder.
    static QString databaseFileName();
    static QString databaseFile(const QString &folder);
    void ConnectLocal(const QString &folder, bool checkFiles);
    // Creates an empty database file in a folder (made when missing) and connects to it.
    void CreateLocal(const QString &folder);
    void ConnectServer(const QString &host, int port);
    void ConnectServer(const QString &host, int port, const ServerAccount &account);
    // Takes over an engine opened elsewhere (tests, the admin tool).
    void ConnectEngine(std::unique_ptr<IDbEngine> engine);
    void Disconnect();
    bool Connected() const;
    IDbEngine *engine() const { return m_engine.get(); }
    SqlEngineKind engineKind() const;
    QString localFolder() const { return m_folder; }

    // ---- Running SQL ----
    void ExecSQL(const QString &sql, const QString &caption = {});
    // As ExecSQL with named parameters (":Name") bound from the values, BLOBs included.
    void ExecSQLStreams(const QString &sql, const QVector<BoundParam> &params, const QString &caption = {});
    std::unique_ptr<IDbResult> OpenQuery(const QString &sql, const QString &caption = {}, bool cancellable = false);
    std::unique_ptr<IDbResult> OpenQueryParams(const QString &sql, const QVector<BoundParam> &params);
    bool RecordExists(const QString &sql);
    std::unique_ptr<TMemTable> QueryToMemTable(const QString &sql, const QString &caption = {},
                                               bool cancellable = false);
    void LoadMemTable(const QString &sql, TMemTable &table, bool cancellable, const QString &caption,
                      bool copyStructure);
    qint64 LastRowsAffected() const { return m_lastRows; }
    double LastExecSeconds() const { return m_lastSeconds; }

    // ---- Transactions (nested; one engine transaction for the outermost pair) ----
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;
    int TransactionDepth() const { return m_depth; }

    // ---- IDs ----
    qint64 NewID();
    void setIDCounter(int value) { m_idCounter = value % 100; }
    int idCounter() const { return m_idCounter; }

    // ---- Tables ----
    int GetTableType(const QString &name) const;
    QStringList TableNames();
    // Change counters of the tables (TableStamp), keyed by lower-case table name.
    QHash<QString, qint64> TableCounters();
    // Table names that follow FROM or JOIN in an SQL text.
    static QStringList TablesOfSQL(const QString &sql);

    // ---- SQL log ----
    void LogSQL(const QString &sql);
    void FlushSQLLog();
    QString sqlLogFile() const;
    // The statement as the log keeps it: every literal (texts, numbers, dates, bytes)
    // replaced by "?", so that nothing a user typed (a name searched for, a note, a
    // password) reaches the log or the error reports that carry it. Names, key words
    // and parameters stay.
    static QString WithoutLiterals(const QString &sql);

    // ---- Cache ----
    TDBCache *cache() const { return m_cache.get(); }
    // "table name" with one blank before and after; passed to the cache at idle.
    void TableChanged(const QString &text);
    void PassChangesToCache();
    QStringList pendingTableChanges() const { return m_changedTables; }
    // The cached row's field text for an ID, or "<Unknown>".
    QString LookupText(const QString &sql, int fieldIndex, qint64 id);
    // Is a cached result of sql, loaded with these counters, out of date?
    bool IsStale(const QString &sql, qint64 ageMs, const QHash<QString, qint64> &countersAtLoad);
    // Results younger than this are trusted as they are (15 s; tests shorten it).
    void setFreshMs(qint64 ms) { m_freshMs = ms; }

    // ---- Lookup facade ----
    // A filtered copy of the cached result that belongs to the caller.
    std::unique_ptr<TMemTable> CachedMemTable(const QString &sql, const QString &caption = {},
                                              const QString &filter = {});
    // Fills the caller's table from the cached result (TDBCache::LoadInto); it is not
    // refreshed later.
    void CachedMemTableInto(const QString &sql, TMemTable &target, const QString &caption = {},
                            const QString &filter = {}, bool copyStructure = true);
    // A filtered copy rebuilt whenever the cached result is re-read, until ReleaseCached.
    TCachedCopy *CachedCopy(const QString &sql, const QString &caption = {}, const QString &filter = {});
    void ReleaseCached(TCachedCopy *&copy);
    // Binds a lookup control to the cached list; the caption is shown while it is read.
    void HookLookup(QObject *control, const QString &sql, const QString &caption, const QString &filter = {});
    void Unhook(QObject *control);
    // The control and every control inside it.
    void UnhookAll(QObject *container);
    TComponentHook *FindHook(QObject *control) const;
    // Raise "TdmDB.GetHookID failed : cannot find hook for : " + the control's name
    // (and the same for SetHookID) when the control has no hook.
    qint64 GetHookID(QObject *control) const;
    void SetHookID(QObject *control, qint64 id);
    void ClearCache();

    // ---- Captions, display values, stamps ----
    QString FieldCaption(const QString &name) const;
    QString GetDisplayValue(const TMemTable &table, int row, int column);
    RecordStamp GetRecordStamp(const QString &table, qint64 id);
    QString UpdateStamp() const;
    QString DatabaseName();
    QString ClinicName(qint64 id);
    QString StaffName(qint64 id);
    void SetBackupDate(const QString &folder, const QDate &date);

    // The note captions of the settings (Notes1..Notes4); set by the settings.
    void setNoteCaptions(const QStringList &captions) { m_noteCaptions = captions; }

private:
    IDbEngine &requireEngine() const;
    QString prepare(const QString &sql);
    void setCancellable(bool on);

    std::unique_ptr<IDbEngine> m_engine;
    QString m_folder;
    qint64 m_staffID = -1;
    QString m_computerID;
    TWork *m_work = nullptr;
    TPrefs *m_prefs = nullptr;
    bool m_overInternet = false;
    PersonNameSource m_personName;
    int m_depth = 0;
    int m_idCounter = 0;
    qint64 m_lastRows = 0;
    double m_lastSeconds = 0;

    QMutex m_logLock;
    std::deque<QString> m_logLines; // newest first
    bool m_logLoaded = false;
    bool m_logFlushQueued = false;

    std::unique_ptr<TDBCache> m_cache;
    QStringList m_changedTables;
    bool m_changesQueued = false;
    qint64 m_freshMs = 15000;
    QStringList m_noteCaptions;
};
