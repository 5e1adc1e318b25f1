/*
 * Works in two phases: the add calls only record structures and move a block cursor, and build()
 * turns the records into bytes. Placements are noted along the way in the record of the current
 * partition, which changes from the first to the second when padding is added, so the order of the
 * calls decides both where a structure lies and which partition describes it. Because build() is
 * const and works on a copy of the placements, one builder can give images of several sizes.
 */
#include "tools/sfs-image/SfsImageBuilder.h"

#include <algorithm>

namespace {

constexpr std::uint32_t headerTag = 0x45534653;
constexpr std::uint32_t fileTag = 0x46534653;
constexpr std::uint32_t chunkTag = 0x48534653;
constexpr std::uint32_t imageTag = 0x4A534653;
constexpr std::uint32_t paddingTag = 0x4B534653;
constexpr std::uint32_t bootTag = 0x4C534653;
constexpr std::uint32_t encapsulationTag = 0x4D534653;
constexpr std::uint32_t endTag = 0x4F534653;

// What the layouts' first words hold; no reader looks at their values.
constexpr std::uint16_t layoutWord = 0x0001;
constexpr std::uint16_t secondLayoutWord = 0x0002;
constexpr std::uint16_t erased16 = 0xFFFF;

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Low half first, and put16 writes the low byte first, so 0x45534653 is stored as the bytes 53 46
// 53 45.
void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, static_cast<std::uint16_t>(value));
    put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// The first character goes into the lowest byte, so put32 writes the text back in reading order. A
// shorter tag leaves zero bytes, and characters after the fourth are ignored.
std::uint32_t tagValue(std::string_view tag) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && i < tag.size(); ++i)
        value |= std::uint32_t{static_cast<std::uint8_t>(tag[i])} << (8 * i);
    return value;
}

// The named block of a bootloader, or erased when the partition has none.
std::uint16_t bootloaderBlock(const SfsPlacement& placement) {
    // Zero can stand for "none" because block 0 holds the first header and structures start at
    // block 2.
    return placement.first != 0 ? placement.first : erased16;
}

} // namespace

SfsImageBuilder::SfsImageBuilder(SfsLayout layout, std::uint32_t version)
    : layout_(layout)
    , version_(version) {}

SfsImageBuilder& SfsImageBuilder::addSecondHeader() {
    headerCount_ = 2;
    return *this;
}

SfsImageBuilder& SfsImageBuilder::setSfsSize(std::uint16_t blocks) {
    sfsSize_ = blocks;
    return *this;
}

SfsImageBuilder& SfsImageBuilder::setPartitionedArea(std::uint16_t first, std::uint16_t last) {
    areaFirst_ = first;
    areaLast_ = last;
    return *this;
}

SfsImageBuilder& SfsImageBuilder::addBootloader(SfsBootloader kind, std::uint16_t blocks) {
    const SfsPlacement placed = place(bootTag, blocks, blocks);
    // The kinds share one tag, so only the slot chosen here tells them apart. writeHeader later
    // names the UART and I2C slots; the ROM one is only recorded.
    switch (kind) {
    case SfsBootloader::Rom:
        current().romBootloader = placed;
        break;
    case SfsBootloader::Uart:
        current().uartBootloader = placed;
        break;
    case SfsBootloader::I2c:
        current().i2cBootloader = placed;
        break;
    }
    return *this;
}

SfsImageBuilder& SfsImageBuilder::addImage(std::uint16_t blocks) {
    current().image = place(imageTag, blocks, blocks);
    return *this;
}

SfsImageBuilder& SfsImageBuilder::addChunk(std::uint16_t blocks) {
    current().chunk = place(chunkTag, blocks, blocks);
    return *this;
}

SfsImageBuilder& SfsImageBuilder::addEncapsulation(std::uint16_t length) {
    // The length may span many blocks, but only one is taken here, so the files added next land
    // directly behind it.
    current().encapsulation = place(encapsulationTag, length, 1);
    current().fileCount = 0;
    return *this;
}

SfsImageBuilder& SfsImageBuilder::addFile(std::string_view id, std::uint16_t blocks) {
    place(fileTag, blocks, blocks, packedFileId(id));
    ++current().fileCount;
    return *this;
}

SfsImageBuilder& SfsImageBuilder::addProtectedFile(std::string_view id, std::uint16_t blocks) {
    const SfsPlacement placed = place(fileTag, blocks, blocks, packedFileId(id));
    // The old count is tested, so only the first file sets the start. Two files of 2 blocks from
    // block 66 give start 66, 4 blocks and count 2.
    if (placements_.protectedFileCount++ == 0)
        placements_.firstProtectedBlock = placed.first;
    placements_.protectedBlocks = static_cast<std::uint16_t>(placements_.protectedBlocks + blocks);
    return *this;
}

SfsImageBuilder& SfsImageBuilder::addPadding(std::uint16_t blocks) {
    // Must be recorded before the switch: current() goes by currentPartition_, and the padding
    // belongs to the partition it closes.
    current().padding = place(paddingTag, blocks, blocks);
    currentPartition_ = 1;
    return *this;
}

SfsImageBuilder& SfsImageBuilder::addPaddingHead(std::uint16_t blocks) {
    // The length field keeps the full size while the cursor moves by one: a padding of 45 at block
    // 21 puts the next structure at 22.
    current().padding = place(paddingTag, blocks, 1);
    currentPartition_ = 1;
    return *this;
}

