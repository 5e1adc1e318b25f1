#include "tests/e2e/WirelessSetRun.h"
#include "testsupport/cases/CaseName.h"

#include <QJsonDocument>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Device faults crossed with the phases of a run: the real program, driven over the real
// sockets, against a simulated PC whose state afterwards is the oracle.

namespace {

using Change = std::function<void(testsupport::MachineBuilder&)>;

enum class ChipKind { Avnera, Conexant };
// What the host does: waits for the end and closes, or, once it has seen the cell's moment,
// closes, aborts, goes away or has the program terminated by a signal.
enum class HostAction { Close, CloseEarly, Abort, Disconnect, Terminate };

// The one target, in both kinds of machine.
constexpr unsigned targetPid = basePid;
const QByteArray midRun = QStringLiteral("Progress: %1 10").arg(targetPid).toUtf8();

struct Cell {
    std::string name;
    ChipKind chip;
    Change change;
    HostAction action = HostAction::Close;
    int exitCode = 0;
    // The code of the "FlashingError: " line; none when the run succeeds.
    std::optional<int> error;
    const char* finished = "Finished: success";
    // The chip's memory holds the image afterwards.
    bool programmed = true;
    // What sonoflash's console shows.
    const char* console = "";
    const char* serviceState = "running";
    // The moment of an early end: the first message the host receives that starts so.
    QByteArray moment = midRun;
    // The Avnera chip's mode at the end.
    const char* mode = "normal";
    // The user hears that the device stays in its bootloader and has to be replugged.
    bool replugNotice = false;
    // How the system's requests to remove the device went.
    QJsonArray removals;
};

void PrintTo(const Cell& cell, std::ostream* out) {
    *out << cell.name;
}

// Slow enough that the program's 30 s wait for the bootloader, 1.5 s here, holds on a loaded
// machine.
constexpr double clockSpeed = 20;
// A run that has not ended after ten minutes of machine time hangs.
constexpr int boundMs = int(10 * 60 * 1000 / clockSpeed);
const char* const targetName = "device";

// The EEPROM patch: 4 KiB of counting bytes at 0x800, then the device type's signature.
constexpr std::uint32_t patchAddress = 0x800;
constexpr int patchSize = 4096;

QByteArray patchBytes() {
    QByteArray bytes;
    for (int i = 0; i < patchSize; ++i)
        bytes.append(char((7 + i) % 251));
    return bytes;
}

testsupport::DeviceEntry conexantTarget() {
    testsupport::ConexantChipSetup chip;
    chip.memories[0].blocks = {{0, {0x4C, 0x08}}};
    return testsupport::conexantDevice(targetName, chip);
}

// The target's own endpoint is the default for every role; a built-in one takes its place while
// the target is away or in its bootloader.
testsupport::MachineBuilder machineFor(ChipKind chip) {
    testsupport::MachineBuilder machine(clockSpeed);
    machine.settings().stateFile = "state.json";
    machine.add(chip == ChipKind::Avnera ? setDevice(targetName, targetPid, 12, "host")
                                         : conexantTarget());
    machine.addService({.name = L"audiosrv", .stopUs = 300'000, .startUs = 300'000});
    machine.addEndpoint({.id = L"own",
                         .name = L"Orvane Headset One",
                         .device = targetName,
                         .defaultFor = testsupport::everyRole});
    machine.addEndpoint({.id = L"rt", .name = L"Realtek High Definition Audio"});
    return machine;
}

Change chipFields(QJsonObject fields) {
    return [fields](testsupport::MachineBuilder& machine) {
        testsupport::addChipFields(machine.device(targetName), fields);
    };
}

Change faults(std::vector<sim::Fault> faults) {
    return [faults](testsupport::MachineBuilder& machine) {
        machine.device(targetName).setup.faults = faults;
    };
}

Change unplugAfterReports(int reports) {
    return [reports](testsupport::MachineBuilder& machine) {
        machine.device(targetName).setup.unplugAfterReports = reports;
    };
}

// The system asks for the device's safe removal after it handled that many reports.
Change removalAskedAfterReports(int reports) {
    return [reports](testsupport::MachineBuilder& machine) {
        machine.device(targetName).setup.removalRequestAfterReports = reports;
    };
}

Change audioServiceHangs(sim::ServiceSetup::Hang hang) {
    return [hang](testsupport::MachineBuilder& machine) {
        machine.settings().services.services.front().hangs = hang;
    };
}

using Effect = sim::Fault::Effect;
constexpr std::uint32_t deviceNotConnected = 1167;
constexpr std::uint32_t everyTime = 100000;

// The exit command, the one request in normal mode, meets `effect` `count` times.
Change exitCommand(Effect effect, std::uint32_t count) {
    return faults({{.effect = effect,
                    .requests = sim::RequestKind::Feature,
                    .count = count,
                    .mode = sim::ChipMode::Normal}});
}

// A feature request in the bootloader that meets `effect` after `skip` went well.
Change bootloaderRequest(Effect effect, std::uint32_t skip) {
    return faults({{.effect = effect,
                    .requests = sim::RequestKind::Feature,
                    .skip = skip,
                    .mode = sim::ChipMode::Bootloader}});
}

// The bootloader's feature requests for the package's 8492-byte image, counted from 0: the two
// identification reads (request and response each), four memory writes that configure it, then
// per 4 KiB unit its data packets, four parameter writes and the commit; the reset last.
constexpr std::uint32_t identification = 0;
constexpr std::uint32_t configuration = 4;
constexpr std::uint32_t download = 8;
constexpr std::uint32_t firstCommit = 28;
constexpr std::uint32_t reset = 57;
// The device's reports before a bootloader request: the exit command's and the ones before.
constexpr int reportsBefore(std::uint32_t request) {
    return 1 + int(request);
}

const char* const failed = "Finished: were some errors";
const QString replugNotice = QStringLiteral(
    "The device VID 0x3F2A, PID 0x0A4F is left in its bootloader: unplug it and plug it in again.");

Cell avnera(Cell cell) {
    cell.chip = ChipKind::Avnera;
    return cell;
}

Cell conexant(Cell cell) {
    cell.chip = ChipKind::Conexant;
    return cell;
}

Cell failure(std::string name, Change change, int error) {
    return {.name = name,
            .change = std::move(change),
            .error = error,
            .finished = failed,
            .programmed = false};
}

Cell showing(Cell cell, const char* console) {
    cell.console = console;
    return cell;
}

// The device ends in its bootloader; `notice`: the user is told to replug it.
Cell inBootloader(Cell cell, bool notice) {
    cell.mode = "bootloader";
    cell.replugNotice = notice;
    return cell;
}

Cell removals(Cell cell, const char* outcome) {
    cell.removals = QJsonArray{outcome};
    return cell;
}

// The device has left for its bootloader.
const QByteArray deviceAway = "stderr: DD: DBT_DEVICEREMOVECOMPLETE";

// The program is told to end once the device took the exit command, while it is away: it waits
// for the device's bootloader and resets it unwritten, so that it comes back with its old
// firmware.
Cell endWhileAway(std::string name, HostAction action, int exitCode) {
    return {.name = std::move(name),
            .change = chipFields({{"awayMs", 10000}}),
            .action = action,
            .exitCode = exitCode,
            .programmed = false,
            .moment = deviceAway};
}

std::vector<Cell> avneraCells() {
    std::vector<Cell> cells{
        // Every request in normal mode fails as a device that has gone: the exit command's
        // retries end, and the bootloader is waited for in vain.
        failure("GoneBeforeTheExitCommand",
                faults({{.effect = Effect::Refuse,
                         .requests = sim::RequestKind::Feature,
                         .error = deviceNotConnected,
                         .count = everyTime,
                         .mode = sim::ChipMode::Normal}}),
                401),
        inBootloader(failure("BootloaderNeverArrives", chipFields({{"awayMs", 600000}}), 401),
                     true),
        inBootloader(
            failure("LeavesDuringIdentification", unplugAfterReports(reportsBefore(1)), 401),
            false),
        // Granted before the chip is written to; the device that leaves is reported as gone.
        removals(
            inBootloader(failure("RemovalAskedDuringIdentification",
                                 removalAskedAfterReports(reportsBefore(identification + 2)), 401),
                         false),
            "granted"),
        // Refused while the chip is written to: it is finished whole.
        removals({.name = "RemovalAskedWhileConfigured",
                  .change = removalAskedAfterReports(reportsBefore(configuration + 1))},
                 "refused"),
        removals({.name = "RemovalAskedDuringDownload",
                  .change = removalAskedAfterReports(reportsBefore(download + 3))},
                 "refused"),
        inBootloader(failure("LeavesDuringConfiguration",
                             unplugAfterReports(reportsBefore(configuration + 1)), 401),
                     false),
        inBootloader(
            failure("LeavesDuringDownload", unplugAfterReports(reportsBefore(download + 3)), 401),
            false),
        inBootloader(
            failure("LeavesDuringCommit", unplugAfterReports(reportsBefore(firstCommit + 1)), 401),
            false),
        // Everything is written, but the device is gone before the reset.
        inBootloader(Cell{.name = "LeavesBeforeTheReset",
                          .change = unplugAfterReports(reportsBefore(reset)),
                          .error = 401,
                          .finished = failed},
                     false),
        failure("ExitCommandFailsEveryTime", exitCommand(Effect::Fail, everyTime), 401),
        failure("ExitCommandRefusedEveryTime", exitCommand(Effect::Refuse, everyTime), 401),
        // Cancelled after its time limit, and sent again.
        Cell{.name = "ExitCommandStallsOnce", .change = exitCommand(Effect::Stall, 1)},
        // The program's requests are all feature reports: faults of other kinds never meet one.
        Cell{.name = "WritesFailInEveryMode",
             .change = faults({{.effect = Effect::Fail, .count = everyTime}})},
        Cell{.name = "ReadsStallInEveryMode",
             .change = faults({{.effect = Effect::Stall,
                                .requests = sim::RequestKind::Read,
                                .count = everyTime}})},
        Cell{.name = "HostDisconnectsMidRun", .action = HostAction::Disconnect, .exitCode = 254},
        Cell{.name = "AbortMidRun", .action = HostAction::Abort, .exitCode = 254},
        Cell{.name = "AudioServiceStuckInStopPending",
             .change = audioServiceHangs(sim::ServiceSetup::Hang::Stop),
             .serviceState = "stop pending"},
        Cell{.name = "AudioServiceStuckInStartPending",
             .change = audioServiceHangs(sim::ServiceSetup::Hang::Start),
             .serviceState = "start pending"},
        endWhileAway("CloseWhileTheDeviceIsAway", HostAction::CloseEarly, 0),
        endWhileAway("AbortWhileTheDeviceIsAway", HostAction::Abort, 254),
        endWhileAway("HostDisconnectsWhileTheDeviceIsAway", HostAction::Disconnect, 254),
        endWhileAway("SigtermWhileTheDeviceIsAway", HostAction::Terminate, 254),
    };
    struct Phase {
        const char* name;
        std::uint32_t skip;
        int error;
    };
    const Phase phases[] = {{"Identification", identification, 403},
                            {"Configuration", configuration, 406},
                            {"Download", download, 406},
                            {"Commit", firstCommit, 406}};
    struct Outcome {
        const char* name;
        Effect effect;
    };
    const Outcome outcomes[] = {
        {"Fails", Effect::Fail}, {"Stalls", Effect::Stall}, {"Refused", Effect::Refuse}};
    // Until the first commit the memory is untouched and the chip is reset to its old firmware;
    // from then on it stays in its bootloader.
    for (const Phase& phase : phases) {
        for (const Outcome& outcome : outcomes) {
            Cell cell = failure(std::string(phase.name) + "Request" + outcome.name,
                                bootloaderRequest(outcome.effect, phase.skip), phase.error);
            cells.push_back(phase.skip < firstCommit ? cell : inBootloader(cell, true));
        }
    }
    // The image is in, but the chip is not started.
    for (const Outcome& outcome : outcomes)
        cells.push_back(inBootloader({.name = std::string("ResetRequest") + outcome.name,
                                      .change = bootloaderRequest(outcome.effect, reset)},
                                     true));
    for (Cell& cell : cells)
        cell = avnera(std::move(cell));
    return cells;
}

// Write frames of the patch, counted from the first report of the run.
constexpr std::uint32_t midPatch = 100;
constexpr std::uint32_t writeTries = 5;

sim::Fault writeBurst(std::uint32_t skip, std::uint32_t count) {
    return {.effect = Effect::Fail, .count = count, .skip = skip};
}

std::vector<Cell> conexantCells() {
    std::vector<Cell> cells{
        failure("LeavesMidPatch", unplugAfterReports(60), 406),
        Cell{.name = "WritesFailInShortBursts",
             .change = faults(
                 {writeBurst(midPatch, writeTries - 1), writeBurst(midPatch, writeTries - 1)})},
        failure("WritesFailInALongBurst", faults({writeBurst(midPatch, writeTries)}), 406),
        failure(
            "AReadNeverComes",
            faults(
                {{.effect = Effect::Stall, .requests = sim::RequestKind::Read, .skip = midPatch}}),
            406),
        showing(failure("EepromKeepsItsOldBytes",
                        chipFields({{"lostEepromWrites", QJsonObject{{"from", "0x900"}}}}), 406),
                "FAILED to handle patch file (error: Patch verification failed )"),
        Cell{.name = "HostDisconnectsMidPatch", .action = HostAction::Disconnect, .exitCode = 254},
        // The library holds the device open while it writes: the removal is refused.
        removals({.name = "RemovalAskedMidPatch", .change = removalAskedAfterReports(60)},
                 "refused"),
    };
    for (Cell& cell : cells)
        cell = conexant(std::move(cell));
    return cells;
}

std::vector<Cell> allCells() {
    std::vector<Cell> cells = avneraCells();
    for (Cell& cell : conexantCells())
        cells.push_back(std::move(cell));
    return cells;
}

class FaultMatrix : public WirelessSetRun, public testing::WithParamInterface<Cell> {
protected:
    void SetUp() override {
        WirelessSetRun::SetUp();
        if (GetParam().chip == ChipKind::Conexant) {
            ASSERT_NO_FATAL_FAILURE(writePatchFile());
        }
    }

