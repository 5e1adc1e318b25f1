// MemoryAccess reading and writing 64 KiB of a simulated CX2070x EEPROM without device latency.
// Each iteration also exchanges the same reports straight through the platform layer on a
// handle of its own; the difference is the time spent in the library per frame.

#include "bench/DirectHidFile.h"
#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/discovery/CurrentDevice.h"
#include "cxaudio/transport/MemoryReportFrame.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/MachineBuilder.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr std::uint16_t vendorId = 0x3F2A;
constexpr std::uint16_t productId = 0x0A4F;
constexpr std::uint32_t eepromSize = 64 * 1024;
constexpr std::uint32_t payload = 32;
constexpr DWORD inputLength = 33;
constexpr DWORD outputLength = 37;
constexpr std::uint32_t framesPerPass = eepromSize / payload;

// A CX2070x headset with a 64 KiB EEPROM, its clock in real time, installed for the platform.
std::shared_ptr<sim::Machine> installCx2070x() {
    testsupport::MachineBuilder machine(1);
    testsupport::DeviceEntry headset;
    headset.setup.name = "headset";
    headset.setup.description.vendorId = vendorId;
    headset.setup.description.productId = productId;
    headset.setup.description.indexedStrings = {{41, L"CHAN_2070x"}};
    headset.setup.description.interfaces = {
        {.number = 3, .collections = {testsupport::conexantCollection(inputLength, outputLength)}}};
    headset.chip = {{"kind", "cx2070x"},
                    {"memories", QJsonObject{{"0", QJsonObject{{"size", int(eepromSize)}}}}}};
    machine.add(std::move(headset));
    return machine.install();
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

void memoryAccess(benchmark::State& state) {
    const auto direction = static_cast<std::uint32_t>(state.range(0));
    const auto machine = installCx2070x();
    std::int32_t status = 0;
    cxaudio::CxAudioHidDevice* device = cxaudio::ConnectDeviceByIds(vendorId, productId, &status);
    DirectReports direct(*machine);
    if (!device || !direct.usable()) {
        state.SkipWithError("the CX2070x does not connect");
        return;
    }
    std::vector<BYTE> buffer(eepromSize, 0x5A);
    double throughLibrary = 0;
    double straight = 0;
    for (auto _ : state) {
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
    device->Release();
    cxaudio::DisconnectDevice();
}

BENCHMARK(memoryAccess)
    ->ArgName("write")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
