// MemoryAccess reading and writing the EEPROM of a simulated CX2070x without device latency.
//
// memoryAccess: 64 KiB of an EEPROM with a current layout ("S", version 3), which paces itself,
// so that the library makes no pauses. Each iteration also exchanges the same reports straight
// through the platform layer on a handle of its own; the difference is the time spent in the
// library per frame (`ours_us`).
//
// slowPath: 256 bytes of an EEPROM without a current layout, which the library reads and writes
// a byte a frame, pausing after each write frame (20 ms) and read request (6 ms); `ours_us` is
// what a frame takes beyond its pause.
//
// Measured (Release, taskset -c 2,3, the machine's other cores busy; the figures vary by some
// 20% from run to run):
//   memoryAccess/write:0  27,500 to 34,200 frames/s, ours_us 0.2 to 1.4 (the rest is the
//                         platform's round trip, device_us 29 to 36)
//   memoryAccess/write:1  29,600 to 35,900 frames/s, ours_us 0.9 at most
//   slowPath/write:0      166 frames/s, ours_us 27 (130 to 320 before a wait's last stretch
//                         yielded instead of sleeping past the host's timer slack)
//   slowPath/write:1      50 frames/s, ours_us 39 (160 to 370 before)
// Earlier this benchmark ran on an EEPROM without a current layout and counted 32 bytes a frame:
// the library's byte-a-frame pace with its 6 ms pauses showed as 197 ms a frame.

#include "bench/DirectHidFile.h"
#include "bench/RecordedFigure.h"
#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/discovery/CurrentDevice.h"
#include "cxaudio/transport/MemoryReportFrame.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/MachineBuilder.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using bench::RecordedFigure;

constexpr std::uint16_t vendorId = 0x3F2A;
constexpr std::uint16_t productId = 0x0A4F;
constexpr std::uint32_t eepromSize = 64 * 1024;
constexpr std::uint32_t payload = 32;
constexpr DWORD inputLength = 33;
constexpr DWORD outputLength = 37;
constexpr std::uint32_t framesPerPass = eepromSize / payload;
constexpr std::uint32_t slowPathBytes = 256;
// The library's pauses on an EEPROM without a current layout.
constexpr double slowWritePauseMs = 20;
constexpr double slowReadPauseMs = 6;

// A CX2070x headset with a 64 KiB EEPROM, its clock in real time, installed for the platform;
// `currentLayout`: its EEPROM's header has layout "S", version 3.
std::shared_ptr<sim::Machine> installCx2070x(bool currentLayout) {
    testsupport::MachineBuilder machine(1);
    testsupport::DeviceEntry headset;
    headset.setup.name = "headset";
    headset.setup.description.vendorId = vendorId;
    headset.setup.description.productId = productId;
    headset.setup.description.indexedStrings = {{41, L"CHAN_2070x"}};
    headset.setup.description.interfaces = {
        {.number = 3, .collections = {testsupport::conexantCollection(inputLength, outputLength)}}};
    QJsonObject eeprom{{"size", int(eepromSize)}};
    if (currentLayout)
        eeprom["blocks"] = QJsonArray{QJsonObject{{"address", 0}, {"hex", "4C08"}},
                                      QJsonObject{{"address", 41}, {"hex", "5303"}}};
    headset.chip = {{"kind", "cx2070x"}, {"memories", QJsonObject{{"0", eeprom}}}};
    machine.add(std::move(headset));
    return machine.install();
}

QJsonObject deviceState(const sim::Machine& machine) {
    return machine.finalState()["devices"].toArray().at(0).toObject();
}

std::size_t violationsOf(const sim::Machine& machine) {
    return static_cast<std::size_t>(deviceState(machine)["violations"].toArray().size());
}

// Reports the device has taken: output reports and reads alike.
std::int64_t reportsOf(const sim::Machine& machine) {
    return static_cast<std::int64_t>(deviceState(machine)["reports"].toDouble());
}

// The reports of one pass sent straight through the platform: `direction` as the library's.
class DirectReports {
public:
    explicit DirectReports(const sim::Machine& machine)
        : file(machine) {}

    bool pass(std::uint32_t direction) {
        const cxaudio::CxChipFamily& family = *cxaudio::ChipFamilyOfType(1);
        const cxaudio::CxMemoryLayout& eeprom = family.memoryLayout[0];
        std::vector<BYTE> data(payload, 0x5A);
        for (std::uint32_t address = 0; address < eepromSize; address += payload) {
            cxaudio::MemoryReport report = cxaudio::BuildMemoryReport(family, eeprom,
                                                                      {.direction = direction,
                                                                       .address = address,
                                                                       .count = payload,
                                                                       .data = data.data()});
            if (!file.transfer(true, report.data(), outputLength))
                return false;
            if (direction == cxaudio::AccessRead &&
                !file.transfer(false, answer.data(), inputLength))
                return false;
        }
        return true;
    }

