#pragma once

// The command channel of a CX20805's firmware over its raw reports: a command goes out in
// 60-byte pieces of output report 1, and its reply is polled for through input report 1, fetched
// over the control pipe, until the firmware marks it ready.

#include "cxaudio/core/CxCommand.h"
#include "cxaudio/transport/ReportTransport.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

class Cx20805CommandChannel {
public:
    // Polls of a command's reply before the command counts as unanswered, a millisecond apart.
    static constexpr std::uint32_t replyPolls = 1000;

    explicit Cx20805CommandChannel(ReportTransport& transport)
        : transport_(transport) {}

    std::int32_t RawWrite(const BYTE* bytes, DWORD length);
    std::int32_t RawRead(BYTE* buffer, DWORD size);
    // `chipError` gets the firmware's negative status when it refuses the command.
    std::int32_t Send(const CxCommand* request, CxCommand* response, std::int32_t* chipError);

private:
    ReportTransport& transport_;
};

} // namespace cxaudio
