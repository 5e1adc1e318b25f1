#include "tests/e2e/WirelessSetRun.h"
#include "tests/support/CaseName.h"

#include <QJsonDocument>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Device faults crossed with the phases of a run: the real program, driven over the real
// sockets, against a simulated PC whose state afterwards is the oracle.

namespace {

using Change = std::function<void(testsupport::MachineBuilder&)>;

enum class ChipKind { Avnera, Conexant };
// What the host does: waits for the end and closes, or aborts or goes away once the chip is
// being programmed.
enum class HostAction { Close, Abort, Disconnect };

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
};

void PrintTo(const Cell& cell, std::ostream* out) {
    *out << cell.name;
}

// Slow enough that the program's 30 s wait for the bootloader, 1.5 s here, holds on a loaded
// machine.
constexpr double clockSpeed = 20;
// A run that has not ended after ten minutes of machine time hangs.
constexpr int boundMs = int(10 * 60 * 1000 / clockSpeed);
// The one target, in both kinds of machine.
constexpr unsigned targetPid = basePid;
const char* const targetName = "device";
const QByteArray midRun = QStringLiteral("Progress: %1 10").arg(targetPid).toUtf8();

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
        failure("BootloaderNeverArrives", chipFields({{"awayMs", 600000}}), 401),
        // The chip's identity is read without a removal check: it reads as 0.
        failure("LeavesDuringIdentification", unplugAfterReports(reportsBefore(1)), 403),
        failure("LeavesDuringConfiguration", unplugAfterReports(reportsBefore(configuration + 1)),
                401),
        failure("LeavesDuringDownload", unplugAfterReports(reportsBefore(download + 3)), 401),
        failure("LeavesDuringCommit", unplugAfterReports(reportsBefore(firstCommit + 1)), 401),
        // Everything is written, but the device is gone before the reset.
        Cell{.name = "LeavesBeforeTheReset",
             .change = unplugAfterReports(reportsBefore(reset)),
             .error = 401,
             .finished = failed},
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
    for (const Phase& phase : phases) {
        for (const Outcome& outcome : outcomes)
            cells.push_back(failure(std::string(phase.name) + "Request" + outcome.name,
                                    bootloaderRequest(outcome.effect, phase.skip), phase.error));
    }
    for (const Outcome& outcome : outcomes)
        cells.push_back({.name = std::string("ResetRequest") + outcome.name,
                         .change = bootloaderRequest(outcome.effect, reset)});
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
        switch (GetParam().action) {
        case HostAction::Close: {
            const QList<QByteArray> messages = host->pollUntil("Finished: ", boundMs);
            host->sendCommand("close");
            sonoflash.waitForFinished(boundMs);
            return messages;
        }
        case HostAction::Abort:
            host->pollUntil(midRun, boundMs);
            host->sendCommand("abort");
            break;
        case HostAction::Disconnect:
            host->pollUntil(midRun, boundMs);
            host.reset();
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

    const bool holdsImage = chipHoldsImage();
    EXPECT_EQ(holdsImage, cell.programmed);
    if (messages.contains("Finished: success")) {
        EXPECT_TRUE(holdsImage) << "success reported for a chip without its image";
    }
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
