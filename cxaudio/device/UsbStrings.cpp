/*
 * Fetches a device's strings with the HidD_ calls of the Windows HID library. The public methods
 * each wrap one call in a lambda and leave the rest to Read, which prepares the caller's buffer,
 * runs the request into a local one and copies the result out. The handle is used as given and not
 * closed here, so it must stay open while strings are read.
 */
#include "cxaudio/device/UsbStrings.h"

#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "platform/HidClassDriver.h"

#include <algorithm>
#include <cstring>

namespace cxaudio {
namespace {

// USB strings are read into a buffer of this size.
constexpr std::size_t usbStringBytes = 254;
// Compared with the first character of a serial number, so a text that begins with U+0409 counts
// as a language ID.
constexpr WCHAR usEnglishLanguageId = 0x0409;

} // namespace

std::int32_t UsbStrings::Manufacturer(WCHAR* buffer, std::uint32_t size) const {
    return Read("HidD_GetManufacturerString", buffer, size,
                [](HANDLE device, WCHAR* text, ULONG bytes) {
                    return HidD_GetManufacturerString(device, text, bytes);
                });
}

std::int32_t UsbStrings::Product(WCHAR* buffer, std::uint32_t size) const {
    return Read("HidD_GetProductString", buffer, size, [](HANDLE device, WCHAR* text, ULONG bytes) {
        return HidD_GetProductString(device, text, bytes);
    });
}

// buffer[0] is looked at only after Read has succeeded. On a match the whole buffer is zeroed and
// the status stays StatusOk.
std::int32_t UsbStrings::SerialNumber(WCHAR* buffer, std::uint32_t size) const {
    const std::int32_t status = Read("HidD_GetSerialNumberString", buffer, size,
                                     [](HANDLE device, WCHAR* text, ULONG bytes) {
                                         return HidD_GetSerialNumberString(device, text, bytes);
                                     });
    // Some devices answer with the language ID of their strings when they have no serial number.
    if (status == StatusOk && buffer[0] == usEnglishLanguageId)
        std::memset(buffer, 0, size);
    return status;
}

std::int32_t UsbStrings::Indexed(std::uint32_t index, WCHAR* buffer, std::uint32_t size) const {
    return Read("HidD_GetIndexedString", buffer, size,
                [index](HANDLE device, WCHAR* text, ULONG bytes) {
                    return HidD_GetIndexedString(device, index, text, bytes);
                });
}

std::int32_t UsbStrings::Read(const char* requestName, WCHAR* buffer, std::uint32_t size,
                              const Request& request) const {
    // Asks for room for one character, on which the terminator's index relies: a size below 2
    // would make size / 2 - 1 wrap round.
    const std::int32_t status = PrepareOutBuffer(buffer, size, sizeof(WCHAR));
    if (status != StatusOk)
        return status;
    // Room for 254 / 2 = 127 characters, zeroed so that whatever the request leaves untouched
    // reads as terminators.
    WCHAR text[usbStringBytes / sizeof(WCHAR)] = {};
    if (!request(device_, text, sizeof text)) {
        LogMessage(LogError | LogRememberOsError, requestName);
        return StatusSystemError;
    }
    // size counts bytes: with 20, twenty bytes are copied and the terminator then replaces the
    // tenth character, buffer[9].
    std::memcpy(buffer, text, std::min<std::size_t>(size, sizeof text));
    buffer[size / sizeof(WCHAR) - 1] = 0;
    return StatusOk;
}

} // namespace cxaudio
