/*
 * Checks how the user at the other end of a local socket is found and which users may open the
 * message connection. A helper executable, run under a chosen user id, acts as the connecting
 * client or as the host that listens for commands. The fixture holds the message server, the
 * command socket and both helper processes. The admission cases combine them: host first if there
 * is one, then the client, then the decision, and last what the client saw. Acting as other users
 * needs root, so the tests are skipped without it.
 */
#include "app/PeerUser.h"
#include "app/MessageConnectionAdmission.h"
#include "testsupport/host/TestHost.h"
#include "testsupport/qt/EventLoop.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <optional>

namespace {

constexpr uint root = 0;
constexpr uint nobody = 65534;
// Has to differ from both ids above, so that it can be neither the host's user nor this program's.
constexpr uint stranger = 65533;

// Starts the helper that acts as the given user on the local sockets.
void startAsUser(QProcess& process, uint uid, const QStringList& arguments) {
    process.start(AS_USER_EXECUTABLE, QStringList{QString::number(uid)} + arguments);
}

// A process that was never started counts as finished too, so callers check its start first.
bool finishes(QProcess& process) {
    return waitUntil([&] { return process.state() == QProcess::NotRunning; });
}

// The Qt warnings logged while it lives.
class WarningLog {
public:
    // The handler is shared by the whole process, so the old one is put back on destruction. While
    // this object lives, messages are not passed on to it, and those that are not warnings are
    // dropped.
    WarningLog() { previous = qInstallMessageHandler(record); }
    ~WarningLog() { qInstallMessageHandler(previous); }

    // Static because Qt takes a plain function as handler, with no object to write to. The list
    // outlives the log object, so it can be read afterwards, and SetUp clears it for the next
    // test.
    static inline QStringList warnings;

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg)
            warnings.append(text);
    }

    QtMessageHandler previous = nullptr;
};

// A message server of this process, open to every user, and the processes that connect to it.
class PeerUserTest : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != root)
            GTEST_SKIP() << "acting as other users needs root";
        // Must come before listen, which creates the socket with these rights; otherwise clients
        // of other users could not connect.
        server.setSocketOptions(QLocalServer::WorldAccessOption);
        ASSERT_TRUE(server.listen(uniqueServerName("messages")));
        WarningLog::warnings.clear();
    }

    // Also runs after a skip or a failed assertion, when a helper may never have started or may
    // still be waiting.
    void TearDown() override {
        for (QProcess* process : {&client, &host}) {
            process->kill();
            process->waitForFinished();
        }
    }

    // The connection of a client process running as the user.
    QLocalSocket* acceptFrom(uint uid) {
        startAsUser(client, uid, {"connect", server.serverName()});
        if (!client.waitForStarted())
            return nullptr;
        // Read while the process runs, because QProcess gives 0 once it has ended; the expected
        // descriptions need the id later.
        clientId = client.processId();
        if (!waitUntil([&] { return server.hasPendingConnections(); }))
            return nullptr;
        return server.nextPendingConnection();
    }

    // Connects the command socket to a server run by a process of the user.
    bool connectToHostOf(uint uid) {
        const QString name = uniqueServerName("commands");
        startAsUser(host, uid, {"listen", name});
        // The helper prints this line when its server is ready; connecting before that could find
        // no server.
        if (!waitUntil([&] { return host.canReadLine(); }) || host.readLine() != "listening\n")
            return false;
        commandSocket.connectToServer(name);
        return commandSocket.waitForConnected(10000);
    }

    QLocalServer server;
    QLocalSocket commandSocket;
    QProcess client;
    qint64 clientId = 0;
    QProcess host;
};

TEST_F(PeerUserTest, BothEndsOfAConnectionOfThisProcessAreItsOwnUser) {
    QLocalSocket socket;
    socket.connectToServer(server.serverName());
    ASSERT_TRUE(socket.waitForConnected(10000));
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    const QLocalSocket* accepted = server.nextPendingConnection();

    const app::PeerUser self = app::PeerUser::ofThisProcess();
    EXPECT_TRUE(app::PeerUser::ofClient(*accepted).sameUserAs(self));
    EXPECT_TRUE(app::PeerUser::ofServer(socket).sameUserAs(self));
    // The user is 0 because the fixture skips the test for anyone but root.
    EXPECT_EQ(self.description(), QStringLiteral("process %1 of user 0").arg(getpid()));
}

