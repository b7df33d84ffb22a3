/*
 * Tests TSingleInstance. The first copy claims a key in a folder; a later copy's claim() fails,
 * and handOver() sends a path to the first copy. With a path, the first copy emits fileHandedOver
 * and activationRequested; with an empty path it emits activationRequested only. Other tests cover
 * the socket's owner-only rights, a stale socket file left by a crash, and a bounded wait when the
 * first copy stays silent. ProgramInstances starts the real executable with private data folders
 * and a private XDG_RUNTIME_DIR.
 */
#include <gtest/gtest.h>

#include "base/appinfo.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs a later copy's hand-over on its own thread, so this thread's event loop can
// serve the first copy while the later one waits for its answer.
struct HandOverResult {
    // True only when claim() failed and handOver() then reported success.
    bool delivered = false;
    qint64 elapsedMs = 0;
};

HandOverResult handOverFromThread(const QString &key, const QString &folder, const QString &path, int timeoutMs)
{
    HandOverResult result;
    bool done = false;
    // The later copy is built inside the thread so it lives there; its results reach this thread
    // through the reference captures and are read only after wait().
    QThread *thread = QThread::create([&] {
        TSingleInstance second(key, folder);
        QElapsedTimer t;
        t.start();
        // The && means handOver is tried only after claim() fails; if the claim succeeds there is
        // no first copy, and delivered stays false.
        result.delivered = !second.claim() && second.handOver(path, timeoutMs);
        result.elapsedMs = t.elapsed();
    });
    QObject::connect(thread, &QThread::finished, [&] { done = true; });
    thread->start();
    QElapsedTimer t;
    t.start();
    // This thread's events are pumped because the first copy's server lives here and must accept
    // and answer. The loop ends when finished fires or after 10 s, so a hang fails the test
    // instead of blocking it.
    while (!done && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Called even after a timeout, so the thread is never deleted while it still runs.
    thread->wait();
    delete thread;
    return result;
}

// Leaves a socket file behind as a crashed copy would: bound, then closed without unlinking.
void plantDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // sun_path must hold the name plus a terminating zero, hence the strict less-than; the zeroed
    // addr supplies that zero.
    ASSERT_LT(size_t(name.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    // bind creates the socket file; close without unlink leaves the file in place with nothing
    // listening behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

} // namespace

TEST(SingleInstance, FirstCopyReceivesTheLaterCopysFile)
{
    QTemporaryDir dir;
    TSingleInstance first(QStringLiteral("test-handover"), dir.path());
    ASSERT_TRUE(first.claim());
    QSignalSpy files(&first, &TSingleInstance::fileHandedOver);
    QSignalSpy raises(&first, &TSingleInstance::activationRequested);

    // Non-ASCII text and blanks must survive the trip.
    const QString path = QStringLiteral("/home/ana/Sicherungen/Praxis Müller 2005 ✓.dbk");
    const HandOverResult r = handOverFromThread(QStringLiteral("test-handover"), dir.path(), path, 1500);
    EXPECT_TRUE(r.delivered);
    // Signals may arrive after handOver returns, so the test waits for them; qWaitFor's own result
    // is ignored because the next EXPECT reports a timeout.
    static_cast<void>(QTest::qWaitFor([&] { return raises.count() == 1; }));
    EXPECT_EQ(raises.count(), 1);
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.at(0).at(0).toString(), path);

    // Without a file the first copy only comes to the front.
    const HandOverResult empty = handOverFromThread(QStringLiteral("test-handover"), dir.path(), QString(), 1500);
    EXPECT_TRUE(empty.delivered);
    static_cast<void>(QTest::qWaitFor([&] { return raises.count() == 2; }));
    EXPECT_EQ(raises.count(), 2);
    EXPECT_EQ(files.count(), 1);
}

TEST(SingleInstance, SocketIsReachableByItsOwnerOnly)
{
    QTemporaryDir dir;
    TSingleInstance first(QStringLiteral("test-perm"), dir.path());
    ASSERT_TRUE(first.claim());
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(first.socketPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // All group and other bits must be clear, so only the owner can connect; std::oct prints the
    // mode in octal when the check fails.
    EXPECT_EQ(st.st_mode & (S_IRWXG | S_IRWXO), 0u) << std::oct << st.st_mode;
}

TEST(SingleInstance, DeadSocketFileDoesNotBlockANewFirstCopy)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("test-stale");
    {
        // probe never claims; it only supplies the socket path and is destroyed before the real
        // first copy is made.
        TSingleInstance probe(key, dir.path());
        plantDeadSocket(probe.socketPath());
    }
    TSingleInstance first(key, dir.path());
    ASSERT_TRUE(first.claim());
    QSignalSpy files(&first, &TSingleInstance::fileHandedOver);
    EXPECT_TRUE(handOverFromThread(key, dir.path(), QStringLiteral("/x/y.rep"), 1500).delivered);
    static_cast<void>(QTest::qWaitFor([&] { return files.count() == 1; }));
    EXPECT_EQ(files.count(), 1);
}

TEST(SingleInstance, LaterCopyGivesUpWhenTheFirstDoesNotAnswer)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("test-silent");
    TSingleInstance probe(key, dir.path());

    // Case 1: the lock is held but nobody listens (a first copy still starting, or hung).
    QLockFile held(probe.lockPath());
    // A zero timeout takes the lock at once or fails without waiting.
    ASSERT_TRUE(held.tryLock(0));
    {
        TSingleInstance second(key, dir.path());
        EXPECT_FALSE(second.claim());
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(second.handOver(QStringLiteral("/a.dbk"), 400));
        // There is no listener, so connecting fails without an answer to wait for; the 400 ms
        // timeout is the most this may take, and 1000 ms leaves margin.
        EXPECT_LT(t.elapsed(), 1000);
    }

    // Case 2: something accepts connections but never answers.
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(probe.socketPath()));
    {
        TSingleInstance second(key, dir.path());
        EXPECT_FALSE(second.claim());
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(second.handOver(QStringLiteral("/a.dbk"), 400));
        // This time the connection succeeds, so the later copy waits for an answer that never
        // comes: it must use close to the full 400 ms (350 allows for timer slack) and still give
        // up soon after.
        EXPECT_GE(t.elapsed(), 350);
        EXPECT_LT(t.elapsed(), 1000);
    }
}