SfsImageBuilder& SfsImageBuilder::addEnd() {
    // After any padding this goes into the second record, even when the image has just one
    // partition.
    current().end = place(endTag, 1, 1);
    return *this;
}

SfsImageBuilder& SfsImageBuilder::placeSecondPartitionAt(std::uint16_t blocks) {
    secondPartitionOffset_ = blocks;
    return *this;
}

SfsImageBuilder& SfsImageBuilder::addRaw(std::string_view tag, std::uint16_t length,
                                         std::uint16_t blocks) {
    place(tagValue(tag), length, blocks);
    return *this;
}

SfsPlacement SfsImageBuilder::place(std::uint32_t tag, std::uint16_t length, std::uint16_t blocks,
                                    std::uint32_t fileId) {
    const std::uint16_t first = cursor_;
    structures_.push_back({tag, first, length, blocks, fileId});
    // A structure of 0 blocks still uses one, otherwise the next one would overwrite its head. The
    // returned count is the length field, which can differ from the blocks written.
    cursor_ = static_cast<std::uint16_t>(cursor_ + std::max<std::uint16_t>(blocks, 1));
    return {first, length};
}

std::uint32_t SfsImageBuilder::packedFileId(std::string_view id) {
    std::uint32_t packed = 0;
    // Each character gives 6 bits, at shifts 8, 14, 20 and 26, and the low byte stays 0. "F100"
    // gives the values 0x26, 0x11, 0x10 and 0x10, packed as 0x41046600. A missing character reads
    // like a space, which is also 0.
    for (std::size_t i = 0; i < 4 && i < id.size(); ++i)
        packed |= std::uint32_t((id[i] - 0x20) & 0x3F) << (8 + 6 * i);
    return packed;
}

SfsBuiltImage SfsImageBuilder::build(std::uint16_t blocks) const {
    SfsBuiltImage image = placements_;
    image.bytes.assign(std::size_t{blocks} * blockSize, 0xFF);
    // Negative means not set, so an explicit size of 0 is still written as given.
    const auto sfsSize = static_cast<std::uint16_t>(sfsSize_ >= 0 ? sfsSize_ : blocks);
    for (std::size_t partition = 0; partition < headerCount_ && partition < blocks; ++partition)
        writeHeader(image.bytes, partition, sfsSize);
    for (const Structure& structure : structures_) {
        // A structure of no blocks still has its first.
        const std::size_t end =
            std::size_t{structure.first} + std::max<std::uint16_t>(structure.blocks, 1);
        // Stops at the image's end, so a structure can be cut short or left out while its
        // placement is still reported.
        for (std::size_t block = structure.first; block < end && block < blocks; ++block) {
            std::uint8_t* at = image.bytes.data() + block * blockSize;
            const bool head = block == structure.first;
            put32(at, head ? structure.tag : endTag);
            put16(at + 4, head ? structure.length : 1);
            if (head && structure.tag == fileTag)
                put32(at + 8, structure.fileId);
        }
    }
    // Changes only the returned description; the bytes, headers included, come from the placements
    // as recorded.
    describeMovedPartition(image);
    return image;
}

void SfsImageBuilder::writeHeader(std::vector<std::uint8_t>& bytes, std::size_t partition,
                                  std::uint16_t sfsSize) const {
    // Fields not written below keep the 0xFF fill, for example offset 10 in the Reno layout and
    // offset 14 in the Hudson one.
    std::uint8_t* header = bytes.data() + partition * blockSize;
    const SfsPartitionPlacements& placed = placements_.partitions[partition];
    put32(header, headerTag);
    put16(header + 4, 1);
    put16(header + 6, sfsSize);
    put16(header + 8, headerCount_ == 2 ? 1 : 0);
    put16(header + 12, layoutWord);
    // The layouts differ in where the version and the bootloader blocks go; the fields before
    // offset 10 and the area at offset 44 are common to both.
    if (layout_ == SfsLayout::Reno) {
        put16(header + 14, 0);
        put16(header + 16, bootloaderBlock(placed.uartBootloader));
        put16(header + 18, bootloaderBlock(placed.i2cBootloader));
        put32(header + 28, version_);
        put32(header + 32, 0);
    } else {
        put16(header + 10, secondLayoutWord);
        put32(header + 16, version_);
        put32(header + 20, 0);
        put16(header + 24, bootloaderBlock(placed.uartBootloader));
        put16(header + 26, bootloaderBlock(placed.i2cBootloader));
    }
    put16(header + 44, areaFirst_);
    put16(header + 46, areaLast_);
}

void SfsImageBuilder::describeMovedPartition(SfsBuiltImage& image) const {
    if (secondPartitionOffset_ < 0)
        return;
    const SfsPartitionPlacements& first = image.partitions[0];
    // The END added after the padding sits in the second record, which is replaced as a whole
    // below, so it is saved first. The rest is the first partition shifted: with an offset of 64,
    // an image at block 6 is reported at block 70 with the same count.
    const SfsPlacement end = image.partitions[1].end;
    const auto moved = [this](SfsPlacement placement) {
        return SfsPlacement{static_cast<std::uint16_t>(placement.first + secondPartitionOffset_),
                            placement.count};
    };
    image.partitions[1] = {.romBootloader = moved(first.romBootloader),
                           .image = moved(first.image),
                           .chunk = moved(first.chunk),
                           .uartBootloader = moved(first.uartBootloader),
                           .i2cBootloader = moved(first.i2cBootloader),
                           .encapsulation = moved(first.encapsulation),
                           .padding = moved(first.padding),
                           .end = end,
                           .fileCount = first.fileCount};
}
