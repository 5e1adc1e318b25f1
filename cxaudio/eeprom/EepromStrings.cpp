/*
 * Reads and writes texts that the EEPROM holds as USB string descriptors. ReadAt follows a pointer
 * word to ReadDescriptor, which checks the two header bytes before it reads the characters they
 * announce. WriteDescriptor works the other way round, building the descriptor in memory and
 * storing it before the pointer. Nothing is kept between calls.
 */
#include "cxaudio/eeprom/EepromStrings.h"

#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/eeprom/UsbStringDescriptor.h"

#include <cstring>

namespace cxaudio {
namespace {

// A pointer word holds no address above this.
constexpr std::uint32_t highestPointedAddress = 0xFFFF;

// Room for one character is the least that works, since even an empty text needs its terminator
// and a buffer that is too small must still take the needed size.
std::int32_t checkTextBuffer(const WCHAR* buffer, std::uint32_t size) {
    return FirstFailing({
        {!buffer, StatusNullBuffer},
        {size < sizeof(WCHAR), StatusZeroBufferSize},
    });
}

} // namespace

EepromStrings::EepromStrings(ICxAudioHidDev& device)
    : device_(device) {}

std::int32_t EepromStrings::ReadDescriptor(std::uint32_t address, WCHAR* buffer,
                                           std::uint32_t size) {
    std::int32_t status = checkTextBuffer(buffer, size);
    if (status == StatusOk)
        status = FirstFailing({
            {address == 0, StatusInvalidMemoryAddress},
            {device_.GetEepromSize() == -1, StatusEepromSizeUnknown},
        });
    if (status != StatusOk)
        return status;
    // This also supplies the terminator, as the loop at the end stores the characters alone.
    std::memset(buffer, 0, size);
    BYTE header[usbStringHeaderBytes] = {};
    status = device_.EepromRead(address, sizeof header, header, sizeof header, nullptr);
    if (status != StatusOk)
        return status;
    const std::uint32_t length = header[0];
    if (header[1] != usbStringDescriptorType)
        return StatusInvalidStringDescriptor;
    // The length counts the header and two bytes for each character, so it is even and at least 2.
    // The largest that passes is 254, which gives 126 characters and exactly fills `text` below.
    if (length < usbStringHeaderBytes || length % 2 != 0)
        return StatusInvalidStringLength;
    const std::uint32_t characters = (length - usbStringHeaderBytes) / 2;
    // A length of 10 means 4 characters, which need 10 bytes here as well: the header drops out
    // and the terminator comes in.
    const std::uint32_t needed = (characters + 1) * sizeof(WCHAR);
    if (size < needed) {
        // The value is at most 254, so it fits in one character.
        buffer[0] = static_cast<WCHAR>(needed);
        return StatusBufferTooSmall;
    }
    if (characters == 0)
        return StatusOk;
    BYTE text[usbStringMaxBytes] = {};
    status = device_.EepromRead(address + usbStringHeaderBytes, 2 * characters, text,
                                2 * characters, nullptr);
    if (status != StatusOk)
        return status;
    for (std::uint32_t i = 0; i < characters; ++i)
        buffer[i] = static_cast<WCHAR>(text[2 * i] | text[2 * i + 1] << 8);
    return StatusOk;
}

std::int32_t EepromStrings::ReadAt(std::uint32_t pointerAddress, WCHAR* buffer,
                                   std::uint32_t size) {
    // Checked here as well because a pointer of 0 clears the buffer without reaching
    // ReadDescriptor.
    std::int32_t status = checkTextBuffer(buffer, size);
    if (status != StatusOk)
        return status;
    WORD descriptorAddress = 0;
    status = device_.EepromReadWord(pointerAddress, &descriptorAddress);
    if (status != StatusOk)
        return status;
    if (descriptorAddress == 0) {
        std::memset(buffer, 0, size);
        return StatusOk;
    }
    return ReadDescriptor(descriptorAddress, buffer, size);
}

std::int32_t EepromStrings::WriteDescriptor(std::uint32_t pointerAddress,
                                            std::uint32_t descriptorAddress, const WCHAR* text) {
    std::int32_t status = FirstFailing({
        {pointerAddress == 0, StatusInvalidMemoryAddress},
        {!text, StatusNullBuffer},
        // Address 0 is the magic byte, and a pointer of 0 reads as no text.
        {descriptorAddress == 0 || descriptorAddress > highestPointedAddress,
         StatusInvalidMemoryAddress},
    });
    if (status != StatusOk)
        return status;
    const std::uint32_t characters = UsbStringCharacters(text);
    // Counting stops at 127, so that result stands for any text that is too long.
    if (characters > usbStringMaxCharacters)
        return StatusInvalidStringLength;
    BYTE descriptor[usbStringHeaderBytes + usbStringMaxBytes] = {};
    const std::uint32_t length = UsbStringDescriptorLength(characters);
    descriptor[0] = static_cast<BYTE>(length);
    descriptor[1] = usbStringDescriptorType;
    EncodeUsbStringCharacters(text, characters, descriptor + usbStringHeaderBytes);
    // The pointer changes only after this has succeeded, so a failed write does not leave it aimed
    // at a new descriptor that is incomplete.
    status = device_.EepromWrite(descriptorAddress, length, descriptor, length, nullptr);
    if (status != StatusOk)
        return status;
    // Low byte first: 0x1234 is stored as 0x34, 0x12. The range check above makes sure that two
    // bytes hold the address.
    BYTE pointer[2] = {static_cast<BYTE>(descriptorAddress),
                       static_cast<BYTE>(descriptorAddress >> 8)};
    return device_.EepromWrite(pointerAddress, sizeof pointer, pointer, sizeof pointer, nullptr);
}

} // namespace cxaudio
