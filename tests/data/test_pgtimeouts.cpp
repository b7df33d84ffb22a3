/*
 * Checks that PostgreSQL connections give up on a silent server instead of waiting forever. A
 * relay thread forwards TCP traffic between the engine and the test server until it is told to
 * stall. After that it keeps every socket open but reads and sends nothing, so the engine's
 * response and connect timeouts must end the wait with a classified database error. Other cases
 * check that the server stops a slow statement while the connection survives, and that both ways
 * of opening carry connect-timeout and keepalive settings.
 */
#include <gtest/gtest.h>

#include "data/dmdb.h"
#include "data/pgengine.h"
#include "shell/errormessages.h"
#include "support/adminrun.h"
#include "support/dbfixture.h"

#include <QElapsedTimer>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <thread>
#include <vector>

// A server that stops answering must not hold the program: these put a local relay
// between the program and the test server that can go silent, the way a server
// machine that hangs (or a network that drops everything) looks from here.

namespace {

// Relays TCP connections to the target until stall(); from then on it reads and
// sends nothing but keeps every connection open.
class StallingRelay {
public:
    explicit StallingRelay(int targetPort) : m_target(targetPort)
    {
        // The address is zeroed, so it binds to port 0 on loopback and the kernel picks a free
        // port, which getsockname reads back. On any failure m_port stays 0 and no thread starts,
        // which the tests catch through port().
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(m_listen, 8) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // Poll in loop() waits with no timeout. Writing a byte to this pipe's write end is the
        // only way to make it return early.
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([this] { loop(); });
    }
    ~StallingRelay()
    {
        // The flag is set before the wake, so the thread sees it when poll returns. Joining before
        // closing keeps the thread from polling descriptors that are already closed.
        m_quit = true;
        wake();
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_listen, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    int port() const { return m_port; }
    void stall()
    {
        // The wake byte makes poll return, so the next pass rebuilds its set without the listener
        // and the relayed sockets.
        m_stalled = true;
        wake();
    }

private:
    void wake() const
    {
        if (m_wake[1] >= 0)
            (void)::write(m_wake[1], "x", 1);
    }
    int connectTarget() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(m_target));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    void loop()
    {
        std::vector<int> fds; // pairs: client, server
        while (!m_quit) {
            // Index 0 is the wake pipe and index 1 the listener. While stalled, the listener asks
            // for no events and the relayed sockets are left out. Data then waits unread in kernel
            // buffers while the connections stay open.
            std::vector<pollfd> p{{m_wake[0], POLLIN, 0}, {m_listen, short(m_stalled ? 0 : POLLIN), 0}};
            if (!m_stalled)
                for (int fd : fds)
                    p.push_back({fd, POLLIN, 0});
            if (::poll(p.data(), p.size(), -1) < 0)
                continue;
            if (p[0].revents) {
                char buf[16];
                (void)::read(m_wake[0], buf, sizeof buf);
            }
            if (m_stalled)
                continue;
            if (p[1].revents & POLLIN) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = client >= 0 ? connectTarget() : -1;
                if (server >= 0) {
                    fds.push_back(client);
                    fds.push_back(server);
                } else if (client >= 0) {
                    ::close(client);
                }
            }
            // Entries from index 2 follow fds in order, so p[i] is fds[i-2]. Each client sits next
            // to its server, so k ^ 1 gives the partner: k=2 (a client) pairs with 3 (its server),
            // and 3 with 2.
            for (size_t i = 2; i < p.size(); ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const size_t k = i - 2;
                const int other = fds[k ^ 1];
                char buf[65536];
                // A read of 0 or an error is passed on by shutting the partner's write side. The
                // socket itself stays in fds until the loop ends. MSG_NOSIGNAL turns a send to a
                // closed peer into an error return instead of SIGPIPE.
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n > 0)
                    (void)::send(other, buf, size_t(n), MSG_NOSIGNAL);
                else
                    ::shutdown(other, SHUT_WR);
            }
        }
        for (int fd : fds)
            ::close(fd);
    }

    int m_target;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

class PgTimeoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testPgConnInfo().isEmpty()) {
            if (!qEnvironmentVariableIsEmpty("AMBROVEX_REQUIRE_PG"))
                FAIL() << "AMBROVEX_TEST_PG is not set but PostgreSQL tests are required";
            GTEST_SKIP() << "PostgreSQL tests skipped: AMBROVEX_TEST_PG is not set (make test sets it)";
        }
        serverPort = connValue(testPgConnInfo(), QStringLiteral("port")).toInt();
        ASSERT_GT(serverPort, 0);
    }
    // The test server's connection string with another port (libpq takes the last).
    static QString viaPort(int port) { return testPgConnInfo() + QStringLiteral(" port=") + QString::number(port); }

    int serverPort = 0;
};

} // namespace

