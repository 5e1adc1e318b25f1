// QuaZip reading every entry of a firmware package, through the read-ahead file the program
// gives it and, for comparison, through a QFile as the program once did: a well-formed package of
// two images, and the same package with a central directory entry that claims a 64 KiB extra
// field the file does not have.
//
// Recorded on 2026-12-18 (Release, 2 cores of a busy 8-core machine), packages read a second:
// well-formed 14,400 through the read-ahead file and 8,900 through a QFile; with the long extra
// field 248 and 3.5.

#include "bench/RecordedFigure.h"
#include "firmware/ReadAheadFile.h"
#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr quint16 vendorId = 0x3F2A;

QByteArray imageText(const QByteArray& role, quint16 pid) {
    return hexImageText(AvneraImageBuilder()
                            .addVersionRecord("1.0.0", role)
                            .addDeviceDescriptorRecord(0x0C, vendorId, pid)
                            .build(4096),
                        {"bench image"});
}

QByteArray wellFormedPackage(const QTemporaryDir& dir) {
    const QString path = dir.filePath("made.zip");
    if (!writeAvneraPackage(path, {{"Host_256B.ef", imageText("host", 0x0A4F)},
                                   {"Client_256B.ef", imageText("client", 0x0A50)}}))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString written(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

// The bytes of all entries, as far as QuaZip can read them.
qint64 readEveryEntry(QuaZip& archive) {
    qint64 total = 0;
    if (!archive.open(QuaZip::mdUnzip))
        return total;
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        QuaZipFile entry(&archive);
        if (entry.open(QIODevice::ReadOnly))
            total += entry.readAll().size();
    }
    return total;
}

qint64 readThroughReadAheadFile(const QString& path) {
    firmware::ReadAheadFile file(path);
    QuaZip archive(&file);
    return readEveryEntry(archive);
}

qint64 readThroughQFile(const QString& path) {
    QuaZip archive(path);
    return readEveryEntry(archive);
}

// Packages read a second, as recorded above.
constexpr double recordedReads(bool wellFormed, bool throughQFile) {
    if (wellFormed)
        return throughQFile ? 8'900 : 14'400;
    return throughQFile ? 3.5 : 248;
}

template <bool wellFormed, bool throughQFile> void readPackage(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray package = wellFormedPackage(dir);
    const QString path =
        written(dir, "bench.zip", wellFormed ? package : withLongExtraField(package));
    if (package.isEmpty() || path.isEmpty()) {
        state.SkipWithError("could not write the package");
        return;
    }
    qint64 bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        bytes = throughQFile ? readThroughQFile(path) : readThroughReadAheadFile(path);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["entry bytes"] = double(bytes);
    state.counters["reads/s"] = double(state.iterations()) / elapsed.count();
    bench::labelRegressions(state, {{"reads/s", recordedReads(wellFormed, throughQFile),
                                     bench::RecordedFigure::Better::higher}});
}

} // namespace

BENCHMARK_TEMPLATE(readPackage, true, false)->Name("WellFormed/ReadAheadFile");
BENCHMARK_TEMPLATE(readPackage, true, true)->Name("WellFormed/QFile");
BENCHMARK_TEMPLATE(readPackage, false, false)->Name("LongExtraField/ReadAheadFile");
BENCHMARK_TEMPLATE(readPackage, false, true)->Name("LongExtraField/QFile");

BENCHMARK_MAIN();
