// soak [CYCLES]: one sonoflash process through CYCLES update runs (1000 by default), every run's
// outcome checked; fails when resident memory grows by more than 2 MB, or threads or open
// descriptors grow, between the tenth run and the last.

#include "tests/soak/SoakRun.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void printFigures(const SoakRun& soak, int cycles) {
    const ProcessFigures& tenth = soak.afterTenthRun();
    const ProcessFigures& last = soak.afterLastRun();
    std::printf("%-24s%15s%15s%10s\n", "", "after run 10",
                qPrintable(QStringLiteral("after run %1").arg(cycles)), "growth");
    std::printf("%-24s%15lld%15lld%10lld\n", "resident memory (kB)", tenth.residentKilobytes,
                last.residentKilobytes, last.residentKilobytes - tenth.residentKilobytes);
    if (!SoakRun::residentMemoryJudged)
        std::printf("  (not judged under a sanitizer)\n");
    std::printf("%-24s%15d%15d%10d\n", "threads", tenth.threads, last.threads,
                last.threads - tenth.threads);
    std::printf("%-24s%15d%15d%10d\n", "  of Qt's thread pool", tenth.pooledThreads,
                last.pooledThreads, last.pooledThreads - tenth.pooledThreads);
    std::printf("%-24s%15d%15d%10d\n", "open descriptors", tenth.descriptors, last.descriptors,
                last.descriptors - tenth.descriptors);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    bool valid = true;
    const int cycles = arguments.size() > 1 ? arguments[1].toInt(&valid) : 1000;
    if (!valid || cycles <= 10 || arguments.size() > 2) {
        std::fprintf(stderr, "usage: soak [CYCLES] (more than 10, 1000 by default)\n");
        return 2;
    }
    SoakRun soak(cycles);
    const bool passed = soak.run();
    std::printf("soak: %d runs of one sonoflash process\n", cycles);
    printFigures(soak, cycles);
    for (const QString& failure : soak.failures())
        std::printf("FAILED: %s\n", qPrintable(failure));
    std::printf("soak %s\n", passed ? "passed" : "failed");
    return passed ? 0 : 1;
}
