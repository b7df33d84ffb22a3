#include "platform/singleinstance.h"


#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <pwd.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The first copy confirms a request with this byte, so the later copy knows it
// may end quietly.
constexpr char AckByte = 'A';
// A connection that does not finish its request in this time is dropped.
constexpr int RequestTimeoutMs = 5000;

QString safeFileNamePart(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_'))
            out += c;
    }
    return out;
}

QString currentUserName()
{
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return {};
}

QString runtimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

// sun_path holds about a hundred bytes; a long folder name gets a short hashed socket name.
QString fitSocketPath(const QString &folder, const QString &key)
{
    const QString full = folder + QLatin1Char('/') + key + QStringLiteral(".sock");
    if (QFile::encodeName(full).size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return full;
    const QByteArray h = QCryptographicHash::hash(QFile::encodeName(full), QCryptographicHash::Sha256).toHex().left(16);
    return QDir::tempPath() + QLatin1Char('/') + key.left(24) + QLatin1Char('-') + QString::fromLatin1(h) + QStringLiteral(".sock");
}

} // namespace

TSingleInstance::TSingleInstance(const QString &key, const QString &folder, QObject *parent)
    : QObject(parent)
{
    const QString dir = folder.isEmpty() ? runtimeFolder() : folder;
    QDir().mkpath(dir);
    m_socketPath = fitSocketPath(dir, key);
    m_lockPath = dir + QLatin1Char('/') + key + QStringLiteral(".lock");
}

TSingleInstance::~TSingleInstance()
{
    if (m_server) {
        m_server->close(); // removes the socket file
        delete m_server;
    }
    if (m_lock)
        m_lock->unlock();
}

QString TSingleInstance::defaultKey(const QString &programTitle)
{
    QString user = safeFileNamePart(currentUserName());
    if (user.isEmpty())
        user = QString::number(::geteuid());
    return safeFileNamePart(programTitle) + QLatin1Char('-') + user;
}

bool TSingleInstance::claim()
{
    if (m_first)
        return true;
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Only a dead owner makes the lock stale: a first copy may run for weeks.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            m_lock.reset();
            return false;
        }
        // No lock file possible here (read-only folder?): fall back on the socket alone.
        m_lock.reset();
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return false;
        }
    }
    m_first = true;
    if (!listen())
        qWarning("Single instance: cannot listen on %s", qPrintable(m_socketPath));
    return true;
}

bool TSingleInstance::listen()
{
    // We hold the lock, so a socket file left here belongs to a copy that crashed.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::acceptConnections);
    return m_server->listen(m_socketPath);
}

void TSingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(RequestTimeoutMs, this, [guard] {
            if (guard)
                guard->abort();
        });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void TSingleInstance::readRequest(QLocalSocket *socket)
{
    // Request: 4-byte big-endian length, then the path in UTF-8.
    if (socket->property("handled").toBool() || socket->bytesAvailable() < 4)
        return;
    char head[4];
    socket->peek(head, 4);
    const quint32 length = qFromBigEndian<quint32>(head);
    if (length > quint32(MaxPathBytes)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + length))
        return;
    socket->read(4);
    const QString path = QString::fromUtf8(socket->read(length));
    socket->setProperty("handled", true);
    socket->write(&AckByte, 1);
    socket->flush();
    socket->disconnectFromServer();

    // Queued, so that a message box opened for the file cannot hold up the socket.
    QMetaObject::invokeMethod(this, [this, path] {
        if (!path.isEmpty())
            emit fileHandedOver(path);
        emit activationRequested();
    }, Qt::QueuedConnection);
}

bool TSingleInstance::handOver(const QString &path, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray utf8 = path.toUtf8();
    if (utf8.size() > MaxPathBytes)
        utf8.clear();

    QLocalSocket socket;
    // The first copy may hold the lock but not listen yet: retry until the deadline.
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(quint64(qMin<qint64>(50, deadline.remainingTime())));
    }

    char head[4];
    qToBigEndian<quint32>(quint32(utf8.size()), head);
    socket.write(head, 4);
    socket.write(utf8);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    char ack = 0;
    socket.read(&ack, 1);
    return ack == AckByte;
}
