/*
 * Replaces the characters of a serial number string that already has its place in the EEPROM,
 * leaving the string's header as it is. Write first checks the text, finds the template and
 * compares lengths, all without writing. It then clears the valid bit, writes the characters and
 * the pointer, and sets the bit again. The first failure skips the steps after it, so one that
 * comes after the bit is cleared leaves the number marked as not valid. Status byte and pointer
 * are copied into cachedConfig_ once the device has taken them.
 */
#include "cxaudio/eeprom/SerialNumberWriter.h"

#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/chip/EepromLayout.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/eeprom/UsbStringDescriptor.h"
#include "cxaudio/s37/PatchState.h"

#include <algorithm>

namespace cxaudio {
namespace {

// An unprogrammed character before the new one is written.
constexpr BYTE erasedByte = 0xFF;

// These are the characters Windows accepts in a USB serial number, where a comma is not allowed.
bool isSerialNumberCharacter(WCHAR c) {
    return c >= 0x20 && c <= 0x7F && c != ',';
}

bool isSerialNumber(const WCHAR* text, std::uint32_t length) {
    if (!text)
        return false;
    // The count is bounded and tested first, so the character check stays inside the text.
    // `length` must agree with it: "ABC1" has 4 characters and needs 10. An empty text with length
    // 2 passes.
    const std::uint32_t characters = UsbStringCharacters(text);
    return characters <= usbStringMaxCharacters &&
           UsbStringDescriptorLength(characters) == length &&
           std::all_of(text, text + characters, isSerialNumberCharacter);
}

} // namespace

SerialNumberWriter::SerialNumberWriter(ICxAudioHidDev& device, CxEepromConfig& cachedConfig)
    : device_(device)
    , cachedConfig_(cachedConfig) {}

std::int32_t SerialNumberWriter::Write(const WCHAR* text, std::uint32_t length,
                                       const PatchFileInfo* patchInfo) {
    if (!isSerialNumber(text, length))
        return StatusInvalidSerialNumber;
    if (device_.GetChipParameter(ParamEepromDetected) != 1 ||
        device_.GetChipParameter(ParamEepromValid) != 1)
        return StatusEepromNotDetected;
    std::uint32_t address = 0;
    BYTE templateLength = 0;
    // From here each step runs only while the status is still StatusOk, and nothing is written
    // until the template is known to fit.
    std::int32_t status = FindTemplate(patchInfo, address);
    if (status == StatusOk)
        status = ReadTemplateLength(patchInfo, address, templateLength);
    if (status == StatusOk)
        status = FitToTemplate(address, templateLength, length);
    BYTE applicationStatus = 0;
    if (status == StatusOk)
        status = device_.EepromRead(applicationStatusAddress, 1, &applicationStatus, 1, nullptr);
    // The bit is cleared on the device before any character changes, and the write is spared when
    // it is already clear. `applicationStatus` keeps the value read, so the last step restores the
    // other bits unchanged.
    if (status == StatusOk && (applicationStatus & serialNumberValid))
        status = WriteApplicationStatus(applicationStatus & ~serialNumberValid);
    // A length of 10 gives 4 characters. The check at the start ensures a length of at least 2, so
    // the subtraction cannot wrap.
    if (status == StatusOk)
        status = WriteCharacters(address, text, (length - usbStringHeaderBytes) / 2);
    // A template named by a patch file need not be where the EEPROM's pointer leads, so the
    // pointer is written each time.
    if (status == StatusOk)
        status = PointAtTemplate(address);
    // This has to stay last, since it declares both the characters and the pointer good.
    if (status == StatusOk)
        status = WriteApplicationStatus(applicationStatus | serialNumberValid);
    return status;
}

std::int32_t SerialNumberWriter::FindTemplate(const PatchFileInfo* patchInfo,
                                              std::uint32_t& address) const {
    if (patchInfo) {
        if (!HasLayout(patchInfo->layoutSignature, patchInfo->layoutVersion))
            return StatusSerialNumberNotSupported;
        address = patchInfo->serialNumberAddress;
    } else {
        if (device_.GetEepromSize() == -1 || !HasLayout(cachedConfig_))
            return StatusSerialNumberNotSupported;
        // This address comes from the cached block, not from the device, which is why the writes
        // below keep that block up to date.
        address = SerialNumberAddress(cachedConfig_);
    }
    return address == 0 ? StatusSerialNumberTemplateUndefined : StatusOk;
}

std::int32_t SerialNumberWriter::ReadTemplateLength(const PatchFileInfo* patchInfo,
                                                    std::uint32_t address, BYTE& length) {
    if (patchInfo) {
        // The image must still be that of the file `patchInfo` describes, or the length would
        // belong to another template.
        length = ProcessPatchState().image.ByteAt(address);
        return StatusOk;
    }
    return device_.EepromRead(address, 1, &length, 1, nullptr);
}

// A template of 26 bytes has room for 24, so only a length of 26 fits. Signed 64-bit values let a
// damaged template length of 0 or 1 give a negative room, which ends as too long instead of
// wrapping to a huge one.
std::int32_t SerialNumberWriter::FitToTemplate(std::uint32_t address, BYTE templateLength,
                                               std::uint32_t length) const {
    // The new characters take the template's places one for one.
    const std::int64_t room = std::int64_t{templateLength} - usbStringHeaderBytes;
    const std::int64_t needed = std::int64_t{length} - usbStringHeaderBytes;
    if (needed > room)
        return StatusSerialNumberTooLong;
    if (needed < room)
        return StatusSerialNumberTooShort;
    // Past its end an EEPROM wraps around onto its header.
    if (std::int64_t{address} + templateLength > device_.GetEepromSize())
        return StatusInvalidMemoryAddress;
    return StatusOk;
}

std::int32_t SerialNumberWriter::WriteCharacters(std::uint32_t address, const WCHAR* text,
                                                 std::uint32_t characters) {
    if (characters == 0)
        return StatusOk;
    const std::uint32_t first = address + usbStringHeaderBytes;
    const std::uint32_t bytes = 2 * characters;
    // With the old characters erased first, a write that stops part-way does not leave a mixture
    // of the old and the new number.
    std::int32_t status = device_.MemoryFill(eepromMemoryType, first, bytes, erasedByte);
    if (status != StatusOk)
        return status;
    BYTE encoded[usbStringMaxBytes] = {};
    EncodeUsbStringCharacters(text, characters, encoded);
    return device_.EepromWrite(first, bytes, encoded, bytes, nullptr);
}

std::int32_t SerialNumberWriter::WriteApplicationStatus(BYTE status) {
    const std::int32_t written =
        device_.EepromWrite(applicationStatusAddress, 1, &status, 1, nullptr);
    // A failed write leaves the cached byte as it was.
    if (written == StatusOk)
        cachedConfig_.block[applicationStatusOffset] = status;
    return written;
}

std::int32_t SerialNumberWriter::PointAtTemplate(std::uint32_t address) {
    BYTE pointer[2] = {static_cast<BYTE>(address), static_cast<BYTE>(address >> 8)};
    const std::int32_t status = device_.EepromWrite(serialNumberPointerAddress, sizeof pointer,
                                                    pointer, sizeof pointer, nullptr);
    if (status == StatusOk)
        std::copy_n(pointer, sizeof pointer, cachedConfig_.block + serialNumberPointerOffset);
    return status;
}

} // namespace cxaudio
