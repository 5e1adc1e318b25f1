// EepromPatch writing and verifying a 32 KiB firmware file into a simulated CX2070x whose
// device takes 1 ms for each report, at real clock speed: the time the device needs is the
// report count times 1 ms; what the run takes beyond that is ours. Of that, the machine tells how
// long its worker took up the reports after their latency (`sim_late_%`): the simulation's own
// delay, which no program could spare.
//
// Recorded on 2 busy cores (taskset -c 2,3), 1,931 reports: ours_% 3.4, of which the
// simulation's delay 1.1 (before the machine's waits yielded their last stretch: 10, of which 9).

#include "bench/RecordedFigure.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/discovery/CurrentDevice.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "testsupport/conexant/ConexantMachine.h"
#include "testsupport/files/TemporaryFile.h"
#include "testsupport/machine/MachineBuilder.h"
#include "tools/s37-patch/S37PatchBuilder.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr std::uint16_t vendorId = 0x3F2A;
constexpr std::uint16_t productId = 0x0A4F;
constexpr std::int64_t latencyUs = 1000;
constexpr std::uint32_t patchBytes = 32 * 1024;

// A valid 64 KiB EEPROM on an older CX2070x, which takes firmware files.
std::shared_ptr<sim::Machine> installSlowCx2070x() {
    conexant_machine::HidDevice headset;
    headset.vendorId = vendorId;
    headset.productId = productId;
    // Its layout "S", version 3, spares it the EEPROM pauses of older layouts.
    const QJsonArray validHeader{QJsonObject{{"address", 0}, {"hex", "4C08"}},
                                 QJsonObject{{"address", 41}, {"hex", "5303"}}};
    // Registers at 0: chip version 0 is an older CX2070x.
    headset.chip = {
        {"kind", "cx2070x"},
        {"memories", QJsonObject{{"0", QJsonObject{{"size", 65536}, {"blocks", validHeader}}},
                                 {"1", QJsonObject{{"fill", 0}}}}}};
    testsupport::MachineBuilder machine(1);
    machine.add(conexant_machine::deviceEntry(headset)).setup.latencyUs = latencyUs;
    return machine.install();
}

TemporaryFile firmwareFile() {
    std::vector<std::uint8_t> code(patchBytes - 2048);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<std::uint8_t>(i * 7);
    return TemporaryFile(S37PatchBuilder().recordBytes(32).firmware(1, 0).data(2048, code).text());
}

QJsonObject headsetState(const sim::Machine& machine) {
    return machine.finalState()["devices"].toArray().at(0).toObject();
}

void eepromPatch(benchmark::State& state) {
    const auto machine = installSlowCx2070x();
    std::int32_t status = 0;
    cxaudio::CxAudioHidDevice* device = cxaudio::ConnectDeviceByIds(vendorId, productId, &status);
    if (!device) {
        state.SkipWithError("the CX2070x does not connect");
        return;
    }
    const TemporaryFile firmware = firmwareFile();
    double seconds = 0;
    std::int64_t reports = 0;
    double lateSeconds = 0;
    for (auto _ : state) {
        const QJsonObject before = headsetState(*machine);
        const auto start = std::chrono::steady_clock::now();
        status = device->EepromPatch(cxaudio::PatchWrite | cxaudio::PatchVerify,
                                     firmware.widePath(), nullptr);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != cxaudio::StatusOk) {
            state.SkipWithError(("the patch failed: " + std::to_string(status)).c_str());
            break;
        }
        seconds += elapsed;
        const QJsonObject after = headsetState(*machine);
        reports +=
            static_cast<std::int64_t>(after["reports"].toDouble() - before["reports"].toDouble());
        lateSeconds += (after["lateUs"].toDouble() - before["lateUs"].toDouble()) / 1e6;
        state.SetIterationTime(elapsed);
    }
    const double deviceSeconds = double(reports) * latencyUs / 1e6;
    state.counters["reports"] = double(reports) / double(state.iterations());
    state.counters["device_s"] = deviceSeconds / double(state.iterations());
    state.counters["ours_%"] = 100 * (seconds - deviceSeconds) / deviceSeconds;
    state.counters["sim_late_%"] = 100 * lateSeconds / deviceSeconds;
    bench::labelRegressions(state, {{"ours_%", 3.4, bench::RecordedFigure::Better::lower}});
    device->Release();
    cxaudio::DisconnectDevice();
}

BENCHMARK(eepromPatch)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
