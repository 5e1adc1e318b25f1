#pragma once

// The SFS file system as an image file holds it: 4096-byte blocks, each structure starting with
// a tag ("SFS" and a kind letter) and its length in blocks. Fields are little-endian.

#include <cstddef>
#include <cstdint>
#include <span>

namespace cxaudio {

constexpr std::size_t sfsBlockSize = 4096;
// Block numbers run from 0 to 4095.
constexpr std::uint32_t sfsMaxBlocks = 4096;
// The part of a header block that the layout is read from and the image information keeps.
constexpr std::size_t sfsHeaderSize = 64;
// Version 3.0 and later: a partitioned file system.
constexpr std::uint32_t sfsPartitionedVersion = 0x30000;

// The first word of a structure's first block.
enum SfsTag : std::uint32_t {
    SfsTagHeader = 0x45534653,              // "SFSE"
    SfsTagFile = 0x46534653,                // "SFSF"
    SfsTagChunk = 0x48534653,               // "SFSH"
    SfsTagImage = 0x4A534653,               // "SFSJ"
    SfsTagPadding = 0x4B534653,             // "SFSK"
    SfsTagBoot = 0x4C534653,                // "SFSL"
    SfsTagEncapsulation = 0x4D534653,       // "SFSM"
    SfsTagEnd = 0x4F534653,                 // "SFSO"
    SfsTagTemporaryHeader = 0x40534653,     // "SFS@", also written while a flash is updated
    SfsTagRenoTemporaryHeader = 0x41534653, // "SFSA", the same for a Reno file system
    SfsTagOtherHeader = 0x47534653,         // "SFSG"
    SfsTagNewFileHeader = 0x4E534653,       // "SFSN"
};

// Offsets common to every structure, and of a FILE block's packed ID.
constexpr std::size_t sfsTagOffset = 0;
constexpr std::size_t sfsLengthOffset = 4;
constexpr std::size_t sfsFileIdOffset = 8;

// Little-endian fields at offsets checked while compiling against the span's size.
template <std::size_t offset, std::size_t size>
std::uint16_t SfsWord16(std::span<const std::uint8_t, size> bytes) {
    static_assert(offset + 2 <= size);
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

template <std::size_t offset, std::size_t size>
std::uint32_t SfsWord32(std::span<const std::uint8_t, size> bytes) {
    static_assert(offset + 4 <= size);
    return SfsWord16<offset>(bytes) | std::uint32_t{SfsWord16<offset + 2>(bytes)} << 16;
}

// Stores the low `width` bytes of `value`, little-endian.
template <std::size_t offset, std::size_t width, std::size_t size>
void SfsPutField(std::span<std::uint8_t, size> bytes, std::uint32_t value) {
    static_assert(width <= 4 && offset + width <= size);
    for (std::size_t i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace cxaudio
