#pragma once

// A CX20805's SPI flash, reached through the tunnel of its command channel.

#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/core/SpimemInfoRecord.h"
#include "cxaudio/interfaces/ICxAudioBase.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

class ICxAudioHidDevSpimem : public ICxAudioBase {
public:
    // Opens the tunnel with `*bufferSize` bytes (64 when null), stepping down by `step` (a
    // quarter of the size when 0) while the chip finds the buffer too large; the size opened
    // (0 when not) is passed out.
    virtual std::int32_t SpimemOpen(std::uint32_t* bufferSize, std::uint32_t step) = 0;
    virtual std::int32_t SpimemClose() = 0;
    virtual std::int32_t SpimemRead(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                    std::uint32_t bufferSize, CxTransferResult* result) = 0;
    virtual std::int32_t SpimemWrite(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                     std::uint32_t bufferSize, CxTransferResult* result) = 0;
    // Erases the 4096-byte block and writes `buffer` into it.
    virtual std::int32_t SpimemWriteBlock(std::uint32_t block, BYTE* buffer, std::uint32_t size,
                                          CxTransferResult* result) = 0;
    virtual std::int32_t SpimemEraseBlock(std::uint32_t block) = 0;
    virtual std::int32_t SpimemProtect(std::uint32_t on) = 0;
    // The flash size in bytes from its memory ID, or -1.
    virtual std::int32_t SpimemSize() = 0;
    virtual std::int32_t SpimemInfo(SpimemInfoRecord* info) = 0;

protected:
    ~ICxAudioHidDevSpimem() = default;
};

} // namespace cxaudio
