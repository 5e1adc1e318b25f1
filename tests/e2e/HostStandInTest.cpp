#include "testsupport/files/TemporaryFile.h"
#include "testsupport/host/TestHost.h"
#include "testsupport/qt/EventLoop.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct HostRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the host stand-in, through the launcher's command line when one is given.
HostRun runHost(const QStringList& arguments, const QStringList& launcher = {}) {
    const QStringList command = launcher + QStringList{SONOFLASH_HOST_EXECUTABLE} + arguments;
    QProcess host;
    host.start(command.first(), command.mid(1));
    HostRun run;
    // waitForFinished also returns false when the program could not be started, so that case ends
    // here as well. The second wait reaps the killed process before QProcess is destroyed.
    if (!host.waitForFinished(30000)) {
        host.kill();
        host.waitForFinished();
        return run;
    }
    run.exitCode = host.exitCode();
    run.output = QString::fromLocal8Bit(host.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(host.readAllStandardError());
    return run;
}

class HostStandIn : public testing::Test {
protected:
    QStringList hostTarget() const {
        return {"--host-path",        "\\\\?\\hid#vid_3f2a&pid_0a4f#1",
                "--host-vid",         "3f2a",
                "--host-pid",         "0a4f",
                "--chipManufacturer", "avnera",
                "--firmware",         packagePath()};
    }

    // Starts sonoflash, with a package it cannot load, on the test host's link and takes the
    // batch that the host's connection brings.
    void startLinked(QProcess& sonoflash, TestHost& host) const {
        sonoflash.start(SONOFLASH_EXECUTABLE,
                        {"-host-path", "p", "-host-vid", "1", "-host-pid", "2", "-firmware",
                         packagePath(), "-ruvoserver-id", host.commandServerName(), "-updserver-id",
                         host.messageServerName()});
        ASSERT_TRUE(host.acceptCommandConnection());
        ASSERT_TRUE(host.connectToMessages());
        // Taken here so that later reads in a test see just what its own steps caused. A failed
        // ASSERT returns from this helper alone, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        QList<QByteArray> batch;
        ASSERT_TRUE(host.nextBatch(batch));
    }

    QString packagePath() const { return QString::fromStdString(package.path().string()); }

    // GoogleTest builds a new fixture for each test, so a permission changed on this file does not
    // carry over to another test.
    const TemporaryFile package{"not a firmware package"};
};

constexpr uint root = 0;
constexpr uint nobody = 65534;

TEST_F(HostStandIn, DrivesARunThatCannotStartAndClosesTheProgram) {
    const HostRun run = runHost(hostTarget());
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains("Finished: Error: 2")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 0")) << run.output.toStdString();
}

TEST_F(HostStandIn, ReportsAProgramThatRejectsItsCommandLine) {
    const HostRun run = runHost({"--firmware", packagePath()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains("sonoflash exited early with code 255"))
        << run.errors.toStdString();
}

TEST_F(HostStandIn, ReportsAMissingProgram) {
    const HostRun run =
        runHost(hostTarget() + QStringList{"--sonoflash", "/nonexistent/sonoflash"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains("cannot start /nonexistent/sonoflash"))
        << run.errors.toStdString();
}

TEST_F(HostStandIn, AbortEndsTheProgramWithMinusTwo) {
    TestHost host;
    QProcess sonoflash;
    ASSERT_NO_FATAL_FAILURE(startLinked(sonoflash, host));
    host.sendCommand("abort");
    ASSERT_TRUE(sonoflash.waitForFinished(10000));
    EXPECT_EQ(sonoflash.exitStatus(), QProcess::NormalExit);
    // The system keeps the low 8 bits of an exit code, so -2 arrives as 256 - 2 = 254.
    EXPECT_EQ(sonoflash.exitCode(), 254);
}

// Other users may pass through every folder on the way to `path` and run it.
bool runnableByOthers(const QString& path) {
    // For /opt/bin/tool this checks the file, then /opt/bin, /opt and /. On a folder the execute
    // bit grants passage, and the root is checked too before the loop ends.
    for (QFileInfo entry(path);; entry = QFileInfo(entry.absolutePath())) {
        if (!entry.permission(QFileDevice::ExeOther))
            return false;
        if (entry.isRoot())
            return true;
    }
}

// sonoflash run by a user other than root: its own user's host may connect to its message
// server, which is open to every user.
TEST_F(HostStandIn, DrivesAProgramOfItsOwnUserOtherThanRoot) {
    if (geteuid() != root)
        GTEST_SKIP() << "acting as another user needs root";
    for (const char* program : {SONOFLASH_HOST_EXECUTABLE, SONOFLASH_EXECUTABLE}) {
        if (!runnableByOthers(program))
            GTEST_SKIP() << program << " lies where other users cannot run it";
    }
    // The other user has to read the package; add keeps the permissions the file already has.
    std::filesystem::permissions(package.path(), std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    const HostRun run = runHost(hostTarget(), {AS_USER_EXECUTABLE, QString::number(nobody), "run"});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains("Finished: Error: 2")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 0")) << run.output.toStdString();
}

TEST_F(HostStandIn, AnotherUsersMessageConnectionIsRefusedAndLoggedWhileTheHostGoesOn) {
    if (geteuid() != root)
        GTEST_SKIP() << "acting as another user needs root";
    TestHost host;
    QProcess sonoflash;
    ASSERT_NO_FATAL_FAILURE(startLinked(sonoflash, host));

    QProcess intruder;
    intruder.start(AS_USER_EXECUTABLE,
                   {QString::number(nobody), "connect", host.messageServerName()});
    ASSERT_TRUE(intruder.waitForStarted());
    // Read while the process runs, since QProcess reports 0 once it has ended.
    const qint64 intruderId = intruder.processId();
    ASSERT_TRUE(waitUntil([&] { return intruder.state() == QProcess::NotRunning; }));
    // Closed by sonoflash before any batch went out on it.
    EXPECT_EQ(intruder.exitCode(), 0);
    EXPECT_EQ(intruder.readAllStandardOutput(), "");

    const QString refusal = QStringLiteral("stderr: Warning: Message server refused process %1 of "
                                           "user %2: only the host's user and this program's may "
                                           "connect")
                                .arg(intruderId)
                                .arg(nobody);
    // Comparing the joined text as a whole also proves that no other message came with the
    // refusal.
    EXPECT_EQ(host.requestMessages().join('\n').toStdString(), refusal.toStdString());
    host.sendCommand("start");
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));
    EXPECT_EQ(batch, QList<QByteArray>{"Finished: Error: 2"});
    EXPECT_TRUE(host.requestMessages().isEmpty());

    host.sendCommand("close");
    ASSERT_TRUE(sonoflash.waitForFinished(10000));
    EXPECT_EQ(sonoflash.exitCode(), 0);
}

} // namespace
