#pragma once

// The output report that carries one chunk of a memory access: report ID, control byte,
// address in the family's format, payload and, for some families, a checksum byte.

#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/chip/CxMemoryLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace cxaudio {

// Reports of a memory access are built and received in buffers of this size.
constexpr std::size_t memoryReportSize = 62;
using MemoryReport = std::array<std::uint8_t, memoryReportSize>;

enum MemoryDirection : std::uint32_t {
    AccessRead = 0,
    AccessWrite = 1,
};

struct MemoryChunk {
    std::uint32_t direction = AccessRead;
    std::uint32_t memoryType = 0;
    std::uint32_t options = 0;
    std::uint32_t address = 0;
    // At most the layout's largest payload.
    std::uint32_t count = 0;
    // The chunk's bytes for a write; unused for a read.
    const std::uint8_t* data = nullptr;
};

// Whether a chunk of `count` bytes, with its checksum, fits reports of these lengths.
bool MemoryChunkFits(const CxChipFamily& family, const CxMemoryLayout& layout, std::uint32_t count,
                     std::size_t outputLength, std::size_t inputLength);

// Builds the whole report; the chunk must fit (MemoryChunkFits).
MemoryReport BuildMemoryReport(const CxChipFamily& family, const CxMemoryLayout& layout,
                               const MemoryChunk& chunk);

// The same report asking to read back what it wrote.
void TurnIntoReadRequest(const CxChipFamily& family, const CxMemoryLayout& layout,
                         std::uint32_t count, MemoryReport& report);

} // namespace cxaudio
