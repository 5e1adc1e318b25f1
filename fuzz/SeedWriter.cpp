// make-fuzz-seeds FOLDER: writes the seed inputs of every fuzz target into FOLDER/TARGET/,
// made by the same builders the tests use.

#include "sim/chips/conexant/ConexantFamily.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/MachineBuilder.h"
#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"
#include "tools/hostlink/CommandFrame.h"
#include "tools/s37-patch/S37PatchBuilder.h"
#include "tools/sfs-image/ImageFileWriter.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The package entry names below repeat these two IDs as 0a4f and 0a50; change them together.
constexpr quint16 hostProductId = 0x0A4F;
constexpr quint16 clientProductId = 0x0A50;

// mkpath also succeeds when the folder is already there, so a second run writes into the same
// folders.
QDir targetFolder(const QString& root, const QString& target) {
    QDir folder(root + "/" + target);
    if (!folder.mkpath("."))
        std::exit(1);
    return folder;
}

// Opening truncates an earlier seed of the same name. A write that takes fewer bytes than given
// counts as a failure and ends the program.
void write(const QDir& folder, const QString& name, const QByteArray& bytes) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// The version record carries the role, the descriptor record the vendor and product IDs, so one
// image gives something to find to both lookups of the hex text target.
QByteArray avneraImage(const QByteArray& role, quint16 productId) {
    return AvneraImageBuilder()
        .setGap(3)
        .addRecord(0x02, "data")
        .addVersionRecord("1.2.3", role)
        .addDeviceDescriptorRecord(0x0C, testsupport::orvaneVendorId, productId)
        .build();
}

void writeHexTextSeeds(const QString& root) {
    const QDir folder = targetFolder(root, "hex-text");
    write(folder, "host-image", hexImageText(avneraImage("host", hostProductId), {"image"}));
    // Has a version record but no device descriptor, and its check byte is spoilt on purpose.
    write(folder, "broken-check-byte",
          hexImageText(
              AvneraImageBuilder().addVersionRecord("1.0", "client").breakCheckByte().build()));
}

void writeFirmwarePackageSeeds(const QString& root) {
    const QDir folder = targetFolder(root, "firmware-package");
    const QList<QPair<QString, QByteArray>> entries{
        {"host-0a4f-256B.ef", hexImageText(avneraImage("host", hostProductId))},
        {"client-0a50-256B.ef", hexImageText(avneraImage("client", clientProductId))},
        {"readme.txt", "not an image"}};
    // The same three entries are written twice, compressed and stored, so that package reading
    // starts with a seed for each way an entry can be held.
    for (const bool compress : {true, false}) {
        const QString path = folder.filePath(compress ? "set-compressed" : "set-stored");
        if (!writeAvneraPackage(path, entries, compress))
            std::exit(1);
    }
}

void writeCommandStreamSeeds(const QString& root) {
    const QDir folder = targetFolder(root, "command-stream");
    const QByteArray commands =
        encodeCommand("start") + encodeCommand("pendingMessagesRequest") + encodeCommand("close");
    // No piece lengths: one byte at a time; then pieces of 3 and 9 bytes.
    write(folder, "byte-by-byte", QByteArray(1, '\0') + commands);
    // The first byte announces two lengths. The target adds 1 to each, so 0x02 and 0x08 give
    // pieces of 3 and 9 bytes, taken in turn until the stream ends.
    write(folder, "pieces", QByteArray("\x02\x02\x08", 3) + commands + encodeCommand("abort"));
    // The explicit length 4 is needed: the literal begins with a zero byte, where a constructor
    // without a length would stop and leave the array empty. The leading zero byte again means no
    // piece lengths, so this stream arrives byte by byte.
    write(folder, "oversized-frame",
          QByteArray(1, '\0') + QByteArray("\x00\x00\x10\x01", 4) + QByteArray(16, 'x') +
              encodeCommand("abort"));
}

void writeScenarioSeeds(const QString& root) {
    const QDir folder = targetFolder(root, "scenario");
    testsupport::MachineBuilder echo;
    echo.add(testsupport::echoHeadset());
    echo.addService({.name = L"audiosrv-helper", .dependsOn = {L"audiosrv"}});
    echo.addEndpoint(
        {.id = L"speakers", .name = L"Speakers", .device = "headset", .defaultFor = {0, 1}});
    // The builder is never installed here: only its scenario is written, as the JSON text that the
    // scenario target loads.
    write(folder, "echo-headset", QJsonDocument(echo.scenario()).toJson());

    testsupport::MachineBuilder wireless;
    wireless.add(testsupport::avneraDevice("base", testsupport::orvaneVendorId, hostProductId));
    wireless.add(
        testsupport::avneraDevice("headset", testsupport::orvaneVendorId, clientProductId));
    write(folder, "avnera-set", QJsonDocument(wireless.scenario()).toJson());

    testsupport::MachineBuilder conexant;
    testsupport::DeviceEntry device =
        testsupport::plainDevice("conexant", testsupport::orvaneVendorId, hostProductId);
    // Takes the first kind the family lists instead of naming one, so the list must not be empty.
    device.chip = {{"kind", QString::fromStdString(sim::ConexantFamily::kinds().front())}};
    conexant.add(std::move(device));
    write(folder, "conexant", QJsonDocument(conexant.scenario()).toJson());
}