TEST_F(PeerUserTest, AProcessOfAnotherUserIsTold) {
    const QLocalSocket* accepted = acceptFrom(nobody);
    ASSERT_NE(accepted, nullptr);

    const app::PeerUser peer = app::PeerUser::ofClient(*accepted);
    EXPECT_TRUE(peer.isKnown());
    EXPECT_FALSE(peer.sameUserAs(app::PeerUser::ofThisProcess()));
    EXPECT_EQ(peer.description(), QStringLiteral("process %1 of user 65534").arg(clientId));
}

TEST_F(PeerUserTest, ASocketWithoutPeerHasAnUnknownUserThatMatchesNobody) {
    // The command socket has not been connected in this test, so it has no peer to ask about.
    const app::PeerUser unknown = app::PeerUser::ofServer(commandSocket);
    EXPECT_FALSE(unknown.isKnown());
    // An unknown user does not even match itself, so two failed lookups can never pass for the
    // same user.
    EXPECT_FALSE(unknown.sameUserAs(unknown));
    EXPECT_FALSE(unknown.sameUserAs(app::PeerUser::ofThisProcess()));
    EXPECT_FALSE(app::PeerUser::ofThisProcess().sameUserAs(unknown));
    EXPECT_EQ(unknown.description(), "an unknown process of an unknown user");
}

struct AdmissionCase {
    const char* name;
    std::optional<uint> hostUser; // none: the command socket is not connected
    uint clientUser;
    bool admitted;
};

class Admission : public PeerUserTest, public testing::WithParamInterface<AdmissionCase> {};

TEST_P(Admission, LetsInTheHostsUserAndThisProgramsOnly) {
    const AdmissionCase& c = GetParam();
    // Without a host user the command socket stays unconnected, which makes the host's user
    // unknown to the decision.
    if (c.hostUser) {
        ASSERT_TRUE(connectToHostOf(*c.hostUser));
    }
    // A refused connection gets deleted, and the QPointer then turns null instead of dangling; the
    // last check in the refused branch relies on that.
    QPointer<QLocalSocket> connection = acceptFrom(c.clientUser);
    ASSERT_FALSE(connection.isNull());

    bool admitted = false;
    {
        // The log covers the decision alone, so warnings from the setup or the later checks are
        // not counted.
        WarningLog log;
        admitted = app::admitMessageConnection(*connection, commandSocket);
    }
    EXPECT_EQ(admitted, c.admitted);

    if (c.admitted) {
        EXPECT_TRUE(WarningLog::warnings.isEmpty())
            << WarningLog::warnings.join('\n').toStdString();
        ASSERT_EQ(connection->state(), QLocalSocket::ConnectedState);
        connection->write("welcome");
        // Closes only after the pending bytes are written, so the client still receives "welcome".
        connection->disconnectFromServer();
    } else {
        ASSERT_EQ(WarningLog::warnings.size(), 1);
        EXPECT_EQ(WarningLog::warnings.first(),
                  QStringLiteral("Message server refused process %1 of user %2: only the host's "
                                 "user and this program's may connect")
                      .arg(clientId)
                      .arg(c.clientUser));
        EXPECT_EQ(connection->state(), QLocalSocket::UnconnectedState);
        // Outside a running event loop, deferred deletions only happen when asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(connection.isNull());
    }
    // The client saw the connection closed, with the bytes it was meant to get.
    ASSERT_TRUE(finishes(client));
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_EQ(client.readAllStandardOutput(), c.admitted ? "welcome" : "");
}

// Either match is enough: a client of user 65534 gets in beside a host of that user, and one of
// user 0 gets in beside any host or none. User 65533 matches neither and is refused.
INSTANTIATE_TEST_SUITE_P(
    Users, Admission,
    testing::Values(AdmissionCase{"HostAndClientOfThisProgramsUser", root, root, true},
                    AdmissionCase{"AnotherUserBesideAHostOfThisProgramsUser", root, nobody, false},
                    AdmissionCase{"TheHostsUserWhenItIsNotThisProgramsUser", nobody, nobody, true},
                    AdmissionCase{"ThisProgramsUserBesideAHostOfAnother", nobody, root, true},
                    AdmissionCase{"AThirdUser", nobody, stranger, false},
                    AdmissionCase{"ThisProgramsUserWithoutAHost", std::nullopt, root, true},
                    AdmissionCase{"AnotherUserWithoutAHost", std::nullopt, nobody, false}),
    [](const testing::TestParamInfo<AdmissionCase>& info) { return info.param.name; });

} // namespace
