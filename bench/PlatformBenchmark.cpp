// Overlapped HID writes through the platform layer to a simulated device, with a number of
// requests kept in flight as the program's completion thread does. Reports requests per second.
//
// Recorded on 2026-12-18 (Release, 2 cores of a busy 8-core machine), requests/s with 1, 8 and
// 32 in flight: 31,000, 81,000 and 85,000.

#include "bench/QuietHeadset.h"
#include "bench/RecordedFigure.h"
#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/HidAccess.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

namespace {

// Requests a second with `inFlight` requests in flight, as recorded above.
double recordedRequests(std::size_t inFlight) {
    if (inFlight == 1)
        return 31'000;
    return inFlight == 8 ? 81'000 : 85'000;
}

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
    const auto start = std::chrono::steady_clock::now();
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
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    CancelIoEx(file, nullptr);
    for (auto& request : requests) {
        DWORD ignored = 0;
        GetOverlappedResult(file, &request, &ignored, TRUE);
        CloseHandle(request.hEvent);
    }
    CloseHandle(file);
    state.counters["requests/s"] = static_cast<double>(completed) / elapsed.count();
    bench::labelRegressions(
        state, {{"requests/s", recordedRequests(inFlight), bench::RecordedFigure::Better::higher}});
}

BENCHMARK(overlappedWrites)->Arg(1)->Arg(8)->Arg(32)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
