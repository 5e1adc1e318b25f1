/*
 * Checks what a command line comes to, with one parameterised test that takes either of two ways.
 * A case with an exit code runs the real executable as a child process; a case without one calls
 * app::parseStartupOptions in this process and compares targets, family, vendor ID and firmware
 * path. The table writes files as placeholders, which the fixture replaces with real paths just
 * before use. The fixture makes a FIFO with mkfifo, so the tests need a POSIX system.
 */
#include "app/StartupOptions.h"
#include "testsupport/files/TemporaryFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <vector>

namespace {

// What a command line should come to: an exit code of the real program, or the targets.
struct CommandLineCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only characters
    // GoogleTest accepts there, such as letters and digits.
    const char* name;
    // "FW" stands for a readable firmware file, "DIR" for a directory, "FIFO" for a FIFO
    QStringList arguments;
    // Decides the way a case is tested. When set, the members below are not looked at; an empty {}
    // in the table leaves it unset.
    std::optional<int> exitCode;
    // In the order the program should give them, since they are compared index by index.
    std::vector<updater::TargetDevice> targets;
    QString family = "conexant";
    int vendorId = 0x3F2A;
};

updater::TargetDevice expectedTarget(const wchar_t* path, std::uint16_t vid, std::uint16_t pid,
                                     updater::DeviceRole role) {
    // The conversion is spelled out because the conditional yields an int, which a braced
    // initialiser would refuse to narrow to 16 bits.
    return {
        path, vid, pid, 0x170D, std::uint16_t(role == updater::DeviceRole::Host ? 0x0100 : 0x0101),
        role};
}

// The two triples mix the accepted spellings: one dash or two before an option, and IDs with or
// without 0x. Both kinds of ID are read as hexadecimal, so "1234" must give 0x1234.
const QStringList hostTriple = {"-host-path", "H", "-host-vid", "0x1234", "-host-pid", "0A4F"};
const QStringList clientTriple = {"--client-path", "C",           "-client-vid",
                                  "1234",          "-client-pid", "0x0A50"};
const updater::TargetDevice host = expectedTarget(L"H", 0x1234, 0x0A4F, updater::DeviceRole::Host);
const updater::TargetDevice client =
    expectedTarget(L"C", 0x1234, 0x0A50, updater::DeviceRole::Client);

// The host triple with other IDs, and a firmware file.
QStringList hostWithIds(const char* vid, const char* pid) {
    // The IDs stay text, so that cases can pass values that don't parse or don't fit.
    return {"-host-path", "H", "-host-vid", vid, "-host-pid", pid, "-firmware", "FW"};
}

// GoogleTest makes a new fixture for each case, so each has its own firmware file and directory.
class CommandLine : public testing::TestWithParam<CommandLineCase> {
protected:
    // Replaces only arguments that equal a placeholder as a whole; others pass through unchanged,
    // including the empty path.
    QStringList resolved(const QStringList& arguments) {
        QStringList result;
        for (const QString& argument : arguments) {
            if (argument == "FW")
                result << firmwarePath();
            else if (argument == "DIR")
                result << directory.path();
            else if (argument == "FIFO")
                result << fifoPath();
            else
                result << argument;
        }
        return result;
    }

    // Made for every case, though only FirmwareIsAFifo uses it. A fatal failure here keeps the
    // test body from running.
    void SetUp() override { ASSERT_EQ(mkfifo(QFile::encodeName(fifoPath()).constData(), 0600), 0); }

    QString firmwarePath() const { return QString::fromStdString(firmware.path().string()); }
    QString fifoPath() const { return directory.filePath("firmware.zip"); }

    const TemporaryFile firmware;
    QTemporaryDir directory;
};

TEST_P(CommandLine, BuildsTheTargetsOrEndsWithItsExitCode) {
    const CommandLineCase& c = GetParam();
    const QStringList arguments = resolved(c.arguments);
    if (c.exitCode) {
        QProcess program;
        program.start(SONOFLASH_EXECUTABLE, arguments);
        // Also false when the program could not be started. The limit turns a hang, such as
        // opening the FIFO without a writer, into a failure.
        ASSERT_TRUE(program.waitForFinished(10000));
        // The exit code means something only after a normal exit, so a crash has to show here.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), *c.exitCode);
        return;
    }
    // The parser expects the program name first, as in argv; QProcess adds it by itself in the
    // branch above.
    const auto options = app::parseStartupOptions(QStringList{"sonoflash"} + arguments);
    ASSERT_TRUE(options.has_value());
    const std::vector<updater::TargetDevice> targets(options->targets.begin(),
                                                     options->targets.end());
    // Fatal on a mismatch, because the loop indexes both lists by the same count.
    ASSERT_EQ(targets.size(), c.targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(targets[i].devicePath, c.targets[i].devicePath);
        EXPECT_EQ(targets[i].vid, c.targets[i].vid);
        EXPECT_EQ(targets[i].pid, c.targets[i].pid);
        EXPECT_EQ(targets[i].flashingVid, c.targets[i].flashingVid);
        EXPECT_EQ(targets[i].flashingPid, c.targets[i].flashingPid);
        EXPECT_EQ(targets[i].role, c.targets[i].role);
    }
    EXPECT_EQ(options->family->name, c.family);
    EXPECT_EQ(options->vendorId, c.vendorId);
    EXPECT_EQ(options->firmwarePath, firmwarePath());
}

