// Overlapped HID writes through the platform layer to a simulated device, with a number of
// requests kept in flight as the program's completion thread does. Reports requests per second.

#include "bench/QuietHeadset.h"
#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/HidAccess.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

void overlappedWrites(benchmark::State& state) {
    const auto machine = installQuietHeadset();
    const HANDLE file = testsupport::openFirstCollection(GENERIC_WRITE);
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
