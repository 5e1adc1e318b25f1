#include "tests/support/TestHost.h"

#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

struct HostRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

HostRun runHost(const QStringList& arguments) {
    QProcess host;
    host.start(SONOFLASH_HOST_EXECUTABLE, arguments);
    HostRun run;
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
    void SetUp() override {
        ASSERT_TRUE(package.open());
        package.write("not a firmware package");
        package.flush();
    }

    QStringList hostTarget() const {
        return {"--host-path",        "\\\\?\\hid#vid_3f2a&pid_0a4f#1",
                "--host-vid",         "3f2a",
                "--host-pid",         "0a4f",
                "--chipManufacturer", "avnera",
                "--firmware",         package.fileName()};
    }

    QTemporaryFile package;
};

TEST_F(HostStandIn, DrivesARunThatCannotStartAndClosesTheProgram) {
    const HostRun run = runHost(hostTarget());
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains("Finished: Error: 2")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 0")) << run.output.toStdString();
}

TEST_F(HostStandIn, ReportsAProgramThatRejectsItsCommandLine) {
    const HostRun run = runHost({"--firmware", package.fileName()});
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
    sonoflash.start(SONOFLASH_EXECUTABLE,
                    {"-host-path", "p", "-host-vid", "1", "-host-pid", "2", "-firmware",
                     package.fileName(), "-ruvoserver-id", host.commandServerName(),
                     "-updserver-id", host.messageServerName()});
    ASSERT_TRUE(host.acceptCommandConnection());
    ASSERT_TRUE(host.connectToMessages());
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));
    host.sendCommand("abort");
    ASSERT_TRUE(sonoflash.waitForFinished(10000));
    EXPECT_EQ(sonoflash.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sonoflash.exitCode(), 254);
}

} // namespace
