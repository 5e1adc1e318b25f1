// An SFS upgrade (write and verify, as the updater asks for) of a 1 MiB image into a simulated
// CX20805 without device latency. Each iteration also sends as many commands straight through
// the platform layer as the upgrade sent, each one output report and one input report; the
// difference is the time spent in the library.
//
// Recorded on 2026-12-18 (Release, 2 cores of a busy 8-core machine): blocks/s 198. The library's
// share (ours_%) is a few percent either way, below the noise of the straight commands, so twice
// its figure means nothing; the rate shows the library's speed.

#include "bench/DirectHidFile.h"
#include "bench/RecordedFigure.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/discovery/CurrentDevice.h"
#include "cxaudio/sfs/PlanSfsUpgrade.h"
#include "platform/HidClassDriver.h"
#include "testsupport/files/TemporaryFile.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/MachineBuilder.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

constexpr std::uint16_t imageBlocks = 256;
constexpr DWORD reportLength = 62;

std::shared_ptr<sim::Machine> installCx20805() {
    testsupport::MachineBuilder machine(1);
    machine.add(testsupport::cx20805Device());
    return machine.install();
}

double commandsTaken(const sim::Machine& machine) {
    return testsupport::FinalState(machine.finalState()).chip("headset")["commands"].toDouble();
}

// Firmware version commands straight through the platform, each answered before the next.
class DirectCommands {
public:
    explicit DirectCommands(const sim::Machine& machine)
        : file(machine) {}

    bool send(double count) {
        std::array<BYTE, reportLength> command{1, 0};
        // Header: 4 data words, command 0x103; the module ID; four zeros.
        const std::array<BYTE, 8> head{4, 0, 0x03, 0x01, 0x00, 0x23, 0x2D, 0xB3};
        std::copy(head.begin(), head.end(), command.begin() + 2);
        for (double i = 0; i < count; ++i) {
            if (!file.transfer(true, command.data(), reportLength))
                return false;
            std::array<BYTE, reportLength> reply{1};
            if (!HidD_GetInputReport(file.handle(), reply.data(), reportLength))
                return false;
        }
        return true;
    }

    bool usable() const { return file.usable(); }

private:
    DirectHidFile file;
};

void sfsUpgrade(benchmark::State& state) {
    // Files fill the partition up to its padding's one block, so that the upgrade writes
    // nearly every block of the image.
    const SfsBuiltImage image = buildStandardSfsImage({.partitions = 1,
                                                       .partitionBlocks = imageBlocks - 8,
                                                       .filesPerPartition = 47,
                                                       .fileBlocks = 5,
                                                       .protectedFiles = 1,
                                                       .blocks = imageBlocks});
    const TemporaryFile file(image.bytes);
    const auto machine = installCx20805();
    std::int32_t status = 0;
    cxaudio::CxAudioHidDevice* device = cxaudio::ConnectDeviceByIds(
        testsupport::orvaneVendorId, testsupport::headsetProductId, &status);
    DirectCommands direct(*machine);
    if (!device || !direct.usable()) {
        state.SkipWithError("the CX20805 does not connect");
        return;
    }
    std::uint32_t processed = 0;
    device->SetProgressCallback(&processed,
                                [](void* context, std::uint32_t bytes, cxaudio::CxTransferResult*) {
                                    *static_cast<std::uint32_t*>(context) = bytes;
                                    return 0;
                                });
    double throughLibrary = 0;
    double straight = 0;
    double blocks = 0;
    for (auto _ : state) {
        const double commandsBefore = commandsTaken(*machine);
        const double ours = secondsOf([&] {
            status = device->EepromPatch(cxaudio::sfsUpgradeWrite | cxaudio::sfsUpgradeVerify,
                                         file.widePath(), nullptr);
        });
        if (status != cxaudio::StatusOk) {
            state.SkipWithError("the upgrade failed");
            break;
        }
        throughLibrary += ours;
        blocks += processed / 4096.0;
        const double commands = commandsTaken(*machine) - commandsBefore;
        bool sent = false;
        straight += secondsOf([&] { sent = direct.send(commands); });
        if (!sent) {
            state.SkipWithError("a command straight through the platform failed");
            break;
        }
        state.counters["commands"] = commands;
        state.SetIterationTime(ours);
    }
    state.counters["blocks/s"] = blocks / throughLibrary;
    state.counters["ours_%"] = 100 * (throughLibrary - straight) / throughLibrary;
    bench::labelRegressions(state, {{"blocks/s", 198, bench::RecordedFigure::Better::higher}});
    device->Release();
    cxaudio::DisconnectDevice();
}

BENCHMARK(sfsUpgrade)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
