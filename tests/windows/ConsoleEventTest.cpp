#include "tests/windows/WindowsProgram.h"

#include <windows.h>

namespace {

// Ctrl+C pressed on the console of the program, which has one of its own: the run has not
// started, so the program ends as on the host's "abort".
TEST_F(WindowsProgram, CtrlCOnItsConsoleEndsTheIdleProgramAsAnAbort) {
    TestHost host;
    QProcess sonoflash;
    sonoflash.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_NEW_CONSOLE;
    });
    ASSERT_NO_FATAL_FAILURE(startLinked(sonoflash, host, packagePath));
    const ProgramRun press = run("send-console-ctrl.exe", {QString::number(sonoflash.processId())});
    ASSERT_TRUE(press.finished);
    ASSERT_EQ(press.exitCode, 0) << press.errors.toStdString();
    ASSERT_TRUE(sonoflash.waitForFinished(programWaitMs));
    EXPECT_EQ(sonoflash.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sonoflash.exitCode(), -2);
}

} // namespace
