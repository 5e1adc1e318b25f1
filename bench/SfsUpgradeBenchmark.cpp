// An SFS upgrade (write and verify, as the updater asks for) of a 1 MiB image into a simulated
// CX20805 without device latency. Each iteration also sends as many commands straight through
// the platform layer as the upgrade sent, each one output report and one input report; the
// difference is the time spent in the library.

#include "cxaudio/CurrentDevice.h"
#include "cxaudio/PlanSfsUpgrade.h"
#include "cxaudio/StatusCode.h"
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "testsupport/Devices.h"
#include "testsupport/FinalState.h"
#include "testsupport/HidAccess.h"
#include "testsupport/MachineBuilder.h"
#include "tools/sfs-image/ImageFileWriter.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <filesystem>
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
        : file(CreateFileW(testsupport::hidPaths(machine).at(0).c_str(),
                           GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr))
        , event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~DirectCommands() {
        CloseHandle(event);
        CloseHandle(file);
    }

    bool send(double count) {
        std::array<BYTE, reportLength> command{1, 0};
        // Header: 4 data words, command 0x103; the module ID; four zeros.
        const std::array<BYTE, 8> head{4, 0, 0x03, 0x01, 0x00, 0x23, 0x2D, 0xB3};
        std::copy(head.begin(), head.end(), command.begin() + 2);
        for (double i = 0; i < count; ++i) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = event;
            ResetEvent(event);
            DWORD written = 0;
            if (!WriteFile(file, command.data(), reportLength, nullptr, &overlapped) &&
                GetLastError() != ERROR_IO_PENDING)
                return false;
            if (!GetOverlappedResult(file, &overlapped, &written, TRUE))
                return false;
            std::array<BYTE, reportLength> reply{1};
            if (!HidD_GetInputReport(file, reply.data(), reportLength))
                return false;
        }
        return true;
    }

    bool usable() const { return file != INVALID_HANDLE_VALUE; }

private:
    const HANDLE file;
    const HANDLE event;
};

template <class Call> double secondsOf(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void sfsUpgrade(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "sonoflash-bench-sfs-upgrade.bin";
    // Files fill the partition up to its padding's one block, so that the upgrade writes
    // nearly every block of the image.
    const SfsBuiltImage image = buildStandardSfsImage({.partitions = 1,
                                                       .partitionBlocks = imageBlocks - 8,
                                                       .filesPerPartition = 47,
                                                       .fileBlocks = 5,
                                                       .protectedFiles = 1,
                                                       .blocks = imageBlocks});
    if (!writeImageFile(path, image.bytes)) {
        state.SkipWithError("the image cannot be written");
        return;
    }
    const auto machine = installCx20805();
    std::int32_t status = 0;
    cxaudio::CxAudioHidDevice* device = cxaudio::ConnectDeviceByIds(
        testsupport::orvaneVendorId, testsupport::headsetProductId, &status);
    DirectCommands direct(*machine);
    if (!device || !direct.usable()) {
        state.SkipWithError("the CX20805 does not connect");
        return;
    }
    const std::wstring widePath = path.wstring();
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
                                         widePath.c_str(), nullptr);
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
    device->Release();
    cxaudio::DisconnectDevice();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

BENCHMARK(sfsUpgrade)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
