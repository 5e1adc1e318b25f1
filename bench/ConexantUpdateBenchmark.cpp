// The whole program updating a headset's CX2070x from an S37 file: the host stand-in starts
// `sonoflash` on a simulated PC at real clock speed, whose chip takes 1 ms for each report, or
// nothing. The update's span is the real time from the first report the chip handled to the
// last, as the machine's final state gives it: the process start, the host link and the audio
// service's stop and start lie outside it. Inside it the chip is given 10 ms to enter its EEPROM
// preparation; that prescribed pause is taken off, and what remains beyond the device's own
// time (the reports after the first times its latency) is ours. Of that, the machine tells how
// long its worker took up the reports after their latency (`sim_late_`): the simulation's own
// delay, which no program could spare.
//
// Recorded on 2 busy cores (taskset -c 2,3), 8 KiB written and verified in 529 reports:
// ours_% 2.6 at 1 ms a report, of which the simulation's delay 0.5 (sim_late_%); 22 µs a report
// at none, of which the simulation's 10. What remains of ours is mostly one thread's wake-up a
// report. (Before the machine's waits yielded their last stretch instead of sleeping past the
// host's timer slack: ours_% 12, of which the simulation's 10; 39 µs a report.)

#include "bench/RecordedFigure.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/Endpoints.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/MachineBuilder.h"
#include "tools/s37-patch/S37PatchBuilder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

constexpr std::uint32_t patchAddress = 0x800;
constexpr std::uint32_t patchBytes = 8192;
constexpr double preparationPauseS = 0.010;
const QString headsetPid = QString::number(testsupport::headsetProductId, 16);

// A valid 64 KiB EEPROM of layout "S", version 3, which spares the chip the pauses of older
// layouts; chip version 0 (its registers are 0) makes it an older CX2070x, which takes firmware
// files.
testsupport::MachineBuilder headsetMachine(std::int64_t latencyUs) {
    testsupport::ConexantChipSetup chip;
    chip.memories[0] = {.size = 0x10000, .blocks = {{0, {0x4C, 0x08}}, {41, {'S', 3}}}};
    chip.memories[1] = {.fill = 0};
    testsupport::MachineBuilder machine(1);
    machine.settings().stateFile = "state.json";
    machine.add(testsupport::conexantDevice("headset", chip)).setup.latencyUs = latencyUs;
    machine.addService({.name = L"audiosrv"});
    machine.addEndpoint(testsupport::headsetDefault(L"hs", L"Orvane Headset One"));
    return machine;
}

std::vector<std::uint8_t> code() {
    std::vector<std::uint8_t> bytes(patchBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

S37PatchBuilder firmware() {
    S37LayoutBlock layout{.version = 3,
                          .vendorId = testsupport::orvaneVendorId,
                          .productId = testsupport::headsetProductId};
    return S37PatchBuilder().recordBytes(32).firmware(1, 0).layout(layout).data(patchAddress,
                                                                                code());
}

// The HID path under which the scenario's headset appears.
QString headsetPath(const QString& scenario) {
    QProcess tool;
    tool.start(SCENARIO_PATHS_EXECUTABLE, {scenario, "3f2a", headsetPid});
    tool.waitForFinished(-1);
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

struct UpdateRun {
    std::int64_t reports = 0;
    double spanS = 0;
    double lateS = 0;
};

// One run of the host stand-in over a fresh machine; empty, with `failure` said, when the update
// did not succeed.
std::optional<UpdateRun> runUpdate(std::int64_t latencyUs, std::string& failure) {
    QTemporaryDir folder;
    const QString scenario = folder.filePath("machine.json");
    const QString firmwarePath = folder.filePath("firmware.s37");
    if (!headsetMachine(latencyUs).writeScenario(scenario) ||
        !firmware().write(firmwarePath.toStdString())) {
        failure = "cannot write the scenario or the firmware file";
        return std::nullopt;
    }
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SONOFLASH_MACHINE", scenario);
    host.setProcessEnvironment(environment);
    host.start(SONOFLASH_HOST_EXECUTABLE,
               {"--sonoflash", SONOFLASH_EXECUTABLE, "--host-path", headsetPath(scenario),
                "--host-vid", "3f2a", "--host-pid", headsetPid, "--chipManufacturer", "conexant",
                "--firmware", firmwarePath});
    if (!host.waitForFinished(-1) || host.exitCode() != 0) {
        failure = "the update failed: " + host.readAll().toStdString();
        return std::nullopt;
    }
    const auto state = testsupport::FinalState::read(folder.filePath("state.json"));
    const QJsonObject headset = state.device("headset");
    const std::vector<std::uint8_t> written = code();
    const QByteArray expected(reinterpret_cast<const char*>(written.data()), patchBytes);
    if (!state.violations("headset").isEmpty() ||
        state.conexantMemory("headset", 0).mid(patchAddress, patchBytes) != expected) {
        failure = "the chip saw violations, or its EEPROM lacks the code";
        return std::nullopt;
    }
    return UpdateRun{.reports = static_cast<std::int64_t>(headset["reports"].toDouble()),
                     .spanS = headset["reportSpanUs"].toDouble() / 1e6,
                     .lateS = headset["lateUs"].toDouble() / 1e6};
}

void conexantUpdate(benchmark::State& state) {
    const std::int64_t latencyUs = state.range(0);
    std::int64_t reports = 0;
    double wallSeconds = 0;
    double lateSeconds = 0;
    for (auto _ : state) {
        std::string failure;
        const auto run = runUpdate(latencyUs, failure);
        if (!run) {
            state.SkipWithError(failure.c_str());
            return;
        }
        reports += run->reports;
        const double wall = run->spanS - preparationPauseS;
        wallSeconds += wall;
        lateSeconds += run->lateS;
        state.SetIterationTime(wall);
    }
    const double runs = double(state.iterations());
    // The span starts as the first report is handled: the device's time in it is the rest's.
    const double deviceSeconds = double(reports - state.iterations()) * double(latencyUs) / 1e6;
    state.counters["reports"] = double(reports) / runs;
    state.counters["device_s"] = deviceSeconds / runs;
    state.counters["wall_s"] = wallSeconds / runs;
    if (latencyUs > 0) {
        state.counters["ours_%"] = 100 * (wallSeconds - deviceSeconds) / deviceSeconds;
        state.counters["sim_late_%"] = 100 * lateSeconds / deviceSeconds;
        bench::labelRegressions(state, {{"ours_%", 2.6, bench::RecordedFigure::Better::lower}});
    } else {
        state.counters["us/report"] = 1e6 * wallSeconds / double(reports);
        state.counters["sim_late_us/report"] = 1e6 * lateSeconds / double(reports);
        bench::labelRegressions(state, {{"us/report", 22, bench::RecordedFigure::Better::lower}});
    }
}

BENCHMARK(conexantUpdate)
    ->ArgName("latency_us")
    ->Arg(1000)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
