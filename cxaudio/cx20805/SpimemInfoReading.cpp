/*
 * Turns the SFS headers in the first two flash blocks into a SpimemInfoRecord. ReadSpimemInfo
 * drives the work: both headers are read, the first valid one is chosen and its layout detected,
 * Describe fills the record from it, and FilesStart reads the flash once more to find where the
 * files begin. Positions and sizes in the record are counted in blocks, while `flashSize` and the
 * read addresses are in bytes. LogSpimemInfo works from a finished record and does not touch the
 * flash.
 */
#include "cxaudio/cx20805/SpimemInfoReading.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/SfsFormat.h"
#include "cxaudio/sfs/SfsHeaderInfo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

namespace cxaudio {
namespace {

using HeaderBytes = std::array<std::uint8_t, sfsHeaderSize>;
using HeaderView = std::span<const std::uint8_t, sfsHeaderSize>;

// In the record it marks a value the header does not give; among the layout words it marks an
// entry that names no block.
constexpr std::uint16_t unknown = 0xFFFF;
// A header's word 8 marks a flash of two partitions with this value.
constexpr std::uint16_t twoPartitionsFlag = 1;
// The first block after the two headers.
constexpr std::uint16_t firstPopulatedBlock = 2;
// The bytes of a structure's first block that give its tag and length.
constexpr std::uint32_t structureStart = 8;

// Only the tag is compared. Whether the layout is one this code can read is left to
// DetectSfsLayout.
bool IsValidHeader(const HeaderBytes& header) {
    return SfsWord32<sfsTagOffset>(HeaderView(header)) == SfsTagHeader;
}

// The block the files start at: after the populated start and every block the layout names,
// past the structure found there.
std::uint16_t FilesStart(CxSpiMemory& spi, std::int32_t flashSize, const SfsHeaderInfo& layout,
                         std::uint16_t populatedStart) {
    std::uint16_t start = populatedStart;
    // The highest block named wins: with a populated start of 2 and the words 0, 5 and 0xFFFF,
    // `start` becomes 5. Without the test for 0xFFFF, an unused word would always be the highest.
    for (const std::uint16_t word : layout.layoutWords) {
        if (word != 0 && word != unknown)
            start = std::max(start, word);
    }
    const std::uint32_t address = std::uint32_t{start} * CxSpiMemory::blockSize;
    // A negative size means the flash size is unknown, and the read is then tried without this
    // bound.
    if (flashSize >= 0 && address + structureStart > std::uint32_t(flashSize))
        return start;
    BYTE structure[structureStart] = {};
    // A failed read or a missing tag is not an error here: the block found so far is the answer.
    // The status is tested first, so the bytes are compared only after a read that worked.
    if (spi.Read(address, structureStart, structure, structureStart, nullptr) != StatusOk ||
        std::memcmp(structure, "SFS", 3) != 0)
        return start;
    // The length is in blocks, low byte first: with `start` 5 and length bytes 03 00, the files
    // start at block 8.
    return static_cast<std::uint16_t>(start + (structure[4] | structure[5] << 8));
}

SpimemInfoRecord Describe(const HeaderBytes& blockZero, const HeaderBytes& active,
                          std::uint32_t activePartition, const SfsHeaderInfo& layout) {
    const HeaderView header(active);
    SpimemInfoRecord info;
    info.version = layout.version;
    // The flag is taken from block 0's bytes even when the chosen header is the one in block 1.
    info.partitionCount = SfsWord16<8>(HeaderView(blockZero)) == twoPartitionsFlag ? 2 : 1;
    info.sfsSize = SfsWord16<6>(header);
    info.activePartition = activePartition;
    info.populatedSize = unknown;
    info.filesSize = unknown;
    // Headers below this version are not asked for words 44 and 46. The whole file system counts
    // as one partition, and `partitions` and `storageSize` keep the record's initial values.
    if (info.version < sfsPartitionedVersion) {
        info.partitionSize = info.sfsSize;
        info.populatedStart = firstPopulatedBlock;
        info.storageStart = unknown;
        return info;
    }
    const std::uint16_t first = SfsWord16<44>(header);
    const std::uint16_t last = SfsWord16<46>(header);
    // Both ends are included: first 2 and last 33 give 32 blocks.
    const auto area = static_cast<std::uint16_t>(last - first + 1);
    info.partitions = info.partitionCount;
    // A header in block 0 describes the area of all partitions, so it is divided: 32 blocks and
    // two partitions give 16. The area in block 1's header is used whole.
    info.partitionSize =
        static_cast<std::uint16_t>(activePartition == 0 ? area / info.partitionCount : area);
    info.populatedStart = first;
    info.storageStart = last;
    info.storageSize = static_cast<std::uint16_t>(info.sfsSize - last - 1);
    return info;
}

// Both blocks are read before either is judged, because Describe needs block 0's bytes whichever
// header is chosen. The first failing read ends the loop.
std::int32_t ReadHeaders(CxSpiMemory& spi, std::array<HeaderBytes, 2>& headers) {
    for (std::uint32_t block = 0; block < headers.size(); ++block) {
        if (const std::int32_t status = spi.Read(block * CxSpiMemory::blockSize, sfsHeaderSize,
                                                 headers[block].data(), sfsHeaderSize, nullptr);
            status != StatusOk)
            return status;
    }
    return StatusOk;
}

std::int32_t ReadFromHeaders(CxSpiMemory& spi, std::int32_t flashSize, SpimemInfoRecord& info) {
    std::array<HeaderBytes, 2> headers{};
    if (const std::int32_t status = ReadHeaders(spi, headers); status != StatusOk)
        return status;
    // When both headers are valid, block 0's is used.
    const auto valid = std::ranges::find_if(headers, IsValidHeader);
    if (valid == headers.end())
        return StatusCorruptedFileSystem;
    SfsHeaderInfo layout;
    if (const std::int32_t status = DetectSfsLayout(valid->data(), &layout); status != StatusOk)
        return status;
    const auto activePartition = static_cast<std::uint32_t>(valid - headers.begin());
    // `info` is first written here, so every failure above leaves the caller's record as it was.
    // Describe must come before FilesStart, which begins from the populated start it sets.
    info = Describe(headers[0], *valid, activePartition, layout);
    info.filesStart = FilesStart(spi, flashSize, layout, info.populatedStart);
    return StatusOk;
}

} // namespace

std::int32_t ReadSpimemInfo(CxSpiMemory& spi, std::int32_t flashSize, SpimemInfoRecord& info) {
    // The status is kept so that the tunnel is closed after a failure as well as after a success.
    const std::int32_t status = ReadFromHeaders(spi, flashSize, info);
    // The tunnel is opened on demand by the next transfer.
    spi.Close();
    return status;
}

void LogSpimemInfo(const SpimemInfoRecord& info) {
    const std::pair<const char*, std::uint32_t> fields[]{
        {"SpimemInfo: version", info.version},
        {"SpimemInfo: SFS size", info.sfsSize},
        {"SpimemInfo: # of partitions", info.partitions},
        {"SpimemInfo: active partition", info.activePartition},
        {"SpimemInfo: partition size", info.partitionSize},
        {"SpimemInfo: Populated start", info.populatedStart},
        {"SpimemInfo: Populated size", info.populatedSize},
        {"SpimemInfo: Files start", info.filesStart},
        {"SpimemInfo: Files size", info.filesSize},
        {"SpimemInfo: Storage start", info.storageStart},
        {"SpimemInfo: Storage size", info.storageSize},
    };
    for (const auto& [label, value] : fields)
        LogValue(LogSfs, label, static_cast<std::int32_t>(value));
}

} // namespace cxaudio
