#pragma once

// A CX20805's command channel: a command sent, its reply polled for.

#include "cxaudio/core/CxCommand.h"
#include "cxaudio/interfaces/ICxAudioBase.h"

#include <cstdint>

namespace cxaudio {

class ICxAudioHidDevSendCmd : public ICxAudioBase {
public:
    // `response` (may be null) receives the reply; `chipError` (may be null) the chip's
    // negative error code when the status is 47, else 0.
    virtual std::int32_t SendCommand(const CxCommand* request, CxCommand* response,
                                     std::int32_t* chipError) = 0;

protected:
    ~ICxAudioHidDevSendCmd() = default;
};

} // namespace cxaudio