// The real program, started twice on the same private folders.
class ProgramInstances : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program is expected at ../app/ambrovex, relative to the test binary.
        m_exe = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../app/ambrovex"));
        ASSERT_TRUE(QFileInfo(m_exe).isExecutable()) << "build the program first: " << qPrintable(m_exe);
        ASSERT_TRUE(m_root.isValid());
        const QString runtime = m_root.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        // Owner-only rights, as a per-user runtime folder normally has.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("AMBROVEX_DATA_DIR"), m_root.path() + QStringLiteral("/data"));
        m_env.insert(QStringLiteral("AMBROVEX_TEMP_DIR"), m_root.path() + QStringLiteral("/temp"));
        m_env.insert(QStringLiteral("AMBROVEX_CONFIG_DIR"), m_root.path() + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("AMBROVEX_HELP_DIR"), m_root.path() + QStringLiteral("/help"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // Built from the same runtime folder and the program's default key, so the test knows
        // which socket the started program should listen on.
        m_socket = TSingleInstance(TSingleInstance::defaultKey(AppInfo::programTitle()), runtime).socketPath();
    }

    void TearDown() override
    {
        // Every copy still running is killed and waited for, then deleted, so no program outlives
        // the test.
        for (QProcess *p : m_started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    QProcess *start(const QStringList &args = {})
    {
        auto *p = new QProcess;
        m_started << p;
        p->setProcessEnvironment(m_env);
        // The program's stderr shows up in the test output, while its stdout stays with the
        // QProcess.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(m_exe, args);
        return p;
    }

    // The first copy is ready for hand-overs once its socket answers.
    bool waitUntilListening(QProcess *first)
    {
        if (!first->waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        // Tries to connect about every 150 ms, for up to 15 s or until the process ends; the first
        // successful connect means the copy is listening. abort closes the connection without
        // sending anything.
        while (t.elapsed() < 15000 && first->state() == QProcess::Running) {
            QLocalSocket s;
            s.connectToServer(m_socket);
            if (s.waitForConnected(100)) {
                s.abort();
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    // A later copy: ends by itself, at once and successfully.
    void expectHandsOverAndEnds(const QStringList &args)
    {
        QProcess *second = start(args);
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(second->waitForStarted(5000));
        // A later copy has at most 2 s to finish, so one that keeps waiting or running fails here.
        ASSERT_TRUE(second->waitForFinished(2000)) << "a later copy kept running";
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
    }

    QString m_exe;
    QString m_socket;
    QTemporaryDir m_root;
    QProcessEnvironment m_env;
    QList<QProcess *> m_started;
};

TEST_F(ProgramInstances, SecondCopyHandsOverAndEndsWhileTheFirstRuns)
{
    QProcess *first = start();
    ASSERT_TRUE(waitUntilListening(first));

    // One hand-over with a file and one without; both later copies must end while the first copy
    // keeps running.
    expectHandsOverAndEnds({QStringLiteral("x.dbk")});
    expectHandsOverAndEnds({});
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramInstances, CrashedFirstCopyDoesNotBlockTheNextStart)
{
    QProcess *crashed = start();
    ASSERT_TRUE(waitUntilListening(crashed));
    ::kill(pid_t(crashed->processId()), SIGKILL); // leaves its lock and socket files behind
    ASSERT_TRUE(crashed->waitForFinished(5000));
    // Confirms the stale socket really exists, so the next start has to cope with it.
    ASSERT_TRUE(QFileInfo::exists(m_socket));

    QProcess *first = start();
    ASSERT_TRUE(waitUntilListening(first));
    // The new first copy must still be running after 500 ms; mistaking the dead socket for a live
    // first copy would make it exit.
    EXPECT_FALSE(first->waitForFinished(500)) << "the new first copy ended";
    expectHandsOverAndEnds({QStringLiteral("y.DBK")});
    EXPECT_EQ(first->state(), QProcess::Running);
}
