/*
 * Checks that a file has the size of an image, opens it and has it scanned into an information
 * record. HandleImageFile goes through scanImageFile, which measures the file, opens it a second
 * time for the scan and closes it. scanOpenImage supplies the single block buffer, which the scan
 * refills through ReadImageFileBlock.
 */
#include "cxaudio/sfs/SfsImageFile.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/SfsImageScan.h"
#include "platform/RuntimeFiles.h"

#include <memory>
#include <new>

namespace cxaudio {
namespace {

bool isImageSize(std::uint64_t size) {
    return size != 0 && size % sfsBlockSize == 0 && size / sfsBlockSize <= sfsMaxBlocks;
}

// Scans the open image into `info`; the buffer is the only memory it takes.
std::int32_t scanOpenImage(std::FILE* file, std::uint32_t blockCount, SfsImageInfo& info) {
    // The non-throwing new turns a lack of memory into a status, so scanImageFile still reaches
    // its fclose.
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[sfsBlockSize]);
    if (!buffer) {
        LogMessage(LogSfsError, "HandleImageFile::malloc(SFS_BLOCKSIZE)");
        return StatusInsufficientMemory;
    }
    return SfsImageScan(file, blockCount, SfsImageScan::Block(buffer.get(), sfsBlockSize), info)
        .Run();
}

std::int32_t scanImageFile(const WCHAR* path, SfsImageInfo& info) {
    const std::uint64_t size = GetFileSize(path);
    // Rounded up for the log: 5000 bytes show as 2 blocks, though isImageSize then refuses them.
    // Past that check the division is exact and the count at most 4096.
    const std::uint64_t blockCount = (size + sfsBlockSize - 1) / sfsBlockSize;
    LogValue(LogSfs, "HandleImageFile: file size", static_cast<std::int32_t>(size));
    LogValue(LogSfs, "HandleImageFile: # of blocks", static_cast<std::int32_t>(blockCount));
    // More blocks than a flash holds cannot be numbered.
    if (!isImageSize(size))
        return StatusSizeConflict;

    LogMessage(LogSfs, "HandleImageFile: ====== opening file =========");
    std::FILE* file = _wfopen(path, L"rb");
    if (!file) {
        LogWideText(LogSfsError, "HandleImageFile::fopen", path);
        return StatusFileOpenError;
    }
    const std::int32_t status = scanOpenImage(file, static_cast<std::uint32_t>(blockCount), info);
    // A scan failure outranks a close failure, so the first cause is the one reported.
    if (std::fclose(file) != 0) {
        LogMessage(LogSfsError, "HandleImageFile::fclose");
        return status == StatusOk ? StatusFileCloseError : status;
    }
    return status;
}

} // namespace

std::uint64_t GetFileSize(const WCHAR* path) {
    if (!path)
        return 0;
    std::FILE* file = _wfopen(path, L"rb");
    if (!file)
        return 0;
    // The 64-bit calls are needed because a long has 32 bits on Windows. A failed seek or tell
    // gives -1, which is returned as size 0.
    const long long size = _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
    // Only read: closing cannot lose anything.
    std::fclose(file);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

std::int32_t ReadImageFileBlock(std::FILE* file, std::uint32_t block, std::uint8_t* buffer,
                                std::uint32_t bufferSize) {
    if (!file || !buffer || block >= sfsMaxBlocks || bufferSize < sfsBlockSize)
        return StatusInvalidParameter;
    // Below 16 MiB: a long holds every offset.
    const long offset = static_cast<long>(block * sfsBlockSize);
    LogValueChange(LogSfs, "Reading block at offset", static_cast<std::int32_t>(block), offset);
    if (std::fseek(file, offset, SEEK_SET) != 0) {
        LogValue(LogSfsError, "ReadImageFileBlock::fseek", offset);
        return StatusFileReadError;
    }
    // Elements of one byte make the result a byte count, so a short read can be logged exactly.
    const std::size_t read = std::fread(buffer, 1, sfsBlockSize, file);
    if (read != sfsBlockSize) {
        LogValue(LogSfsError, "ReadImageFileBlock::fread bytes read",
                 static_cast<std::int32_t>(read));
        return StatusFileReadError;
    }
    return StatusOk;
}

std::int32_t HandleImageFile(const WCHAR* path, SfsImageInfo* info) {
    // A local record gives the scan a target even when the caller passes no info.
    SfsImageInfo found;
    const std::int32_t status = scanImageFile(path, found);
    if (info)
        *info = found;
    return status;
}

} // namespace cxaudio
