/*
 * Keeps a fixed window of bytes from address 0, zeroed by Clear, so an address not stored since
 * then reads the same as a stored zero.
 */
#include "cxaudio/s37/PatchImage.h"

#include <cstring>

namespace cxaudio {

void PatchImage::Clear() {
    std::memset(bytes_, 0, sizeof bytes_);
}

void PatchImage::Store(std::uint64_t address, std::uint8_t byte) {
    if (address < size)
        bytes_[address] = byte;
}

std::uint8_t PatchImage::ByteAt(std::uint32_t address) const {
    return address < size ? bytes_[address] : 0;
}

std::uint16_t PatchImage::WordAt(std::uint32_t address) const {
    return static_cast<std::uint16_t>(ByteAt(address) | ByteAt(address + 1) << 8);
}

bool PatchImage::Holds(std::uint32_t address, const char* text, std::size_t length) const {
    // Subtracting only after `address <= size` keeps the room left from wrapping.
    return address <= size && length <= size - address &&
           std::memcmp(bytes_ + address, text, length) == 0;
}

} // namespace cxaudio
