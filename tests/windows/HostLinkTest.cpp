#include "tests/windows/WindowsProgram.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Everything the host receives until a message starting with the text has come.
QList<QByteArray> pollUntil(TestHost& host, const QByteArray& prefix) {
    return host.pollUntil(prefix, programWaitMs);
}

bool anyStartsWith(const QList<QByteArray>& messages, const QByteArray& prefix) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const QByteArray& message) { return message.startsWith(prefix); });
}

// The host stand-in starts sonoflash.exe beside it and drives it over its two named pipes: the
// host device is absent, so the run ends with its error (after the 200 attempts to open it, 100 ms
// apart), and the host closes the program.
TEST_F(WindowsProgram, TheHostStandInDrivesARunWithoutItsDevice) {
    const ProgramRun host =
        run("sonoflash-host.exe", hostTarget().replaceInStrings(QRegularExpression("^-"), "--") +
                                      QStringList{"--firmware", packagePath, "--verbose"});
    ASSERT_TRUE(host.finished);
    EXPECT_EQ(host.exitCode, 1) << host.errors.toStdString();
    for (const char* line : {"stderr: FlashingError: 2639 401", "Finished: were some errors",
                             "sonoflash exited with code 0"})
        EXPECT_TRUE(host.output.contains(line)) << line << "\n" << host.output.toStdString();
}

// The host polls as fast as the batches come: "start" and "close" reach the main thread from the
// link's thread while that thread is at its busiest.
TEST_F(WindowsProgram, AStartWithoutTheDeviceReportsItsErrorAndTheProgramStaysForClose) {
    TestHost host;
    QProcess sonoflash;
    ASSERT_NO_FATAL_FAILURE(startLinked(sonoflash, host, packagePath));
    host.sendCommand("start");
    const QList<QByteArray> messages = pollUntil(host, "Finished: ");
    EXPECT_TRUE(messages.contains("stderr: FlashingError: 2639 401"));
    EXPECT_TRUE(messages.contains("Finished: were some errors"));
    EXPECT_FALSE(messages.contains("Finished: success"));
    EXPECT_EQ(sonoflash.state(), QProcess::Running);
    host.sendCommand("close");
    ASSERT_TRUE(sonoflash.waitForFinished(programWaitMs));
    EXPECT_EQ(sonoflash.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sonoflash.exitCode(), 0);
}

// A package it cannot load: the batch with the error comes without being asked for.
TEST_F(WindowsProgram, AStartWithADamagedPackageSendsItsErrorAtOnce) {
    TestHost host;
    QProcess sonoflash;
    ASSERT_NO_FATAL_FAILURE(startLinked(sonoflash, host, damagedPackagePath));
    host.sendCommand("start");
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch, programWaitMs));
    EXPECT_EQ(batch.last(), "Finished: Error: 2");
    host.sendCommand("abort");
    ASSERT_TRUE(sonoflash.waitForFinished(programWaitMs));
    EXPECT_EQ(sonoflash.exitCode(), -2);
}

TEST_F(WindowsProgram, AbortEndsTheProgramWithMinusTwo) {
    TestHost host;
    QProcess sonoflash;
    ASSERT_NO_FATAL_FAILURE(startLinked(sonoflash, host, packagePath));
    host.sendCommand("abort");
    ASSERT_TRUE(sonoflash.waitForFinished(programWaitMs));
    EXPECT_EQ(sonoflash.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sonoflash.exitCode(), -2);
}

// The message server checks who connects by the named pipe's client process and its token:
// connections of the host's user are kept, each in turn, and none is logged as refused. (Wine
// runs every process as one user, so a foreign user's connection cannot be made here.)
TEST_F(WindowsProgram, TheHostsUserMayConnectToTheMessageServerAgain) {
    TestHost host;
    QProcess sonoflash;
    ASSERT_NO_FATAL_FAILURE(startLinked(sonoflash, host, packagePath));
    host.disconnectFromMessages();
    ASSERT_TRUE(host.connectToMessages(programWaitMs));
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch, programWaitMs));
    host.sendCommand("start");
    const QList<QByteArray> messages = pollUntil(host, "Finished: ");
    EXPECT_TRUE(messages.contains("Finished: were some errors"));
    EXPECT_FALSE(anyStartsWith(batch + messages, "stderr: Warning: Message server refused"));
    host.sendCommand("close");
    ASSERT_TRUE(sonoflash.waitForFinished(programWaitMs));
    EXPECT_EQ(sonoflash.exitCode(), 0);
}

} // namespace