// Four small images that differ in layout, partition count, completeness and version. Options not
// named in a call keep the defaults of SfsImageOptions.
void writeSfsImageSeeds(const QString& root) {
    const QDir folder = targetFolder(root, "sfs-image");
    const auto writeImage = [&](const char* name, const SfsImageOptions& options) {
        if (!writeImageFile(folder.filePath(name).toStdString(),
                            buildStandardSfsImage(options).bytes))
            std::exit(1);
    };
    writeImage("reno", {.partitionBlocks = 16, .filesPerPartition = 2, .fileBlocks = 1});
    writeImage("hudson-two-partitions", {.layout = SfsLayout::Hudson,
                                         .partitions = 2,
                                         .partitionBlocks = 16,
                                         .filesPerPartition = 2,
                                         .fileBlocks = 1});
    writeImage("partial",
               {.partitionBlocks = 16, .filesPerPartition = 1, .fileBlocks = 1, .partial = true});
    // Besides the version, this one sets the number of protected files to 0, which the other three
    // leave at its default.
    writeImage("before-version-3", {.version = 0x20000,
                                    .partitionBlocks = 16,
                                    .filesPerPartition = 1,
                                    .fileBlocks = 1,
                                    .protectedFiles = 0});
}

void writeS37PatchInfoSeeds(const QString& root) {
    const QDir folder = targetFolder(root, "s37-patch-info");
    const auto writePatch = [&](const char* name, const S37PatchBuilder& patch) {
        write(folder, name, QByteArray::fromStdString(patch.text()));
    };
    // The serial number is put at 0x100, the address the layout block names for it; change the two
    // together.
    writePatch("firmware",
               S37PatchBuilder()
                   .firmware(2, 5)
                   .layout({.vendorId = 0x3F2A, .productId = 0x0A4F, .serialNumberAddress = 0x100})
                   .serialNumber(0x100, "A1")
                   .deviceSignature('5'));
    writePatch("ram-patch", S37PatchBuilder().recordBytes(32).ramPatch().deviceSignature('0'));
    // Three data bytes at 0x10 and then nothing: the text stops without its closing record.
    writePatch("no-end-record", S37PatchBuilder().data(0x10, {1, 2, 3}).withoutEndRecord());
}

// Companion patches: runs of consecutive records that make one chunk, gaps that start another, and
// a run that goes back below an earlier one.
void writeS37RecordsSeeds(const QString& root) {
    const QDir folder = targetFolder(root, "s37-records");
    const auto writePatch = [&](const char* name, const S37PatchBuilder& patch) {
        write(folder, name, QByteArray::fromStdString(patch.text()));
    };
    const std::vector<std::uint8_t> registers{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
    // The first run ends at 0x1000 + 21 = 0x1015, far below 0x2000, so the second starts a new
    // chunk. Neither length is a multiple of 4: the target expects 21 bytes padded to 24 and 7
    // padded to 8.
    writePatch("two-chunks", S37PatchBuilder()
                                 .recordBytes(4)
                                 .data(0x1000, std::vector<std::uint8_t>(21, 0x5A))
                                 .data(0x2000, registers));
    // The first run ends at 0x4007, just where the third begins, but the run at 0x0FFC, which ends
    // at 0x1003, stands between them. The third therefore does not continue the run before it.
    writePatch("back-and-forth", S37PatchBuilder()
                                     .recordBytes(3)
                                     .data(0x4000, registers)
                                     .data(0x0FFC, registers)
                                     .data(0x4007, registers));
    // Seven bytes from 0xFFFFFFF8 fill the addresses up to 0xFFFFFFFE, so the end, 0xFFFFFFFF,
    // still fits in 32 bits.
    writePatch("top-of-address-space",
               S37PatchBuilder().data(0xFFFFFFF8, registers).withoutEndRecord());
}

// The restore target's chip has a 256-byte EEPROM (size code 0).
void writeEepromRestoreSeeds(const QString& root) {
    const QDir folder = targetFolder(root, "eeprom-restore");
    QByteArray image(256, '\0');
    // Only the low byte is kept: i = 36 gives 257, stored as 1. As 7 is odd, the 256 values all
    // differ, so a byte restored to the wrong place would not match its neighbour's.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7 + 5);
    // Set after the loop, which would overwrite them: the magic byte and size code 0, the same two
    // bytes the restore target's EEPROM starts with.
    image[0] = char(0x4C);
    image[1] = 0;
    write(folder, "valid", image);
    // Keeps the valid start but ends after 100 of the 256 bytes.
    write(folder, "short", image.left(100));
    // Full length again, 1 + 255 bytes; only the magic byte is replaced, by zero.
    write(folder, "not-valid", QByteArray(1, '\0') + image.mid(1));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds FOLDER\n");
        return 2;
    }
    // The argument comes in the system's local encoding, so a folder name beyond ASCII needs this
    // conversion.
    const QString root = QString::fromLocal8Bit(argv[1]);
    // Each writer fills a folder of its own, so their order does not matter. A failed write exits
    // from inside the writer with code 1 and leaves the seeds written before it in place; 0 is
    // returned only after all eight have run.
    writeHexTextSeeds(root);
    writeFirmwarePackageSeeds(root);
    writeCommandStreamSeeds(root);
    writeScenarioSeeds(root);
    writeSfsImageSeeds(root);
    writeS37PatchInfoSeeds(root);
    writeS37RecordsSeeds(root);
    writeEepromRestoreSeeds(root);
    return 0;
}