    void writePatchFile() {
        chipManufacturer = "conexant";
        const QByteArray bytes = patchBytes();
        ASSERT_TRUE(writeS37Patch(testsupport::orvaneVendorId, std::uint16_t(targetPid),
                                  patchAddress,
                                  std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    }

    // Whether the chip's memory holds the image, as the machine left it.
    bool chipHoldsImage() const {
        if (GetParam().chip == ChipKind::Avnera)
            return end()
                .memoryHex(targetName)
                .startsWith(QString::fromLatin1(image(targetPid, "host").toHex()));
        const QByteArray written = patchBytes() + "CX2";
        return end().conexantMemory(targetName, 0).mid(patchAddress, written.size()) == written;
    }

    // Runs the program through the cell's host action; the messages the host received.
    QList<QByteArray> run(QProcess& sonoflash) {
        auto host = std::make_unique<TestHost>();
        if (!startSonoflash(sonoflash, *host, target("host", targetPid, pathOf(targetPid))))
            return {};
        host->sendCommand("start");
        const Cell& cell = GetParam();
        if (cell.action == HostAction::Close) {
            const QList<QByteArray> messages = host->pollUntil("Finished: ", boundMs);
            host->sendCommand("close");
            sonoflash.waitForFinished(boundMs);
            return messages;
        }
        host->pollUntil(cell.moment, boundMs);
        switch (cell.action) {
        case HostAction::CloseEarly:
            host->sendCommand("close");
            break;
        case HostAction::Abort:
            host->sendCommand("abort");
            break;
        case HostAction::Disconnect:
            host.reset();
            break;
        case HostAction::Terminate:
            ::kill(pid_t(sonoflash.processId()), SIGTERM);
            break;
        case HostAction::Close:
            break;
        }
        sonoflash.waitForFinished(boundMs);
        return {};
    }
};

TEST_P(FaultMatrix, EndsWithItsCodeAndLeavesThePcAsItWas) {
    const Cell& cell = GetParam();
    testsupport::MachineBuilder machine = machineFor(cell.chip);
    if (cell.change)
        cell.change(machine);
    writeMachine(machine);
    QProcess sonoflash;
    const QList<QByteArray> messages = run(sonoflash);
    ASSERT_EQ(sonoflash.state(), QProcess::NotRunning)
        << "still running after " << boundMs << " ms";
    const QString console = QString::fromLocal8Bit(sonoflash.readAllStandardError());
    const auto received = [&] {
        QByteArray all;
        for (const QByteArray& message : messages)
            all += message + '\n';
        return all.toStdString() + console.toStdString();
    };
    EXPECT_EQ(sonoflash.exitCode(), cell.exitCode) << received();

    if (cell.action == HostAction::Close) {
        const QByteArray error = QStringLiteral("stderr: FlashingError: %1 %2")
                                     .arg(targetPid)
                                     .arg(cell.error.value_or(0))
                                     .toUtf8();
        EXPECT_EQ(messages.contains(error), cell.error.has_value()) << received();
        const auto errors = std::ranges::count_if(
            messages, [](const QByteArray& m) { return m.startsWith("stderr: FlashingError: "); });
        EXPECT_EQ(errors, cell.error ? 1 : 0) << received();
        EXPECT_TRUE(messages.contains(cell.finished)) << received();
    }
    EXPECT_TRUE(console.contains(cell.console)) << received();
    EXPECT_EQ(QString::fromStdString(received()).contains(replugNotice), cell.replugNotice)
        << received();

    const bool holdsImage = chipHoldsImage();
    EXPECT_EQ(holdsImage, cell.programmed);
    if (messages.contains("Finished: success")) {
        EXPECT_TRUE(holdsImage) << "success reported for a chip without its image";
    }
    if (cell.chip == ChipKind::Avnera) {
        EXPECT_EQ(end().chip(targetName)["mode"].toString(), QString(cell.mode)) << received();
        // Reset unwritten: the old firmware is intact.
        if (!cell.programmed && QByteArray(cell.mode) == "normal") {
            EXPECT_EQ(end().memoryHex(targetName), QString(2 * 128 * 1024, 'f'));
        }
    }
    EXPECT_EQ(deviceState(targetName)["removalRequests"].toArray(), cell.removals);
    const QJsonObject state = finalState();
    const QJsonArray violations = deviceState(targetName)["violations"].toArray();
    EXPECT_TRUE(violations.isEmpty()) << QJsonDocument(violations).toJson().toStdString();
    EXPECT_EQ(state["services"]["audiosrv"]["state"].toString(), cell.serviceState);
    if (deviceState(targetName)["plugged"].toBool()) {
        EXPECT_EQ(state["audio"]["defaults"], state["audio"]["initialDefaults"]);
    }
}

INSTANTIATE_TEST_SUITE_P(, FaultMatrix, testing::ValuesIn(allCells()), CaseName());

} // namespace