const QStringList firmwareOption = {"-firmware", "FW"};

// Members left out at the end of a case take their defaults, "conexant" and 0x3F2A. The table
// expects 255 for a missing or unusable value, 1 for an unknown option or one lacking its value,
// and 0 for help. HostBeforeClient passes the client first and still expects the host at index 0;
// FfffIsTheLargestId and the cases just above that limit mark both sides of the range.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    testing::Values(
        CommandLineCase{"OnlyClient", clientTriple + firmwareOption, {}, {client}},
        CommandLineCase{
            "HostBeforeClient", clientTriple + hostTriple + firmwareOption, {}, {host, client}},
        CommandLineCase{"FfffIsTheLargestId",
                        hostWithIds("ffff", "0xFFFF") + QStringList{"-orvaneVendorId", "FFFF"},
                        {},
                        {expectedTarget(L"H", 0xFFFF, 0xFFFF, updater::DeviceRole::Host)},
                        "conexant",
                        0xFFFF},
        CommandLineCase{"FiveDigitVid", hostWithIds("12345", "0A4F"), 255, {}},
        CommandLineCase{"PidAboveFfff", hostWithIds("1234", "10000"), 255, {}},
        CommandLineCase{"VendorIdAboveFfff",
                        hostTriple + firmwareOption + QStringList{"-orvaneVendorId", "0x13F2A"},
                        255,
                        {}},
        CommandLineCase{"AvneraInUpperCase",
                        hostTriple + firmwareOption + QStringList{"-chipManufacturer", "AVNERA"},
                        {},
                        {host},
                        "avnera"},
        CommandLineCase{"LongerWordIsConexant",
                        hostTriple + firmwareOption + QStringList{"-chipManufacturer", "avnera2"},
                        {},
                        {host},
                        "conexant"},
        CommandLineCase{"VendorIdGiven",
                        hostTriple + firmwareOption + QStringList{"-orvaneVendorId", "0x0b0e"},
                        {},
                        {host},
                        "conexant",
                        0x0B0E},
        CommandLineCase{"TripleWithoutPid",
                        QStringList{"-host-path", "H", "-host-vid", "1234"} + firmwareOption,
                        255,
                        {}},
        CommandLineCase{"NoFirmware", hostTriple, 255, {}},
        CommandLineCase{
            "FirmwareIsADirectory", hostTriple + QStringList{"-firmware", "DIR"}, 255, {}},
        // Refused at once: opening it would wait for a writer.
        CommandLineCase{"FirmwareIsAFifo", hostTriple + QStringList{"-firmware", "FIFO"}, 255, {}},
        CommandLineCase{"FirmwareMissing",
                        hostTriple + QStringList{"-firmware", "/nonexistent/fw.zip"},
                        255,
                        {}},
        CommandLineCase{"VendorIdNotHex",
                        hostTriple + clientTriple + firmwareOption +
                            QStringList{"-orvaneVendorId", "zz"},
                        255,
                        {}},
        CommandLineCase{"PidZero", hostWithIds("1234", "0"), 255, {}},
        CommandLineCase{"VidNotHex", hostWithIds("xyz", "1"), 255, {}},
        CommandLineCase{"EmptyPath",
                        QStringList{"-host-path", "", "-host-vid", "1", "-host-pid", "1"} +
                            firmwareOption,
                        255,
                        {}},
        CommandLineCase{
            "BadClientSpoilsGoodHost",
            hostTriple + firmwareOption +
                QStringList{"-client-path", "C", "-client-vid", "0", "-client-pid", "1"},
            255,
            {}},
        CommandLineCase{"Help", {"-help"}, 0, {}},
        CommandLineCase{
            "UnknownOption", hostTriple + firmwareOption + QStringList{"-color"}, 1, {}},
        CommandLineCase{"OptionWithoutValue", hostTriple + QStringList{"-firmware"}, 1, {}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

} // namespace
