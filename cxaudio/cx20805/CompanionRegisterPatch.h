#pragma once

// An S37 file written into the registers of the CX2070x beside a CX20805: the file gathered into
// runs of consecutive addresses, each run written register by register and read back.

#include "cxaudio/interfaces/ICxDevRegIO.h"
#include "cxaudio/s37/S37ChunkBuffer.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

class CompanionRegisterPatch {
public:
    explicit CompanionRegisterPatch(ICxDevRegIO& registers)
        : registers_(registers) {}

    // StatusVerificationFailed when a run reads back otherwise than it was written.
    std::int32_t Run(const WCHAR* path);

private:
    std::int32_t PatchChunk(const S37ChunkBuffer::Chunk& chunk);

    ICxDevRegIO& registers_;
};

} // namespace cxaudio
