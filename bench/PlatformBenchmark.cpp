// Overlapped HID writes through the platform layer to a simulated device, with a number of
// requests kept in flight as the program's completion thread does. Reports requests per second.

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "platform/simulated/MachineAccess.h"
#include "sim/EchoRegisterChip.h"
#include "sim/Machine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

constexpr DWORD reportLength = 65;

std::shared_ptr<sim::Machine> installMachine() {
    auto machine = std::make_shared<sim::Machine>();
    sim::UsbDescription description;
    description.vendorId = 0x3F2A;
    description.productId = 0x0A4F;
    description.interfaces = {
        {.collections = {{.capabilities = {.outputReportLength = reportLength}}}}};
    machine->addDevice(
        {.name = "headset",
         .description = description,
         .chip = std::make_unique<sim::EchoRegisterChip>(QJsonObject{{"echo", false}})});
    platform::simulated::MachineAccess::install(machine);
    return machine;
}

HANDLE openForWriting(const sim::Machine& machine) {
    const sim::DeviceTree tree = machine.deviceTree();
    for (const auto& entry : tree.interfaces()) {
        if (entry.interfaceClass == sim::hidInterfaceClass)
            return CreateFileW(entry.path.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
    }
    return INVALID_HANDLE_VALUE;
}

void overlappedWrites(benchmark::State& state) {
    const auto machine = installMachine();
    const HANDLE file = openForWriting(*machine);
    if (file == INVALID_HANDLE_VALUE) {
        state.SkipWithError("the device does not open");
        return;
    }
    const auto inFlight = static_cast<std::size_t>(state.range(0));
    std::vector<OVERLAPPED> requests(inFlight);
    std::vector<HANDLE> events;
    std::array<BYTE, reportLength> report{};
    for (auto& request : requests) {
        request.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        events.push_back(request.hEvent);
        if (!WriteFile(file, report.data(), reportLength, nullptr, &request) &&
            GetLastError() != ERROR_IO_PENDING)
            state.SkipWithError("a write was refused");
    }
    std::int64_t completed = 0;
    for (auto _ : state) {
        const DWORD signalled = WaitForMultipleObjects(static_cast<DWORD>(events.size()),
                                                       events.data(), FALSE, INFINITE) -
                                WAIT_OBJECT_0;
        OVERLAPPED& request = requests[signalled];
        DWORD written = 0;
        if (!GetOverlappedResult(file, &request, &written, FALSE) || written != reportLength)
            state.SkipWithError("a write failed");
        ++completed;
        WriteFile(file, report.data(), reportLength, nullptr, &request);
    }
    CancelIoEx(file, nullptr);
    for (auto& request : requests) {
        DWORD ignored = 0;
        GetOverlappedResult(file, &request, &ignored, TRUE);
        CloseHandle(request.hEvent);
    }
    CloseHandle(file);
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(completed), benchmark::Counter::kIsRate);
}

BENCHMARK(overlappedWrites)->Arg(1)->Arg(8)->Arg(32)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
