/*
 * Carries commands to the chip and replies back as 62-byte HID reports. Send writes the request
 * through RawWrite, polls through RawRead until the reply's ready bit shows, and then sorts the
 * outcome into a missing reply, an error the chip reports, or a reply for the caller. A request
 * and a reply each fill one report's payload exactly.
 */
#include "cxaudio/cx20805/Cx20805CommandChannel.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "platform/KernelObjects.h"

#include <algorithm>

namespace cxaudio {
namespace {

constexpr BYTE rawReportId = 1;
// Report ID, a reserved byte, then the payload.
constexpr DWORD rawReportLength = 62;
constexpr DWORD rawPayloadOffset = 2;
constexpr DWORD rawPayloadLength = 60;
// More polls than this are worth a warning.
constexpr std::uint32_t usualPolls = 10;

} // namespace

std::int32_t Cx20805CommandChannel::RawWrite(const BYTE* bytes, DWORD length) {
    if (!bytes)
        return StatusNullBuffer;
    if (length == 0)
        return StatusZeroBufferSize;
    // 130 bytes go out as three reports carrying 60, 60 and 10; the rest of the last payload stays
    // zero. A failed write ends the loop with the earlier reports already sent.
    for (DWORD sent = 0; sent < length; sent += rawPayloadLength) {
        BYTE report[rawReportLength] = {rawReportId};
        std::copy_n(bytes + sent, std::min(length - sent, rawPayloadLength),
                    report + rawPayloadOffset);
        if (const std::int32_t status = transport_.Write(report, rawReportLength, 0, nullptr);
            status != StatusOk)
            return status;
    }
    return StatusOk;
}

std::int32_t Cx20805CommandChannel::RawRead(BYTE* buffer, DWORD size) {
    if (!buffer)
        return StatusNullBuffer;
    if (size == 0)
        return StatusZeroBufferSize;
    // The copy below delivers a full 60-byte payload whatever the size given, so a smaller buffer
    // would overrun.
    if (size < rawPayloadLength)
        return StatusBufferTooSmall;
    BYTE report[rawReportLength] = {rawReportId};
    if (ReportTransport::GetInputReport(transport_.Main().readHandle, report, rawReportLength) !=
        StatusOk)
        return StatusDeviceReadError;
    std::copy_n(report + rawPayloadOffset, rawPayloadLength, buffer);
    return StatusOk;
}

std::int32_t Cx20805CommandChannel::Send(const CxCommand* request, CxCommand* response,
                                         std::int32_t* chipError) {
    if (chipError)
        *chipError = 0;
    if (!request)
        return StatusInvalidParameter;
    if (const std::int32_t status =
            RawWrite(reinterpret_cast<const BYTE*>(request), sizeof *request);
        status != StatusOk)
        return status;
    // A fresh record has header 0 and so counts as not ready until a report overwrites it.
    CxCommand reply;
    std::uint32_t polls = 0;
    while (!reply.IsReady() && polls < replyPolls) {
        // The first read follows the write at once; later ones wait, to give the chip time.
        if (polls > 0)
            Sleep(1);
        ++polls;
        if (const std::int32_t status = RawRead(reinterpret_cast<BYTE*>(&reply), sizeof reply);
            status != StatusOk)
            return status;
    }
    if (!reply.IsReady()) {
        LogMessage(LogError, "CxAudioHidDev20805::SendCommand(no reply)");
        return StatusDeviceReadError;
    }
    if (polls > usualPolls)
        LogValue(LogWarning, "CxAudioHidDev20805::SendCommand(nTries)", std::int32_t(polls));
    // A low header half of 0xFFFE reads as -2, an error; zero or above is a word count.
    if (reply.Status() < 0) {
        LogValue(LogError, "CxAudioHidDev20805::SendCommand(response.command_id)",
                 reply.CommandId());
        LogValue(LogError, "CxAudioHidDev20805::SendCommand(response.app_module_id)",
                 std::int32_t(reply.moduleId));
        LogValue(LogError, "CxAudioHidDev20805::SendCommand(response.num_32b_words)",
                 reply.Status());
        if (chipError)
            *chipError = reply.Status();
        return StatusCapeCommandFailed;
    }
    // Reached only on success, so a failed call leaves the caller's response as it was.
    if (response)
        *response = reply;
    return StatusOk;
}

} // namespace cxaudio
