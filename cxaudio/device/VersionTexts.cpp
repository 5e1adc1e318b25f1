/*
 * Turns version numbers and a chip code into text in a caller's buffer. The methods that read from
 * the device first have PrepareOutBuffer check the buffer, so a refused buffer costs no device
 * access, and they return a failed status unchanged. The formatted texts all end in
 * formattingOutcome, which judges what snprintf returned. Reading and formatting a firmware
 * version are separate steps that FirmwareVersion joins, while CopyDeviceString needs no device at
 * all.
 */
#include "cxaudio/device/VersionTexts.h"

#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace cxaudio {
namespace {

// The buffers the texts want, terminator included.
constexpr std::uint32_t firmwareVersionTextSize = 28;
// Three pairs of digits, two dashes and the terminator: 6 + 2 + 1 = 9.
constexpr std::uint32_t patchVersionTextSize = 9;
// Two hexadecimal digits hold any BYTE, and the third place is the terminator.
constexpr std::uint32_t chipVersionTextSize = 3;
constexpr std::size_t chipCodeTextSize = 8;

// A text that snprintf could not put whole into the buffer is a failure.
std::int32_t formattingOutcome(int length, char* buffer, std::uint32_t size,
                               const char* failureText) {
    // snprintf returns the length the whole text needs without its terminator, or a negative
    // number on an error. A text of 8 characters therefore passes with a size of 9 and fails with
    // 8.
    if (length >= 0 && static_cast<std::uint32_t>(length) < size)
        return StatusOk;
    // Drops the part that was written, so that a shortened version cannot be taken for a whole
    // one. This needs a buffer of at least one byte.
    buffer[0] = 0;
    LogMessage(LogError, failureText);
    return StatusSystemError;
}

} // namespace

std::int32_t VersionTexts::FirmwareVersion(bool decimal, char* buffer, std::uint32_t size) {
    CxFirmwareVersion version;
    if (const std::int32_t status = ReadFirmwareVersion(buffer, size, version); status != StatusOk)
        return status;
    return FormatFirmwareVersion(version, decimal, buffer, size);
}

std::int32_t VersionTexts::ReadFirmwareVersion(char* buffer, std::uint32_t size,
                                               CxFirmwareVersion& version) {
    if (const std::int32_t status = PrepareOutBuffer(buffer, size, firmwareVersionTextSize);
        status != StatusOk)
        return status;
    return device_.GetFirmwareVersion(&version);
}

// Does not check the buffer itself: a direct caller must pass one that is not null and has at
// least one byte, or go through ReadFirmwareVersion first.
std::int32_t VersionTexts::FormatFirmwareVersion(const CxFirmwareVersion& version, bool decimal,
                                                 char* buffer, std::uint32_t size) {
    const std::uint32_t* numbers = version.numbers;
    const int length =
        decimal
            ? std::snprintf(buffer, size, "%" PRIu32 ".%" PRIu32 ".%" PRIu32 ".%" PRIu32,
                            numbers[0], numbers[1], numbers[2], numbers[3])
            : std::snprintf(buffer, size, "%02" PRIX32 ".%02" PRIX32 ".%02" PRIX32 ".%02" PRIX32,
                            numbers[0], numbers[1], numbers[2], numbers[3]);
    return formattingOutcome(length, buffer, size,
                             "CxAudioHidDevice::ConvertFirmwareVersionToString(sprintf_s)");
}

std::int32_t VersionTexts::PatchVersion(char* buffer, std::uint32_t size) {
    std::int32_t status = PrepareOutBuffer(buffer, size, patchVersionTextSize);
    CxPatchVersion version;
    if (status == StatusOk)
        status = device_.GetPatchVersion(&version);
    if (status != StatusOk)
        return status;
    const std::uint32_t* numbers = version.numbers;
    // Leaves out the fourth number. The numbers are 32 bits wide, so one above 0xFF makes the text
    // longer than 8 characters, which a 9-byte buffer cannot hold; formattingOutcome then reports
    // the failure.
    const int length = std::snprintf(buffer, size, "%02" PRIX32 "-%02" PRIX32 "-%02" PRIX32,
                                     numbers[0], numbers[1], numbers[2]);
    return formattingOutcome(length, buffer, size,
                             "CxAudioHidDevice::ConvertPatchVersionToString(sprintf_s)");
}

std::int32_t VersionTexts::ChipVersion(char* buffer, std::uint32_t size) {
    std::int32_t status = PrepareOutBuffer(buffer, size, chipVersionTextSize);
    BYTE version = 0;
    if (status == StatusOk)
        status = device_.GetChipVersion(&version);
    if (status != StatusOk)
        return status;
    // Widened because %X takes an unsigned int.
    const int length = std::snprintf(buffer, size, "%02X", unsigned{version});
    return formattingOutcome(length, buffer, size,
                             "CxAudioHidDevice::ConvertChipVersionToString(sprintf_s)");
}

std::int32_t VersionTexts::ChipCode(const char* suffix, char* buffer, std::uint32_t size) {
    // "CX", five digits and the terminator, and "-" with the suffix when there is one.
    const std::size_t needed = chipCodeTextSize + (suffix ? std::strlen(suffix) + 1 : 0);
    // With the suffix "21Z", needed is 8 + 3 + 1 = 12: eleven characters and the terminator. An
    // empty suffix differs from a null one, as it still gets its dash.
    std::int32_t status = PrepareOutBuffer(buffer, size, static_cast<std::uint32_t>(needed));
    std::int32_t code = 0;
    if (status == StatusOk)
        status = device_.GetChipCode(&code);
    if (status != StatusOk)
        return status;
    // Short codes are padded with zeros, so 805 gives "CX00805". A code of more than five digits
    // fits only if the buffer is larger than needed.
    const int length = suffix ? std::snprintf(buffer, size, "CX%05" PRId32 "-%s", code, suffix)
                              : std::snprintf(buffer, size, "CX%05" PRId32, code);
    return formattingOutcome(length, buffer, size,
                             "CxAudioHidDevice::ConvertChipCodeToString(sprintf_s)");
}

std::int32_t VersionTexts::CopyDeviceString(const char* operation, const char* text, char* buffer,
                                            std::uint32_t size) {
    const std::int32_t status = PrepareOutBuffer(buffer, size, 1);
    if (status != StatusOk)
        return status;
    const std::size_t length = std::strlen(text);
    // Equal lengths fail too, because the terminator needs a byte: a text of 5 characters takes a
    // size of 6 or more. Nothing has been copied at this point.
    if (length >= size) {
        LogText(LogError, "DeviceCopyString(strncpy_s)", operation);
        return StatusSystemError;
    }
    // Leaves the terminator out, so the zero behind the text must already be in the buffer.
    std::memcpy(buffer, text, length);
    return StatusOk;
}

} // namespace cxaudio
