/*
 * Reads an image block by block and condenses it into the caller's SfsImageInfo. The two header
 * blocks come first, since the version, flags and bootloader positions taken from them decide how
 * the remaining blocks are walked and recorded. The walk then hands each structure to recordBlock,
 * which files it under the current partition, and a PADDING moves recording on to the second one.
 * All stages share one block buffer, so whatever is needed from a block must be taken before the
 * next read.
 */
#include "cxaudio/sfs/SfsImageScan.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/SfsBlockWalk.h"
#include "cxaudio/sfs/SfsImageFile.h"

#include <algorithm>

namespace cxaudio {
namespace {

// Blocks 0 and 1 are the headers; structures start after them.
constexpr std::uint32_t headerBlocks = 2;

// Where the partitioned area's first and last blocks are in a header.
constexpr std::size_t areaFirstOffset = 44;
constexpr std::size_t areaLastOffset = 46;
constexpr std::size_t sfsSizeOffset = 6;

using HeaderBytes = std::span<const std::uint8_t, sfsHeaderSize>;

// Each character of a FILE ID is 6 bits, from bit 8 on, shown from the blank up.
void fileIdText(std::uint32_t packed, char (&text)[5]) {
    // The shifts are 8, 14, 20 and 26, which use the word up to its top bit. A 6-bit value of 0x21
    // becomes 0x41, the letter A.
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>(((packed >> (8 + 6 * i)) & 0x3F) + 0x20);
    text[4] = '\0';
}

} // namespace

SfsImageScan::SfsImageScan(std::FILE* file, std::uint32_t blockCount, Block buffer,
                           SfsImageInfo& info)
    : file_(file)
    , blockCount_(blockCount)
    , block_(buffer)
    , info_(info) {}

// The stages depend on each other in this order, and a failure skips the rest but leaves in info_
// what was found so far.
std::int32_t SfsImageScan::Run() {
    std::int32_t status = readHeaders();
    if (status == StatusOk)
        status = describeImage();
    if (status == StatusOk)
        status = walkBlocks();
    // A full image contains the second partition's blocks and the walk has recorded them.
    // Otherwise only the first partition's content is there, and the second is computed from it.
    if (status == StatusOk && info_.headerCount == 2 && !isFull())
        deriveSecondPartition();
    return status;
}

std::int32_t SfsImageScan::readBlock(std::uint32_t block) {
    return ReadImageFileBlock(file_, block, block_.data(),
                              static_cast<std::uint32_t>(block_.size()));
}

std::int32_t SfsImageScan::readHeaders() {
    for (std::uint32_t block = 0; block < headerBlocks; ++block) {
        // An image of a single block passes the size check but fails here, when block 1 cannot be
        // read.
        if (const std::int32_t status = readBlock(block); status != StatusOk)
            return status;
        // A missing header is not an error at this point. Without header 0 its record stays
        // zeroed, and describeImage fails because DetectSfsLayout finds no tag; without header 1
        // the image simply counts one header.
        if (SfsWord32<sfsTagOffset>(bytes()) != SfsTagHeader)
            continue;
        LogValue(LogSfs, "HandleImageFile: HEADER block", static_cast<std::int32_t>(block));
        // Copied out because the next read overwrites the buffer.
        std::copy_n(block_.begin(), sfsHeaderSize, info_.partitions[block].header);
        ++info_.headerCount;
    }
    return StatusOk;
}

std::int32_t SfsImageScan::describeImage() {
    const HeaderBytes header(info_.partitions[0].header);
    if (const std::int32_t status = DetectSfsLayout(header.data(), &header_); status != StatusOk)
        return status;
    info_.flags = header_.layoutKind == SfsLayoutHudson ? SfsImageHudson : SfsImageReno;
    info_.version = header_.version;
    info_.sfsSize = SfsWord16<sfsSizeOffset>(header);
    // The bound also keeps partitionSize small for old versions, which take it from this size.
    if (info_.sfsSize > sfsMaxBlocks) {
        LogValue(LogSfsFault, "HandleImageFile: SFS size beyond the largest flash", info_.sfsSize);
        return StatusInvalidFirmwareImage;
    }
    if (info_.sfsSize == blockCount_)
        info_.flags |= SfsImageFull;
    else if (info_.version < sfsPartitionedVersion)
        info_.flags |= SfsImageComplete;
    else
        info_.flags |= SfsImagePartial;
    // Needs info_.version, which is set above, and the header count from readHeaders.
    if (const std::int32_t status = describePartitions(); status != StatusOk)
        return status;
    LogValue(LogSfs, "HandleImageFile: version", static_cast<std::int32_t>(info_.version));
    LogValue(LogSfs, "HandleImageFile: SFS size", info_.sfsSize);
    LogValue(LogSfs, "HandleImageFile: # of partitions",
             static_cast<std::int32_t>(info_.partitionCount));
    LogValue(LogSfs, "HandleImageFile: partition size", info_.partitionSize);
    LogValue(LogSfs, "HandleImageFile: is full", isFull());
    LogValue(LogSfs, "HandleImageFile: is complete", (info_.flags & SfsImageComplete) != 0);
    LogValue(LogSfs, "HandleImageFile: is partial", isPartial());
    return StatusOk;
}

std::int32_t SfsImageScan::describePartitions() {
    if (info_.version < sfsPartitionedVersion) {
        info_.partitionCount = 0;
        info_.partitionSize = info_.sfsSize;
        return StatusOk;
    }
    // Header 0 was found, so there is at least one partition to divide the area by.
    const HeaderBytes header(info_.partitions[0].header);
    const std::uint16_t first = SfsWord16<areaFirstOffset>(header);
    const std::uint16_t last = SfsWord16<areaLastOffset>(header);
    // A first block after the last would make the area's length zero or negative. With last below
    // 4096 the partition size fits its 16 bits.
    if (first > last || last >= sfsMaxBlocks) {
        LogValueChange(LogSfsFault, "HandleImageFile: partitioned area outside the flash", first,
                       last);
        return StatusInvalidFirmwareImage;
    }
    info_.partitionCount = info_.headerCount;
    // Both ends belong to the area: blocks 2 to 1001 are 1000 blocks, so two partitions get 500
    // each. A remainder is dropped.
    info_.partitionSize = static_cast<std::uint16_t>((last - first + 1) / info_.partitionCount);
    return StatusOk;
}

std::int32_t SfsImageScan::walkBlocks() {
    const SfsBlockWalk walk(headerBlocks, blockCount_, isPartial());
    return walk.Run(
        [this](std::uint32_t block, SfsBlockWalk::Start& start) {
            // The block stays in the shared buffer until the next read, so the visitor below can
            // still take the file ID or the tag from it. After a failed read the start holds stale
            // bytes, but the walk returns the status without using it.
            const std::int32_t status = readBlock(block);
            start = SfsBlockWalk::StartOf(bytes());
            return status;
        },
        [this](std::uint32_t block, const SfsBlockWalk::Start& start, std::uint32_t) {
            // Block numbers stay below 4096, so the narrowing loses nothing. Returning true each
            // time takes the walk through to the image's end.
            recordBlock(start.tag, static_cast<std::uint16_t>(block), start.length);
            return true;
        },
        "HandleImageFile: block length beyond the image");
}

void SfsImageScan::recordBlock(std::uint32_t tag, std::uint16_t position, std::uint16_t length) {
    switch (tag) {
    case SfsTagTemporaryHeader:
    case SfsTagRenoTemporaryHeader:
    case SfsTagOtherHeader:
    case SfsTagNewFileHeader:
        recordUnexpectedHeader(length);
        break;
    // A header past block 1 is only logged: it neither adds to headerCount nor fails the scan.
    case SfsTagHeader:
        LogValue(LogSfs, "HandleImageFile: HEADER block", position);
        LogMessage(LogSfsFault, "HandleImageFile: More than 2 headers found");
        break;
    case SfsTagFile:
        recordFile(position, length);
        break;
    case SfsTagChunk:
        LogValue(LogSfs, "  HandleImageFile: CHUNK block", position);
        current().chunk = {position, length};
        break;
    case SfsTagImage:
        LogValue(LogSfs, "  HandleImageFile: IMAGE block", position);
        current().image = {position, length};
        break;
    case SfsTagPadding:
        recordPadding(position, length);
        break;
    case SfsTagBoot:
        recordBoot(position, length);
        break;
    case SfsTagEncapsulation:
        LogValue(LogSfs, "  HandleImageFile: ENCAPSULATION block", position);
        current().encapsulation = {position, length};
        // Restarting the count here leaves out files that were seen before the ENCAPSULATION
        // block.
        current().fileCount = 0;
        break;
    case SfsTagEnd:
        LogValue(LogSfs, "  HandleImageFile: END block", position);
        // The count is fixed at 1 whatever length the block states, so a found END always differs
        // from an absent one, whose count is 0.
        current().end = {position, 1};
        break;
    default:
        break;
    }
}

void SfsImageScan::recordUnexpectedHeader(std::uint16_t length) {
    LogValue(LogSfsFault, "HandleImageFile: Unexpected header found", length);
    // One zeroed byte more than the tag, so the four copied characters are terminated.
    char magic[5]{};
    std::copy_n(block_.begin() + sfsTagOffset, 4, magic);
    LogText(LogSfs, "  HandleImageFile: MAGIC", magic);
}

void SfsImageScan::recordFile(std::uint16_t position, std::uint16_t length) {
    if (info_.version < sfsPartitionedVersion) {
        LogValue(LogSfs, "  HandleImageFile: FILE block", position);
        ++current().fileCount;
    } else if (filesAreProtected()) {
        recordProtectedFile(position, length);
    } else {
        LogValue(LogSfs, "  HandleImageFile: Encapsulated FILE block", position);
        ++current().fileCount;
    }
    logFileId();
}

void SfsImageScan::recordProtectedFile(std::uint16_t position, std::uint16_t length) {
    LogValue(LogSfs, "  HandleImageFile: Protected FILE block", position);
    if (info_.protectedFileCount == 0)
        info_.firstProtectedBlock = position;
    ++info_.protectedFileCount;
    // The walk keeps every file inside the image, so the total stays below 4096.
    info_.protectedBlocks = static_cast<std::uint16_t>(info_.protectedBlocks + length);
}

void SfsImageScan::logFileId() {
    char id[5];
    fileIdText(SfsWord32<sfsFileIdOffset>(bytes()), id);
    LogText(LogSfs, "  HandleImageFile: FILE ID", id);
}

void SfsImageScan::recordBoot(std::uint16_t position, std::uint16_t length) {
    LogValue(LogSfs, "  HandleImageFile: BOOT block", position);
    const SfsExtent boot{position, length};
    // The position alone tells the bootloaders apart, by comparison with the blocks the first
    // header names. Should both words name the same block, it is recorded as the I2C one.
    if (position == header_.layoutWords[SfsHeaderInfo::i2cBootloaderWord]) {
        LogMessage(LogSfs, "  HandleImageFile: I2C bootloader");
        current().i2cBootloader = boot;
    } else if (position == header_.layoutWords[SfsHeaderInfo::uartBootloaderWord]) {
        LogMessage(LogSfs, "  HandleImageFile: UART bootloader");
        current().uartBootloader = boot;
    } else if (header_.layoutKind == SfsLayoutHudson) {
        LogMessage(LogSfs, "  HandleImageFile: ROM bootloader");
        current().romBootloader = boot;
    } else {
        LogMessage(LogSfs, "  HandleImageFile: Other Reno bootloader");
    }
}

void SfsImageScan::recordPadding(std::uint16_t position, std::uint16_t length) {
    LogValue(LogSfs, "  HandleImageFile: PADDING block", position);
    // Stored before the switch, because the padding belongs to the partition it closes. In a full
    // image the second PADDING is met with partition 1 already current and is stored there.
    current().padding = {position, length};
    currentPartition_ = 1;
}

bool SfsImageScan::isFull() const {
    return (info_.flags & SfsImageFull) != 0;
}

bool SfsImageScan::isPartial() const {
    return (info_.flags & SfsImagePartial) != 0;
}

bool SfsImageScan::filesAreProtected() const {
    // Files are protected once the last partition present in the image has been closed by its
    // padding. In a full image with two headers and paddings at 400 and 900, a file at 600 is
    // still encapsulated and one at 950 is protected; in a partial image the first padding is
    // enough. headerCount is at least 1 here, as header 0 has been recognised.
    const std::size_t closing = isFull() ? info_.headerCount - 1 : 0;
    // A PADDING never starts in the header blocks: block 0 means none has been found.
    return info_.partitions[closing].padding.first != 0;
}

void SfsImageScan::deriveSecondPartition() {
    const SfsPartitionRecord& first = info_.partitions[0];
    SfsPartitionRecord& second = info_.partitions[1];
    // Blocks below 4096 moved by at most 4096 stay inside 16 bits.
    const auto moved = [this](SfsExtent extent) {
        // With a partition size of 500, an ENCAPSULATION at 2 moves to 502. An absent structure
        // gets a first block as well, so only its count of 0 shows that there is none.
        return SfsExtent{static_cast<std::uint16_t>(extent.first + info_.partitionSize),
                         extent.count};
    };
    second.romBootloader = moved(first.romBootloader);
    second.image = moved(first.image);
    second.chunk = moved(first.chunk);
    second.uartBootloader = moved(first.uartBootloader);
    second.i2cBootloader = moved(first.i2cBootloader);
    second.encapsulation = moved(first.encapsulation);
    second.padding = moved(first.padding);
    // The END extent is deliberately not among the moved ones: the image has one END, and the
    // planner needs the block where the walk found it.
    second.fileCount = first.fileCount;
}

} // namespace cxaudio
