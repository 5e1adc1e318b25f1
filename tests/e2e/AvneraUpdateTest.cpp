#include "tests/e2e/WirelessSetRun.h"
#include "testsupport/qt/EventLoop.h"
#include "tools/avnera-package/AvneraPackageWriter.h"

#include <optional>

namespace {

using AvneraUpdate = WirelessSetRun;

TEST_F(AvneraUpdate, ProgramsBothDevicesOfAWirelessSet) {
    writeMachine(50);
    const HostRun run = runHost(wirelessSet());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 0"));
    EXPECT_EQ(count(run.messages, "Finished: "), 1);
    EXPECT_TRUE(run.messages.contains("Finished: success"));
    for (const auto& [name, pid, role] :
         {std::tuple{"base", basePid, "host"}, std::tuple{"headset", headsetPid, "client"}}) {
        // 2 full units and one of 300 bytes: 2 * 21 + 9 + (1 + 5 + 1)
        EXPECT_TRUE(run.messages.contains(QStringLiteral("ProgressRange: %1 0 58").arg(pid)));
        EXPECT_TRUE(run.messages.contains(QStringLiteral("Progress: %1 58").arg(pid)));
        const QJsonObject state = deviceState(name);
        EXPECT_EQ(state["violations"].toArray().size(), 0) << name;
        const QString memory = state["chip"]["memory"]["hex"].toString();
        EXPECT_TRUE(memory.startsWith(QString::fromLatin1(image(pid, role).toHex()))) << name;
        EXPECT_EQ(state["chip"]["mode"].toString(), "normal") << name;
    }
    // The headset's endpoints went away with it into its bootloader; the defaults are back.
    const QJsonObject state = finalState();
    EXPECT_EQ(state["services"]["audiosrv"]["state"].toString(), "running");
    EXPECT_EQ(state["services"]["audiosrv"]["stopControls"].toInt(), 1);
    EXPECT_EQ(state["audio"]["defaults"], state["audio"]["initialDefaults"]);
    EXPECT_EQ(state["audio"]["defaults"]["render"]["console"]["id"].toString(), "hs");
}

TEST_F(AvneraUpdate, AVetoedRemovalWhileProgrammedLeavesTheRunOnTheReopenedDevice) {
    // 59 reports program the base; the 30th is in the middle of the download. A slower clock
    // leaves the bootloader's wait room on a loaded machine.
    testsupport::MachineBuilder machine = wirelessSet(20);
    sim::DeviceSetup& base = machine.device("base").setup;
    base.removalRequestAfterReports = 30;
    base.vetoesRemoval = true;
    writeMachine(machine);
    const HostRun run = runHost(target("host", basePid, pathOf(basePid)));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.messages.contains("Finished: success"));
    EXPECT_TRUE(run.messages.contains("stderr: DD: DBT_DEVICEQUERYREMOVEFAILED"))
        << run.output.toStdString();
    const QJsonObject state = deviceState("base");
    EXPECT_EQ(state["removalRequests"].toArray(), QJsonArray{"refused"});
    EXPECT_EQ(state["violations"].toArray().size(), 0);
    const QString memory = state["chip"]["memory"]["hex"].toString();
    EXPECT_TRUE(memory.startsWith(QString::fromLatin1(image(basePid, "host").toHex())));
}

TEST_F(AvneraUpdate, AHostDeviceThatCannotBeOpenedEndsTheRunTwice) {
    writeMachine(50);
    TestHost host;
    QProcess sonoflash;
    ASSERT_TRUE(startSonoflash(sonoflash, host,
                               target("host", basePid, "\\\\?\\hid#absent") +
                                   target("client", headsetPid, pathOf(headsetPid))));
    host.sendCommand("start");
    QList<QByteArray> messages;
    waitUntil(
        [&] {
            messages += host.requestMessages();
            return messages.count("Finished: were some errors") == 2;
        },
        30000);
    EXPECT_EQ(messages.count("Finished: were some errors"), 2);
    EXPECT_TRUE(messages.contains("stderr: FlashingError: 2639 401"));
    EXPECT_TRUE(messages.contains("Progress: 2640 58"));
    host.sendCommand("close");
    ASSERT_TRUE(sonoflash.waitForFinished(10000));
    EXPECT_EQ(sonoflash.exitCode(), 0);
}