TEST_F(PgTimeoutTest, ServerThatStopsAnsweringEndsInConnectionLost)
{
    StallingRelay relay(serverPort);
    ASSERT_GT(relay.port(), 0);
    auto engine = std::make_unique<PgEngine>();
    engine->openConnInfo(viaPort(relay.port()));
    // A one-second response limit. The figure printed below shows how long giving up actually
    // took.
    engine->setResponseTimeout(1);
    TdmDB db;
    db.ConnectEngine(std::move(engine));
    EXPECT_EQ(db.QueryToMemTable(QStringLiteral("SELECT 1 AS One"))->rowCount(), 1);

    // After the stall the query's bytes reach the relay but are never forwarded, so only the
    // response timeout can end the call. The error must be classed as a lost connection, and the
    // database object must report itself disconnected afterwards.
    relay.stall();
    QElapsedTimer waited;
    waited.start();
    try {
        db.QueryToMemTable(QStringLiteral("SELECT 2 AS Two"));
        FAIL() << "a silent server answered";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ConnectionLost) << e.message().toStdString();
        ErrorContext context;
        context.loggedOn = true;
        context.localConnection = false;
        const ErrorPresentation shown = DescribeError(e, context);
        EXPECT_TRUE(shown.connectionLost);
        EXPECT_EQ(shown.caption, QStringLiteral("Database Server Connection Lost"));
    }
    std::cout << "[ figure ] silent server given up after " << waited.elapsed() << " ms (timeout 1 s)" << std::endl;
    EXPECT_FALSE(db.Connected());
}

TEST_F(PgTimeoutTest, ConnectingToAServerThatNeverAnswersGivesUp)
{
    StallingRelay relay(serverPort);
    // Stalled before connecting. The kernel still completes the handshake through the listen
    // backlog, but the startup exchange gets no answer, so only the connect timeout can end
    // open().
    relay.stall(); // takes the connection and says nothing
    PgConnectParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = relay.port();
    p.user = QStringLiteral("postgres");
    p.database = QStringLiteral("ambrovex_test");
    p.connectTimeoutSeconds = 2;
    PgEngine engine;
    QElapsedTimer waited;
    waited.start();
    try {
        engine.open(p);
        FAIL() << "connected to a silent server";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::CannotConnect) << e.message().toStdString();
    }
    std::cout << "[ figure ] silent server refused at connect after " << waited.elapsed() << " ms (timeout 2 s)"
              << std::endl;
    EXPECT_FALSE(engine.isOpen());
}

// A slow statement on a live server is stopped by the server at the same limit; that
// is an error to show (not a Cancel the user asked for), and the connection stays.
TEST_F(PgTimeoutTest, StatementPastTheTimeoutFailsAndTheConnectionStays)
{
    PgEngine engine;
    engine.openConnInfo(testPgConnInfo());
    engine.setResponseTimeout(1);
    try {
        // pg_sleep(4) outlasts the one-second limit. The error must be kind Other, and the same
        // engine must still answer the next query.
        engine.execScript(QStringLiteral("SELECT pg_sleep(4)"));
        FAIL() << "the statement ran past the timeout";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::Other) << e.message().toStdString();
    }
    ASSERT_TRUE(engine.isOpen());
    auto r = engine.query(QStringLiteral("SELECT 3 AS Three"));
    ASSERT_TRUE(r->next());
    EXPECT_EQ(r->value(0).toInt(), 3);
}

// Both ways of connecting get the bounds unless the connection string names its own.
TEST_F(PgTimeoutTest, EveryConnectionHasAConnectTimeoutAndKeepalives)
{
    // PQconninfo lists the options libpq holds for the live connection. Entries without a value
    // are skipped, and the array must be released with PQconninfoFree.
    auto settingsOf = [](PgEngine &engine) {
        QHash<QString, QString> values;
        PQconninfoOption *options = PQconninfo(engine.handle());
        for (const PQconninfoOption *o = options; o && o->keyword; ++o)
            if (o->val)
                values.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
        PQconninfoFree(options);
        return values;
    };
    PgEngine byString;
    byString.openConnInfo(testPgConnInfo() + QStringLiteral(" connect_timeout=7"));
    PgEngine byParams;
    PgConnectParams p;
    p.host = connValue(testPgConnInfo(), QStringLiteral("host"));
    p.port = serverPort;
    p.user = connValue(testPgConnInfo(), QStringLiteral("user"));
    p.database = connValue(testPgConnInfo(), QStringLiteral("dbname"));
    p.responseTimeoutSeconds = 5;
    byParams.open(p);
    struct Case {
        PgEngine *engine;
        const char *connectTimeout;
        const char *userTimeout;
    };
    // The engine opened by string keeps the connect_timeout of 7 it named, while the one opened by
    // parameters gets 10. Both get the same keepalive values, and tcp_user_timeout is checked per
    // case.
    for (const Case &c : {Case{&byString, "7", "32000"}, Case{&byParams, "10", "7000"}}) {
        const QHash<QString, QString> s = settingsOf(*c.engine);
        EXPECT_EQ(s.value(QStringLiteral("connect_timeout")), QLatin1String(c.connectTimeout));
        EXPECT_EQ(s.value(QStringLiteral("keepalives")), QStringLiteral("1"));
        EXPECT_EQ(s.value(QStringLiteral("keepalives_idle")), QStringLiteral("15"));
        EXPECT_EQ(s.value(QStringLiteral("tcp_user_timeout")), QLatin1String(c.userTimeout));
    }
    // The parameters' responseTimeoutSeconds of 5 must reach the server as its statement_timeout,
    // which the server shows as "5s".
    auto r = byParams.query(QStringLiteral("SHOW statement_timeout"));
    ASSERT_TRUE(r->next());
    EXPECT_EQ(r->value(0).toString(), QStringLiteral("5s"));
}
