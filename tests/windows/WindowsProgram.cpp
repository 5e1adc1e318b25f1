/*
 * Gives the tests of the Windows programs their surroundings: firmware files in a temporary folder
 * and ways to start the programs that lie beside the test. run() takes a program from start to end
 * and collects what it printed, while startLinked() leaves sonoflash running with both its
 * connections to the test host made.
 */
#include "tests/windows/WindowsProgram.h"

#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

void WindowsProgram::SetUp() {
    ASSERT_TRUE(folder.isValid());
    packagePath = folder.filePath("package.zip");
    // The descriptor record carries the same vendor and product id that hostTarget() passes as
    // text.
    const QByteArray image = AvneraImageBuilder()
                                 .addVersionRecord("2.4.1", "host")
                                 .addDeviceDescriptorRecord(0x0C, 0x3F2A, quint16(hostPid))
                                 .build(4096);
    ASSERT_TRUE(writeAvneraPackage(packagePath, {{"host-0a4f-256B.ef", hexImageText(image)}}));
    damagedPackagePath = folder.filePath("damaged.zip");
    QFile damaged(damagedPackagePath);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a firmware package");
}

QString WindowsProgram::programPath(const char* name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

ProgramRun WindowsProgram::run(const char* program, const QStringList& arguments) {
    QProcess process;
    process.start(programPath(program), arguments);
    ProgramRun result;
    // False also when the program could not be started at all.
    result.finished = process.waitForFinished(programWaitMs);
    if (!result.finished) {
        process.kill();
        // Lets the killed process go before its QProcess is destroyed.
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// The ids repeat 0x3F2A and hostPid as bare hexadecimal text, so they have to change together.
QStringList WindowsProgram::hostTarget() const {
    return {"-host-path",        R"(\\?\hid#vid_3f2a&pid_0a4f#absent)",
            "-host-vid",         "3f2a",
            "-host-pid",         "0a4f",
            "-chipManufacturer", "avnera"};
}

// Its ASSERTs end only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void WindowsProgram::startLinked(QProcess& sonoflash, TestHost& host,
                                 const QString& firmware) const {
    sonoflash.start(programPath("sonoflash.exe"),
                    hostTarget() + QStringList{"-firmware", firmware, "-ruvoserver-id",
                                               host.commandServerName(), "-updserver-id",
                                               host.messageServerName()});
    ASSERT_TRUE(host.acceptCommandConnection(programWaitMs));
    ASSERT_TRUE(host.connectToMessages(programWaitMs));
    QList<QByteArray> batch;
    // The first batch is dropped here, so a test's next batch is a later one.
    ASSERT_TRUE(host.nextBatch(batch, programWaitMs));
}