TEST_F(AvneraUpdate, TheHostWaitsForTheClientAfterAnEarlyFinish) {
    writeMachine(50);
    const HostRun run = runHost(target("host", basePid, "\\\\?\\hid#absent") +
                                target("client", headsetPid, pathOf(headsetPid)));
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_EQ(count(run.messages, "Finished: were some errors"), 2) << run.output.toStdString();
    EXPECT_TRUE(run.messages.contains(QStringLiteral("Progress: %1 58").arg(headsetPid)));
    const QJsonObject state = deviceState("headset");
    const QString memory = state["chip"]["memory"]["hex"].toString();
    EXPECT_TRUE(memory.startsWith(QString::fromLatin1(image(headsetPid, "client").toHex())));
    EXPECT_EQ(state["chip"]["mode"].toString(), "normal");
}

TEST_F(AvneraUpdate, TheHostStopsWaitingForASilentClient) {
    // The base's opening attempts end after 20 s of the machine's clock, 4 s here; the headset's
    // bootloader never comes, and its wait keeps the program silent for another 30 s, 6 s here.
    testsupport::MachineBuilder machine = wirelessSet(5);
    machine.device("headset").chip["awayMs"] = 600000;
    writeMachine(machine);
    const HostRun run = runHost(target("host", basePid, "\\\\?\\hid#absent") +
                                    target("client", headsetPid, pathOf(headsetPid)),
                                {"--silence-limit-ms", "500"});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.console.contains(
        "no message from sonoflash for 500 ms while pid 0x0A50 had not ended; closing"))
        << run.console.toStdString();
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 0")) << run.output.toStdString();
    EXPECT_EQ(count(run.messages, "stderr: FlashingError: 2640"), 0);
}

// Chip fields: the chip stalls requests of that kind.
QJsonObject refusing(const char* request) {
    return {{"refuse", QJsonArray{request}}};
}

struct BaseFailure {
    const char* name;
    // Fields added to the base's chip.
    QJsonObject chip;
    // The error the host gets for the base.
    const char* code;
    // The host names a path where no device is.
    bool absent = false;
    // What sonoflash's console shows.
    const char* console = "";
    // The data packets the chip took before the run failed.
    std::optional<int> packets;
    // Its memory untouched, the chip is reset to its old firmware.
    bool reset = false;
};

void PrintTo(const BaseFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class BaseFailures : public WirelessSetRun, public testing::WithParamInterface<BaseFailure> {};

// A base that cannot be found or does not take the firmware is reported as failed once, is not
// reset into a half-written firmware (one whose memory was not written to is reset to its old
// one), and the program still obeys "close".
TEST_P(BaseFailures, EndTheRunAsFailedResettingOnlyAnUnwrittenChip) {
    const BaseFailure& p = GetParam();
    testsupport::MachineBuilder machine = wirelessSet(50);
    testsupport::addChipFields(machine.device("base"), p.chip);
    writeMachine(machine);
    const HostRun run =
        runHost(target("host", basePid, p.absent ? absentBasePath : pathOf(basePid)));
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 0"));
    EXPECT_EQ(run.messages.filter("FlashingError").size(), 1);
    EXPECT_TRUE(run.messages.contains(QStringLiteral("stderr: FlashingError: 2639 %1").arg(p.code)))
        << run.output.toStdString();
    EXPECT_TRUE(run.messages.contains("Finished: were some errors"));
    EXPECT_TRUE(run.console.contains(p.console)) << run.console.toStdString();
    if (p.packets) {
        EXPECT_EQ(end().chip("base")["packets"].toInt(), *p.packets);
    }
    const QStringList log = chipLog("base");
    EXPECT_EQ(log.contains("reset"), p.reset) << log.join('\n').toStdString();
    if (p.reset) {
        EXPECT_FALSE(log.join('\n').contains("commit"));
        EXPECT_EQ(end().chip("base")["mode"].toString(), "normal");
    }
    EXPECT_FALSE(baseProgrammed());
    const QJsonObject services = finalState()["services"].toObject();
    EXPECT_EQ(services["audiosrv"].toObject()["state"].toString(), "running");
}

INSTANTIATE_TEST_SUITE_P(
    , BaseFailures,
    testing::Values(
        BaseFailure{.name = "Absent", .code = "401", .absent = true},
        BaseFailure{.name = "BootloaderThatNeverComes",
                    .chip = {{"awayMs", 600000}},
                    .code = "401",
                    .console = "Flashing device removed because of timer event"},
        BaseFailure{.name = "UnpluggedWhileProgrammed",
                    .chip = {{"unplugAfterPackets", 10}},
                    .code = "401",
                    .packets = 10},
        BaseFailure{
            .name = "DataPacketRefused", .chip = refusing("packet"), .code = "406", .reset = true},
        BaseFailure{.name = "CommitRefused", .chip = refusing("commit"), .code = "406"},
        BaseFailure{
            .name = "MemoryWriteRefused", .chip = refusing("write"), .code = "406", .reset = true},
        BaseFailure{.name = "ReadRequestRefused",
                    .chip = refusing("readRequest"),
                    .code = "403",
                    .reset = true},
        BaseFailure{.name = "ReadResponseRefused",
                    .chip = refusing("response"),
                    .code = "403",
                    .reset = true}),
    [](const auto& info) { return info.param.name; });

struct DamagedPackage {
    const char* name;
    QByteArray (*damage)(QByteArray package);
};

void PrintTo(const DamagedPackage& damaged, std::ostream* out) {
    *out << damaged.name;
}

// A package that is refused leaves the set as it was: no chip leaves its firmware, the audio
// service is never stopped, and the defaults stay.
class RefusedPackageRun : public WirelessSetRun {
protected:
    void expectRefused(const HostRun& run) const {
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("sonoflash exited with code 0"));
        EXPECT_EQ(run.messages.filter("Finished: ").size(), 1);
        EXPECT_TRUE(run.messages.contains("Finished: Error: 2")) << run.output.toStdString();
        for (const char* name : {"base", "headset"}) {
            const QJsonObject state = deviceState(name);
            EXPECT_EQ(state["chip"]["mode"].toString(), "normal") << name;
            EXPECT_EQ(state["chip"]["packets"].toInt(), 0) << name;
            EXPECT_EQ(state["violations"].toArray().size(), 0) << name;
        }
        const QJsonObject state = finalState();
        EXPECT_EQ(state["services"]["audiosrv"]["state"].toString(), "running");
        EXPECT_EQ(state["services"]["audiosrv"]["stopControls"].toInt(), 0);
        EXPECT_EQ(state["audio"]["defaults"], state["audio"]["initialDefaults"]);
    }
};

