// ApplyPatch in information mode reading a 128 KiB S37 file, against srec_cat reading the same
// file into a binary image. srec_cat is a process of its own: besides its time for the one file,
// start included, it reads the file 16 times in one process, and its time per file is what that
// takes beyond reading a file of one record.
//
// Recorded on 2026-12-18 (Release, 2 cores of a busy 8-core machine): ours_ms 0.42 and
// srec_cat_per_file/ours 9.6. The ratio against srec_cat's whole run (process start included)
// swings with the cost of a process start, so the one against its time per file is checked.

#include "bench/RecordedFigure.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "cxaudio/s37/PatchFileInfo.h"
#include "testsupport/files/TemporaryFile.h"
#include "tools/s37-patch/S37PatchBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr std::size_t fileBytes = 128 * 1024;
constexpr std::size_t recordBytes = 32;
// "S3", count, address, data, checksum, CR LF.
constexpr std::size_t lineLength = 2 + 2 + 8 + 2 * recordBytes + 2 + 2;
constexpr int copies = 16;

// Data from address 0 on; no byte is a magic byte, so the file is a valid CX20562 patch.
S37PatchBuilder patchOfSize(std::size_t bytes) {
    std::vector<std::uint8_t> data((bytes + lineLength - 1) / lineLength * recordBytes);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i % 64);
    S37PatchBuilder builder;
    builder.recordBytes(recordBytes).data(0, data);
    return builder;
}

template <class Call> double secondsOf(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// srec_cat reading `file` `copies` times, each at an address of its own, into a binary image;
// false when it fails or is missing.
bool srecCat(const std::filesystem::path& file, int copies, const std::filesystem::path& binary) {
    std::string command = "srec_cat";
    for (int copy = 0; copy < copies; ++copy)
        command += " '" + file.string() + "' -offset " + std::to_string(copy * 0x10000);
    command += " -o '" + binary.string() + "' -binary 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

void informationPass(benchmark::State& state) {
    const TemporaryFile file(patchOfSize(fileBytes).text());
    const TemporaryFile oneRecord(patchOfSize(1).text());
    // What srec_cat writes.
    const TemporaryFile binary;
    double ours = 0;
    double theirs = 0;
    double theirsRepeated = 0;
    double theirsOneRecord = 0;
    for (auto _ : state) {
        cxaudio::PatchFileInfo info;
        std::int32_t status = -1;
        const double pass = secondsOf([&] {
            status = cxaudio::ApplyPatch(0, 0, file.widePath(), nullptr, 0, &info, nullptr);
        });
        if (status != cxaudio::StatusOk) {
            state.SkipWithError("the information pass failed");
            break;
        }
        bool converted = false;
        theirs += secondsOf([&] { converted = srecCat(file.path(), 1, binary.path()); });
        theirsRepeated += secondsOf(
            [&] { converted = converted && srecCat(file.path(), copies, binary.path()); });
        theirsOneRecord += secondsOf(
            [&] { converted = converted && srecCat(oneRecord.path(), 1, binary.path()); });
        if (!converted) {
            state.SkipWithError("srec_cat failed (scripts/setup installs it)");
            break;
        }
        ours += pass;
        state.SetIterationTime(pass);
    }
    const double runs = double(state.iterations());
    const double theirsPerFile = (theirsRepeated - theirsOneRecord) / copies;
    state.counters["file_KiB"] = double(std::filesystem::file_size(file.path())) / 1024;
    state.counters["ours_ms"] = ours / runs * 1e3;
    state.counters["srec_cat_ms"] = theirs / runs * 1e3;
    state.counters["srec_cat_per_file_ms"] = theirsPerFile / runs * 1e3;
    state.counters["srec_cat/ours"] = theirs / ours;
    state.counters["srec_cat_per_file/ours"] = theirsPerFile / ours;
    using Better = bench::RecordedFigure::Better;
    bench::labelRegressions(
        state, {{"ours_ms", 0.42, Better::lower}, {"srec_cat_per_file/ours", 9.6, Better::higher}});
}

// A fixed count: each iteration also starts srec_cat three times, some 30 ms each.
BENCHMARK(informationPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

BENCHMARK_MAIN();
