#pragma once

// Memory access through the chip's memory access frames: the family's framing and memory
// layouts, which a family may adjust once it knows its chip, the checks of each access, and the
// transfer chunk by chunk under the access lock, each chunk told to the transfer callback.

#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/chip/CxMemoryLayout.h"
#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/transport/MemoryReportFrame.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

class DeviceCallbacks;
class ReportTransport;

class MemoryTransfer {
public:
    MemoryTransfer(const CxChipFamily& family, ReportTransport& transport,
                   const DeviceCallbacks& callbacks);
    MemoryTransfer(const MemoryTransfer&) = delete;
    MemoryTransfer& operator=(const MemoryTransfer&) = delete;

    std::int32_t Access(std::uint32_t direction, std::uint32_t memoryType, std::uint32_t options,
                        std::uint32_t address, std::uint32_t count, BYTE* buffer,
                        std::uint32_t bufferSize, CxTransferResult* result);
    bool IsWritable(std::uint32_t memoryType) const;

    // False for a family without memory access frames.
    bool HasFrames() const { return hasFrames_; }
    // The family's framing and one memory type's layout, for a family that adjusts them.
    CxChipFamily& Family() { return family_; }
    CxMemoryLayout& Layout(std::uint32_t memoryType) { return layouts_[memoryType]; }
    const CxMemoryLayout& Layout(std::uint32_t memoryType) const { return layouts_[memoryType]; }
    // The last address of a memory type; 0 without frames.
    std::uint32_t HighestAddress(std::uint32_t memoryType) const;

private:
    std::int32_t Check(std::uint32_t direction, std::uint32_t memoryType, std::uint32_t address,
                       std::uint32_t count, const BYTE* buffer, std::uint32_t bufferSize) const;
    std::int32_t Transfer(std::uint32_t direction, std::uint32_t memoryType, std::uint32_t options,
                          std::uint32_t address, std::uint32_t count, BYTE* buffer,
                          std::uint32_t bufferSize, CxTransferResult& record);
    // Sends one chunk's report and takes the chip's answer when one follows.
    std::int32_t TransferChunk(const CxMemoryLayout& layout, const MemoryChunk& chunk, bool verify,
                               MemoryReport& answer);

    CxChipFamily family_;
    CxMemoryLayout layouts_[memoryTypeCount] = {};
    bool hasFrames_;
    ReportTransport& transport_;
    const DeviceCallbacks& callbacks_;
};

} // namespace cxaudio
