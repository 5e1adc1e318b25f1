// Round trips through WindowsHidDevice to a simulated device: a feature report sent and waited
// for, and an overlapped output report finished by the completion thread. Each iteration also
// makes the same request straight through the platform layer on a second handle; the
// difference between the two is the time spent in our code, reported beside the requests per
// second of the round trips through the device.
//
// Recorded on 2026-12-18 (Release, 2 cores of a busy 8-core machine), requests/s: feature reports
// in the calling thread 37,500, through the worker thread 31,000, output reports 26,000. Our own
// time is the difference of two times that each swing by several microseconds from run to run,
// and near zero in the calling thread: twice its figure is noise, so the rates are checked. With
// the worker, its brief spin after each request overlaps the straight request and may slow it,
// which makes our own time look smaller than it is: the rate against the calling thread's is the
// fairer comparison.

#include "bench/QuietHeadset.h"
#include "bench/RecordedFigure.h"
#include "hid/WindowsDeviceDescriptorHandle.h"
#include "hid/WindowsHidDevice.h"
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/HidAccess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace hid;
using Better = bench::RecordedFigure::Better;

// An echo-register write of four bytes at address 0x10, as data after the report ID.
std::vector<std::uint8_t> registerWrite() {
    std::vector<std::uint8_t> data(reportLength - 1);
    data[0] = 0x10;
    data[2] = 4;
    return data;
}

// The same request through our device and straight through the platform layer.
class RoundTrips {
public:
    RoundTrips(benchmark::State& state, const sim::Machine& machine)
        : state(state)
        , descriptor(
              std::make_shared<WindowsDeviceDescriptorHandle>(testsupport::hidPaths(machine).at(0)))
        , device(descriptor)
        , file(testsupport::openFirstCollection()) {
        if (!device.open_impl(3, 3, descriptor) || file == INVALID_HANDLE_VALUE)
            state.SkipWithError("the device does not open");
    }
    ~RoundTrips() { CloseHandle(file); }

    template <class Ours, class Direct> void run(Ours ours, Direct direct) {
        for (auto _ : state) {
            const double oursSeconds = secondsOf(ours);
            throughDevice += oursSeconds;
            straight += secondsOf(direct);
            state.SetIterationTime(oursSeconds);
        }
        const auto count = static_cast<double>(state.iterations());
        state.counters["requests/s"] = count / throughDevice;
        state.counters["device_us"] = straight / count * 1e6;
        state.counters["ours_us"] = (throughDevice - straight) / count * 1e6;
        state.counters["ours_%"] = 100 * (throughDevice - straight) / throughDevice;
    }

    benchmark::State& state;
    const std::shared_ptr<WindowsDeviceDescriptorHandle> descriptor;
    WindowsHidDevice device;
    const HANDLE file;

private:
    template <class Call> static double secondsOf(Call call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    double throughDevice = 0;
    double straight = 0;
};

void featureRoundTrips(benchmark::State& state) {
    const auto machine = installQuietHeadset();
    RoundTrips trips(state, *machine);
    trips.device.setUseWorkerThread(state.range(0) != 0);
    std::vector<std::uint8_t> report{2};
    const std::vector<std::uint8_t> data = registerWrite();
    report.insert(report.end(), data.begin(), data.end());
    const auto pooled = std::make_shared<std::vector<std::uint8_t>>(report);
    trips.run(
        [&] {
            if (!trips.device.setFeature(2, pooled).get().success)
                state.SkipWithError("a feature request failed");
        },
        [&] { HidD_SetFeature(trips.file, report.data(), reportLength); });
    const double recorded = state.range(0) != 0 ? 31'000 : 37'500;
    bench::labelRegressions(state, {{"requests/s", recorded, Better::higher}});
}

void outputReportRoundTrips(benchmark::State& state) {
    const auto machine = installQuietHeadset();
    RoundTrips trips(state, *machine);
    const auto data = std::make_shared<std::vector<std::uint8_t>>(registerWrite());
    std::vector<std::uint8_t> report(reportLength);
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    trips.run(
        [&] {
            if (!trips.device.setReport(1, data).get().success)
                state.SkipWithError("a write failed");
        },
        [&] {
            DWORD written = 0;
            WriteFile(trips.file, report.data(), reportLength, nullptr, &overlapped);
            WaitForSingleObject(overlapped.hEvent, INFINITE);
            GetOverlappedResult(trips.file, &overlapped, &written, FALSE);
        });
    CloseHandle(overlapped.hEvent);
    bench::labelRegressions(state, {{"requests/s", 26'000, Better::higher}});
}

BENCHMARK(featureRoundTrips)->ArgName("worker")->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(outputReportRoundTrips)->UseManualTime();

} // namespace
