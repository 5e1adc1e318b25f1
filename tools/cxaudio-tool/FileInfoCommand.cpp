/*
 * Prints what the library finds in a firmware file. Run() looks at the first two bytes to choose
 * between the two Show functions; each has the library fill an info structure, and prints it to
 * standard output if the status is OK. Otherwise failure() writes the status name to standard
 * error and supplies the exit code.
 */
#include "tools/cxaudio-tool/FileInfoCommand.h"

#include "cxaudio/core/StatusCode.h"
#include "cxaudio/device/GetPatchFileInfo.h"
#include "cxaudio/sfs/SfsImageFile.h"
#include "tools/cxaudio-tool/ExitCode.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

// An S37 record starts with "S" and its type digit; an SFS image starts with its "SFS" tag.
bool startsWithS37Record(const std::string& path) {
    // A file that cannot be opened or has fewer than two bytes makes the read fail and gives
    // false. It is then handled as an SFS image, and the library's status for it is what the user
    // sees.
    std::ifstream file(path, std::ios::binary);
    char start[2] = {};
    // The second byte decides for files that start with "S": "S0" is a patch file, while "SF" is
    // not. The cast is needed because isdigit() is undefined for negative char values.
    return file.read(start, sizeof start) && (start[0] == 'S' || start[0] == 's') &&
           std::isdigit(static_cast<unsigned char>(start[1]));
}

// Returns the exit code so that callers can report and leave in one statement.
int failure(const char* what, std::int32_t status) {
    std::fprintf(stderr, "cxaudio-tool: info: %s: %s\n", what, cxaudio::GetStatusName(status));
    return ExitLibraryFailure;
}

// The order of the tests matters when several flags are set: full goes before complete, and
// complete before partial.
const char* imageKind(std::uint32_t flags) {
    if (flags & cxaudio::SfsImageFull)
        return "full";
    if (flags & cxaudio::SfsImageComplete)
        return "complete";
    if (flags & cxaudio::SfsImagePartial)
        return "partial";
    return "unknown";
}

// Reads other bits of the same flags as imageKind(); reno goes first if both layouts are set.
const char* imageLayout(std::uint32_t flags) {
    if (flags & cxaudio::SfsImageReno)
        return "reno";
    if (flags & cxaudio::SfsImageHudson)
        return "hudson";
    return "unknown";
}

void printExtent(const char* name, const cxaudio::SfsExtent& extent) {
    // Names are padded to 16 columns to align the figures; the longest in use, "uart bootloader",
    // has 15 characters.
    std::printf("    %-16s first %u, %u block(s)\n", name, extent.first, extent.count);
}

void printPartition(std::uint32_t index, const cxaudio::SfsPartitionRecord& partition) {
    std::printf("  partition %u: %u file(s)\n", index, partition.fileCount);
    printExtent("rom bootloader", partition.romBootloader);
    printExtent("image", partition.image);
    printExtent("chunk", partition.chunk);
    printExtent("uart bootloader", partition.uartBootloader);
    printExtent("i2c bootloader", partition.i2cBootloader);
    printExtent("encapsulation", partition.encapsulation);
    printExtent("padding", partition.padding);
    printExtent("end", partition.end);
}

} // namespace

FileInfoCommand::FileInfoCommand(std::string path)
    : path_(std::move(path)) {}

int FileInfoCommand::Run() {
    // The content decides, not the file name's extension.
    return startsWithS37Record(path_) ? ShowPatchFile() : ShowSfsImage();
}

int FileInfoCommand::ShowPatchFile() {
    cxaudio::PatchFileInfo info;
    const std::int32_t status =
        cxaudio::GetPatchFileInfo(std::filesystem::path(path_).wstring().c_str(), &info);
    if (status != cxaudio::StatusOk)
        return failure("S37 patch file", status);
    std::printf("S37 patch file\n");
    std::printf("  file type: %u\n  file family: %u\n", info.fileType, info.fileFamily);
    std::printf("  data records: %u\n  end records: %u\n  data bytes: %u\n", info.dataRecordCount,
                info.endRecordCount, info.dataByteCount);
    std::printf("  highest address: 0x%08x\n", info.highestAddress);
    std::printf("  firmware version: %u.%u\n", info.firmwareMajor, info.firmwareMinor);
    // Layout version 0 stands for a file without a layout. The IDs and the serial number's place
    // are then left out, and the command still succeeds.
    if (info.layoutVersion == 0) {
        std::printf("  layout: none\n");
        return ExitSuccess;
    }
    std::printf("  layout: version %u, signature '%c'\n", info.layoutVersion, info.layoutSignature);
    std::printf("  IDs: vendor %04x, product %04x, revision %04x\n", info.vendorId, info.productId,
                info.revisionId);
    std::printf("  serial number: address 0x%04x, length %u\n", info.serialNumberAddress,
                info.serialNumberLength);
    return ExitSuccess;
}

int FileInfoCommand::ShowSfsImage() {
    cxaudio::SfsImageInfo info;
    const std::int32_t status =
        cxaudio::HandleImageFile(std::filesystem::path(path_).wstring().c_str(), &info);
    if (status != cxaudio::StatusOk)
        return failure("SFS image", status);
    std::printf("SFS image\n");
    std::printf("  layout: %s\n  version: 0x%08x\n  kind: %s\n", imageLayout(info.flags),
                info.version, imageKind(info.flags));
    std::printf("  headers: %u, partitions: %u, partition size: %u block(s), file system: %u "
                "block(s)\n",
                info.headerCount, info.partitionCount, info.partitionSize, info.sfsSize);
    // At least one and at most two partitions are printed: a count of 0 or 1 shows one, and a
    // count of 5 shows two, although the line above still says 5. The index thus stays at 0 or 1.
    const std::uint32_t shown = info.partitionCount < 2 ? 1 : 2;
    for (std::uint32_t index = 0; index < shown; ++index)
        printPartition(index, info.partitions[index]);
    std::printf("  protected: first %u, %u block(s), %u file(s)\n", info.firstProtectedBlock,
                info.protectedBlocks, info.protectedFileCount);
    return ExitSuccess;
}
