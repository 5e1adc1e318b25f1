// The Flasher programming a 64 KiB image into the simulated Avnera chip at real clock speed. The
// run is paced by the waits its sequence prescribes; what it takes beyond them is the program's
// own overhead, reported as a share of the wall time beside the CPU time the process used.
//
// Recorded on 2026-12-18 (Release, 2 cores of a busy 8-core machine): wall_s 23.5 and cpu_s
// 0.13. The overhead is under 1 % of the wall time, where twice the figure is noise; the wall
// time catches a run that waits longer than it should, the CPU time one that works harder.

#include "avnera/Flasher.h"
#include "bench/RecordedFigure.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/HidAccess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using namespace avnera;
using namespace hid;

constexpr int imageSize = 64 * 1024;
constexpr int otherMemory = 2;

// Geometry header 0x3B 0x00: the chip's 128 KiB of memory, 16-byte pages.
QByteArray image() {
    QByteArray bytes(imageSize, '\0');
    for (int i = 0; i < imageSize; ++i)
        bytes[i] = char(i * 13 + i / 256);
    bytes[0] = char(0x3B);
    bytes[1] = 0;
    return bytes;
}

int unitsOf(int size, int unit) {
    return (size + unit - 1) / unit;
}

// Two register reads, the packets, one wait per unit of memory that is not erased, and the end.
double prescribedWaitSeconds(int size) {
    const int milliseconds = 2 * 100 + 20 * unitsOf(size, 256) + 1000 * unitsOf(size, 4096) + 2000;
    return milliseconds / 1000.0;
}

double processCpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

void programImage(benchmark::State& state) {
    const auto machine = testsupport::installAvneraHeadset({{"mode", "bootloader"}}, 1);
    std::shared_ptr<WindowsHidDevice> device = testsupport::openHidDevice(
        testsupport::waitForHidPath(*machine, testsupport::avneraBootloaderVendorId, 0x0100));
    if (!device) {
        state.SkipWithError("the bootloader does not open");
        return;
    }
    device->setUseWorkerThread(false);
    const QByteArray firmware = image();
    bool finished = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        Flasher flasher(std::move(device), "VID 0x3F2A, PID 0x0A4F");
        QObject::connect(&flasher, &Flasher::flashingFinished, [&] { finished = true; });
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        flasher.operate(firmware, otherMemory);
        wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds = processCpuSeconds() - cpuStart;
    }
    const testsupport::FinalState end(machine->finalState());
    if (!finished || !end.violations("headset").isEmpty() ||
        !end.memoryHex("headset").startsWith(QString::fromLatin1(firmware.toHex())))
        state.SkipWithError("the image was not programmed");
    const double prescribed = prescribedWaitSeconds(imageSize);
    state.counters["wall_s"] = wallSeconds;
    state.counters["waits_s"] = prescribed;
    state.counters["overhead_%"] = 100 * (wallSeconds - prescribed) / wallSeconds;
    state.counters["cpu_s"] = cpuSeconds;
    using Better = bench::RecordedFigure::Better;
    bench::labelRegressions(state,
                            {{"wall_s", 23.5, Better::lower}, {"cpu_s", 0.13, Better::lower}});
}

BENCHMARK(programImage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
