// HandleImageFile on the largest image (4096 blocks, 16 MiB) against reading the same file once
// with cat into /dev/null, both from the page cache: the scan's time, cat's, and their ratio.
//
// Recorded on 2026-12-18 (Release, 2 cores of a busy 8-core machine): scan_ms 18.2 and scan/cat
// 2.7. The ratio swings between 1.1 and 3 with the load on the machine's other cores, which
// slows cat more than the scan; the figures are those of the quiet end, where it is highest.

#include "bench/RecordedFigure.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/SfsImageFile.h"
#include "testsupport/files/TemporaryFile.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

extern char** environ;

namespace {

// Two partitions filled with one-block files: the scan reads nearly every block.
SfsBuiltImage largestImage() {
    return buildStandardSfsImage({.layout = SfsLayout::Reno,
                                  .version = 0x30000,
                                  .partitions = 2,
                                  .partitionBlocks = 2040,
                                  .filesPerPartition = 2000,
                                  .fileBlocks = 1,
                                  .protectedFiles = 4,
                                  .blocks = SfsImageBuilder::maxBlocks});
}

// `cat path > /dev/null`, without a shell in between.
bool catToNull(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char cat[] = "cat";
    std::string argument = path;
    char* argv[] = {cat, argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

template <class Call> double secondsOf(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void scanAgainstCat(benchmark::State& state) {
    const TemporaryFile file(largestImage().bytes);
    const std::string path = file.path().string();
    // Read once so that both start from the page cache.
    if (!catToNull(path)) {
        state.SkipWithError("the image cannot be written and read");
        return;
    }
    cxaudio::SfsImageInfo info;
    double scanning = 0;
    double catting = 0;
    for (auto _ : state) {
        std::int32_t status = cxaudio::StatusOk;
        const double ours =
            secondsOf([&] { status = cxaudio::HandleImageFile(file.widePath(), &info); });
        bool catted = false;
        catting += secondsOf([&] { catted = catToNull(path); });
        if (status != cxaudio::StatusOk || !catted) {
            state.SkipWithError("the scan or cat failed");
            break;
        }
        scanning += ours;
        state.SetIterationTime(ours);
    }
    const double iterations = double(state.iterations());
    state.counters["scan_ms"] = scanning / iterations * 1e3;
    state.counters["cat_ms"] = catting / iterations * 1e3;
    state.counters["scan/cat"] = scanning / catting;
    using Better = bench::RecordedFigure::Better;
    bench::labelRegressions(state,
                            {{"scan_ms", 18.2, Better::lower}, {"scan/cat", 2.7, Better::lower}});
}

BENCHMARK(scanAgainstCat)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
