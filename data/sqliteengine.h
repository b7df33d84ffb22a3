#pragma once
#include "data/dbengine.h"

struct sqlite3;

// The embedded engine: one SQLite file inside the database folder.
class SqliteEngine : public IDbEngine {
public:
    SqliteEngine();
    ~SqliteEngine() override;

    // Opens the file; with create, a missing file is created. WAL journal, a busy
    // timeout so several copies on one computer can share the file, full sync on commit.
    // The file is always taken as a path, never as an SQLite URI ("file:..."), whatever
    // the name of a folder on the way.
    void open(const QString &file, bool create);
    // The name to give sqlite3_open_v2 for a file: absolute, so that it cannot start
    // with "file:" and be read as a URI with options.
    static QByteArray fileName(const QString &file);

    SqlEngineKind kind() const override { return SqlEngineKind::Sqlite; }
    QString engineName() const override { return QStringLiteral("SQLite"); }
    bool isOpen() const override { return m_db != nullptr; }
    void close() override;

    void execScript(const QString &sql) override;
    void execParams(const QString &sql, const QVector<BoundParam> &params) override;
    std::unique_ptr<IDbResult> query(const QString &sql, const QVector<BoundParam> &params = {}) override;
    qint64 rowsAffected() const override { return m_rowsAffected; }

    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

    void setInterruptCheck(std::function<bool()> check) override { m_interrupt = std::move(check); }
    QStringList tableNames() override;

    sqlite3 *handle() const { return m_db; }
    // How long a statement waits for another copy's write lock before it fails as locked.
    void setBusyTimeout(int ms);
    // Raises the typed error for the engine's current error state.
    [[noreturn]] void raise(int rc, const QString &context = {}) const;
    bool interrupted() const;

private:
    sqlite3 *m_db = nullptr;
    qint64 m_rowsAffected = 0;
    std::function<bool()> m_interrupt;
};

// Maps a declared column type of our schema to its kind.
FieldKind fieldKindFromDeclType(const char *declType);