class DamagedPackages : public RefusedPackageRun,
                        public testing::WithParamInterface<DamagedPackage> {};

// A package that cannot be read is refused before anything is touched.
TEST_P(DamagedPackages, AreRefusedWithTheSetLeftAsItWas) {
    QFile package(packagePath());
    ASSERT_TRUE(package.open(QIODevice::ReadWrite));
    const QByteArray damaged = GetParam().damage(package.readAll());
    ASSERT_TRUE(package.resize(0) && package.write(damaged) == damaged.size());
    package.close();
    writeMachine(50);
    expectRefused(runHost(wirelessSet()));
}

INSTANTIATE_TEST_SUITE_P(
    , DamagedPackages,
    testing::Values(DamagedPackage{"CutShort",
                                   [](QByteArray zip) { return zip.left(zip.size() / 2); }},
                    // The first entry's compressed bytes: its CRC no longer matches.
                    DamagedPackage{"EntryBytesChanged",
                                   [](QByteArray zip) {
                                       zip[100] = char(zip[100] ^ 0x55);
                                       return zip;
                                   }},
                    DamagedPackage{"DirectoryClaimingBytesTheFileLacks", withLongExtraField}),
    [](const auto& info) { return info.param.name; });

// The images of a package, each built for a product in a role.
struct ProductPackage {
    const char* name;
    QList<QPair<QString, QByteArray>> entries;
    bool refused = false;
};

void PrintTo(const ProductPackage& package, std::ostream* out) {
    *out << package.name;
}

QPair<QString, QByteArray> entry(const char* name, unsigned pid, const char* role) {
    return {QStringLiteral("%1-256B.ef").arg(name), hexImageText(image(pid, role))};
}

constexpr unsigned otherPid = 0x0BAD;

class ProductPackages : public RefusedPackageRun,
                        public testing::WithParamInterface<ProductPackage> {};

// Each device takes only the image built for its own product, whatever else the package holds
// for its role; without one the package is refused before anything is touched.
TEST_P(ProductPackages, GiveEachDeviceOnlyTheImageOfItsProduct) {
    ASSERT_TRUE(writeAvneraPackage(packagePath(), GetParam().entries));
    writeMachine(50);
    const HostRun run = runHost(wirelessSet());
    if (GetParam().refused) {
        expectRefused(run);
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.messages.contains("Finished: success"));
    EXPECT_TRUE(baseProgrammed());
    EXPECT_TRUE(end().memoryHex("headset").startsWith(
        QString::fromLatin1(image(headsetPid, "client").toHex())));
}