    bool usable() const { return file.usable(); }

private:
    DirectHidFile file;
    cxaudio::MemoryReport answer{};
};

// The connected CX2070x, its EEPROM ready for writes when `direction` writes; none after an error
// given to `state`.
cxaudio::CxAudioHidDevice* connect(benchmark::State& state, std::uint32_t direction) {
    std::int32_t status = 0;
    cxaudio::CxAudioHidDevice* device = cxaudio::ConnectDeviceByIds(vendorId, productId, &status);
    if (!device) {
        state.SkipWithError("the CX2070x does not connect");
        return nullptr;
    }
    if (direction == cxaudio::AccessWrite && device->EepromPrepareForPatch() != cxaudio::StatusOk) {
        state.SkipWithError("the EEPROM is not prepared for writing");
        device->Release();
        cxaudio::DisconnectDevice();
        return nullptr;
    }
    return device;
}

void disconnect(benchmark::State& state, cxaudio::CxAudioHidDevice* device,
                const sim::Machine& machine) {
    device->Release();
    cxaudio::DisconnectDevice();
    if (violationsOf(machine) != 0)
        state.SkipWithError("the chip saw protocol violations");
}

void memoryAccess(benchmark::State& state) {
    const auto direction = static_cast<std::uint32_t>(state.range(0));
    const auto machine = installCx2070x(true);
    cxaudio::CxAudioHidDevice* device = connect(state, direction);
    if (!device)
        return;
    DirectReports direct(*machine);
    if (!direct.usable()) {
        state.SkipWithError("the CX2070x does not open straight through the platform");
        disconnect(state, device, *machine);
        return;
    }
    std::vector<BYTE> buffer(eepromSize, 0x5A);
    double throughLibrary = 0;
    double straight = 0;
    for (auto _ : state) {
        std::int32_t status = 0;
        const double ours = secondsOf([&] {
            status = device->MemoryAccess(direction, 0, 0, 0, eepromSize, buffer.data(), eepromSize,
                                          nullptr);
        });
        if (status != cxaudio::StatusOk) {
            state.SkipWithError("the memory access failed");
            break;
        }
        throughLibrary += ours;
        bool passed = false;
        straight += secondsOf([&] { passed = direct.pass(direction); });
        if (!passed) {
            state.SkipWithError("a report straight through the platform failed");
            break;
        }
        state.SetIterationTime(ours);
    }
    const double frames = double(state.iterations()) * framesPerPass;
    state.counters["frames/s"] = frames / throughLibrary;
    state.counters["device_us"] = straight / frames * 1e6;
    state.counters["ours_us"] = (throughLibrary - straight) / frames * 1e6;
    state.counters["ours_%"] = 100 * (throughLibrary - straight) / throughLibrary;
    disconnect(state, device, *machine);
    const bool write = direction == cxaudio::AccessWrite;
    bench::labelRegressions(
        state, {{"frames/s", write ? 31000.0 : 30000.0, RecordedFigure::Better::higher},
                {"ours_us", 2.0, RecordedFigure::Better::lower}});
}

void slowPath(benchmark::State& state) {
    const auto direction = static_cast<std::uint32_t>(state.range(0));
    const auto machine = installCx2070x(false);
    cxaudio::CxAudioHidDevice* device = connect(state, direction);
    if (!device)
        return;
    std::vector<BYTE> buffer(slowPathBytes, 0x5A);
    double seconds = 0;
    const std::int64_t reportsBefore = reportsOf(*machine);
    for (auto _ : state) {
        std::int32_t status = 0;
        const double elapsed = secondsOf([&] {
            status = device->MemoryAccess(direction, 0, 0, 0, slowPathBytes, buffer.data(),
                                          slowPathBytes, nullptr);
        });
        if (status != cxaudio::StatusOk) {
            state.SkipWithError("the memory access failed");
            break;
        }
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    const bool write = direction == cxaudio::AccessWrite;
    const double frames = double(reportsOf(*machine) - reportsBefore);
    state.counters["reports"] = frames / double(state.iterations());
    const double pauseMs = write ? slowWritePauseMs : slowReadPauseMs;
    state.counters["frames/s"] = frames / seconds;
    state.counters["pause_ms"] = pauseMs;
    state.counters["ours_us"] = (seconds / frames - pauseMs / 1e3) * 1e6;
    disconnect(state, device, *machine);
    bench::labelRegressions(state,
                            {{"frames/s", write ? 50.0 : 166.0, RecordedFigure::Better::higher},
                             {"ours_us", write ? 39.0 : 27.0, RecordedFigure::Better::lower}});
}

BENCHMARK(memoryAccess)
    ->ArgName("write")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(slowPath)->ArgName("write")->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
