#pragma once

// A CX20805's raw reports: 60-byte pieces in output report 1, input report 1 fetched over the
// control pipe.

#include "cxaudio/interfaces/ICxAudioBase.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

class ICxAudioHidDevIO : public ICxAudioBase {
public:
    // Sends `length` bytes in 60-byte pieces, the last one zero-filled.
    virtual std::int32_t RawWrite(const BYTE* bytes, DWORD length) = 0;
    // Fetches one input report 1 and gives its 60 payload bytes; `size` is at least 60.
    virtual std::int32_t RawRead(BYTE* buffer, DWORD size) = 0;

protected:
    ~ICxAudioHidDevIO() = default;
};

} // namespace cxaudio
