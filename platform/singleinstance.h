#pragma once
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// Keeps one copy of the program per OS user. The first copy holds a lock file and
// listens on a local socket that only this user can reach; a later copy finds the
// lock taken, hands its file argument to the first copy over the socket and ends.
//
// Both files live in the user's runtime folder, named after the program title and
// the user. A first copy that crashed leaves both behind: the lock file names a dead
// process, so QLockFile treats it as stale, and the socket file is removed before
// listening again.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // key: the base name of the lock and socket files (defaultKey() normally).
    // folder: where they live (the user's runtime folder when empty).
    explicit TSingleInstance(const QString &key, const QString &folder = {},
                             QObject *parent = nullptr);
    ~TSingleInstance() override;

    // The program title and the user, reduced to characters safe in a file name.
    static QString defaultKey(const QString &programTitle);

    // Tries to become the first copy. True: this copy holds the lock and listens for
    // hand-overs. False: another copy of this user runs; call handOver().
    bool claim();
    bool isFirst() const { return m_first; }

    // Second copy: sends path (may be empty) and asks the first copy to come to the
    // front. Gives up after timeoutMs even if the first copy does not answer.
    // True when the first copy confirmed it received the request.
    bool handOver(const QString &path, int timeoutMs = 1500);

    QString socketPath() const { return m_socketPath; }
    QString lockPath() const { return m_lockPath; }

    // Largest file argument accepted over the socket.
    static constexpr int MaxPathBytes = 64 * 1024;

signals:
    // The first copy received a non-empty file argument from a later copy.
    void fileHandedOver(const QString &path);
    // A later copy started: the first copy should come to the front.
    void activationRequested();

private:
    void acceptConnections();
    void readRequest(QLocalSocket *socket);
    bool listen();

    QString m_socketPath;
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_first = false;
};
