/*
 * Collects segments of address and bytes from chained calls and turns them into S37 lines only
 * when lines() runs. The calls for special content all go through data(), so the order of calls is
 * the order of the records, and overlapping segments are neither merged nor rejected. The record
 * size and the end record setting are read in lines(), so they hold for the whole file no matter
 * when they were set. text() and write() both start from lines().
 */
#include "tools/s37-patch/S37PatchBuilder.h"

#include "tools/s37-patch/S37RecordText.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint32_t copyrightAddress = 2;
constexpr std::uint32_t ramPatchAddress = 20;
constexpr std::uint32_t firmwareVersionAddress = 1041;
constexpr std::uint8_t stringDescriptorType = 3;

// Low byte first: 0x1234 at offset 12 puts 0x34 in byte 12 and 0x12 in byte 13.
void putWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t word) {
    bytes[offset] = static_cast<std::uint8_t>(word);
    bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

} // namespace

S37PatchBuilder& S37PatchBuilder::recordBytes(std::size_t bytes) {
    // Zero would keep the loop in lines() from advancing; above 250, data plus 5 no longer fits
    // the record's one-byte count.
    if (bytes == 0 || bytes > 250)
        throw std::invalid_argument("a record holds 1 to 250 data bytes");
    recordBytes_ = bytes;
    return *this;
}

S37PatchBuilder& S37PatchBuilder::data(std::uint32_t address,
                                       const std::vector<std::uint8_t>& bytes) {
    segments_.push_back({address, bytes});
    return *this;
}

S37PatchBuilder& S37PatchBuilder::layout(const S37LayoutBlock& block) {
    return data(layoutAddress, layoutBytes(block));
}

S37PatchBuilder& S37PatchBuilder::firmware(std::uint8_t major, std::uint8_t minor) {
    const std::string copyright = "(C) CONEXANT";
    std::vector<std::uint8_t> text(copyright.begin(), copyright.end());
    // The text ends with a zero byte, so it takes 13 bytes, addresses 2 to 14.
    text.push_back(0);
    data(copyrightAddress, text);
    return data(firmwareVersionAddress, {minor, major});
}

S37PatchBuilder& S37PatchBuilder::ramPatch() {
    return data(ramPatchAddress, {'P', 0x01, 0x02});
}

S37PatchBuilder& S37PatchBuilder::serialNumber(std::uint32_t address, const std::string& text) {
    // The length byte counts itself and the type byte: "AB1" gives 2 + 2 * 3 = 8. Each character
    // then takes two bytes, the high one zero.
    std::vector<std::uint8_t> descriptor{static_cast<std::uint8_t>(2 + 2 * text.size()),
                                         stringDescriptorType};
    for (char c : text) {
        descriptor.push_back(static_cast<std::uint8_t>(c));
        descriptor.push_back(0);
    }
    return data(address, descriptor);
}

S37PatchBuilder& S37PatchBuilder::deviceSignature(char deviceType, std::uint32_t address) {
    return data(address, {'C', 'X', static_cast<std::uint8_t>(deviceType)});
}

S37PatchBuilder& S37PatchBuilder::withoutEndRecord() {
    endRecord_ = false;
    return *this;
}

std::vector<std::string> S37PatchBuilder::lines() const {
    std::vector<std::string> lines;
    for (const Segment& segment : segments_) {
        for (std::size_t offset = 0; offset < segment.bytes.size(); offset += recordBytes_) {
            const auto begin = segment.bytes.begin() + static_cast<std::ptrdiff_t>(offset);
            // The last record of a segment may be shorter: 20 bytes at address 32 with 16 per
            // record give 16 bytes at 32 and 4 at 48.
            const std::size_t length = std::min(recordBytes_, segment.bytes.size() - offset);
            lines.push_back(s37DataLine(segment.address + static_cast<std::uint32_t>(offset),
                                        {begin, begin + static_cast<std::ptrdiff_t>(length)}));
        }
    }
    if (endRecord_)
        lines.push_back(s37EndLine());
    return lines;
}

std::string S37PatchBuilder::text() const {
    return s37FileText(lines());
}

bool S37PatchBuilder::write(const std::string& path) const {
    return writeS37File(path, lines());
}

std::vector<std::uint8_t> S37PatchBuilder::layoutBytes(const S37LayoutBlock& block) {
    // Offsets count from layoutAddress, so the vendor ID at 12 lands at EEPROM address 44. Bytes
    // not set below stay zero.
    std::vector<std::uint8_t> bytes(layoutSize, 0);
    bytes[9] = static_cast<std::uint8_t>(block.signature);
    bytes[10] = block.version;
    bytes[11] = block.applicationStatus;
    putWord(bytes, 12, block.vendorId);
    putWord(bytes, 14, block.productId);
    putWord(bytes, 16, block.revisionId);
    putWord(bytes, 24, block.serialNumberAddress);
    return bytes;
}