INSTANTIATE_TEST_SUITE_P(
    , ProductPackages,
    testing::Values(
        ProductPackage{"HostImageOfAnotherProduct",
                       {entry("base", otherPid, "host"), entry("headset", headsetPid, "client")},
                       true},
        ProductPackage{"ClientImageOfAnotherProduct",
                       {entry("base", basePid, "host"), entry("headset", otherPid, "client")},
                       true},
        ProductPackage{"HostImagesOfTwoProducts",
                       {entry("base", basePid, "host"), entry("other", otherPid, "host"),
                        entry("headset", headsetPid, "client")}},
        ProductPackage{"HostImagesOfTwoProductsTheOtherFirst",
                       {entry("other", otherPid, "host"), entry("base", basePid, "host"),
                        entry("headset", headsetPid, "client")}}),
    [](const auto& info) { return info.param.name; });

// Windows device paths ignore case: a target already in its bootloader, named in capitals.
TEST_F(AvneraUpdate, ABootloaderPathInCapitalsIsFlashed) {
    testsupport::MachineBuilder machine = wirelessSet(50);
    machine.device("base").chip["mode"] = "bootloader";
    writeMachine(machine);
    QProcess tool;
    tool.start(SCENARIO_PATHS_EXECUTABLE, {scenarioPath(), "170d", "100"});
    ASSERT_TRUE(tool.waitForFinished(10000));
    const QString path = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed().toUpper();
    ASSERT_FALSE(path.isEmpty());
    QStringList options = target("host", basePid, path);
    options[3] = "170d";
    options[5] = "100";
    const HostRun run = runHost(options);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(baseProgrammed());
}

// A second base, left in its bootloader by an earlier failed update, is there before the
// target is told to leave: it is left alone, and the target itself is flashed.
TEST_F(AvneraUpdate, ABootloaderThatWasThereBeforeIsLeftAlone) {
    testsupport::MachineBuilder machine = wirelessSet(50);
    machine.add(setDevice("bystander", basePid, 12, "host", {{"mode", "bootloader"}}));
    writeMachine(machine);
    const HostRun run = runHost(target("host", basePid, pathOf(basePid)));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(baseProgrammed());
    EXPECT_EQ(deviceState("base")["chip"].toObject()["mode"].toString(), "normal");
    const QJsonObject bystander = deviceState("bystander");
    EXPECT_EQ(bystander["chip"].toObject()["mode"].toString(), "bootloader");
    EXPECT_EQ(bystander["chip"].toObject()["packets"].toInt(), 0);
    EXPECT_EQ(chipLog("bystander"), QStringList());
}

struct Ending {
    const char* name;
    QByteArray command;
    int exitCode;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class EndingDuringProgramming : public WirelessSetRun,
                                public testing::WithParamInterface<Ending> {};

// "close" or "abort" in the middle of the programming: the chip is finished, not left
// half-written, and the program ends with the command's code.
TEST_P(EndingDuringProgramming, LetsTheChipBeFinished) {
    writeMachine(20);
    TestHost host;
    QProcess sonoflash;
    ASSERT_TRUE(startSonoflash(sonoflash, host, target("host", basePid, pathOf(basePid))));
    host.sendCommand("start");
    host.pollUntil("Progress: 2639 10", 30000);
    host.sendCommand(GetParam().command);
    ASSERT_TRUE(sonoflash.waitForFinished(30000));
    EXPECT_EQ(sonoflash.exitCode(), GetParam().exitCode);
    EXPECT_TRUE(baseProgrammed());
    EXPECT_EQ(deviceState("base")["violations"].toArray().size(), 0);
    const QJsonObject state = finalState();
    EXPECT_EQ(state["services"]["audiosrv"]["state"].toString(), "running");
    EXPECT_EQ(state["audio"]["defaults"], state["audio"]["initialDefaults"]);
}

INSTANTIATE_TEST_SUITE_P(, EndingDuringProgramming,
                         testing::Values(Ending{"Close", "close", 0},
                                         Ending{"Abort", "abort", 254}),
                         [](const auto& info) { return info.param.name; });

} // namespace
