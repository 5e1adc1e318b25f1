/*
 * Reads zero-terminated text from the EEPROM one byte at a time and follows a pointer word to the
 * chip text and the code behind it. The two chip text methods depend on parameters that
 * EepromProbe fills in, so the probe has to run first. They fetch the text through the device's
 * EepromReadText, not through Read directly.
 */
#include "cxaudio/device/EepromText.h"

#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/StatusCode.h"

#include <cctype>
#include <cstring>

namespace cxaudio {
namespace {

// The chip text in the EEPROM is read up to this size, terminator included.
constexpr std::uint32_t chipTextSize = 100;

} // namespace

// The size is copied, so an object made while it was -1 keeps refusing to read even after the
// probe finds the size.
EepromText::EepromText(ICxAudioHidDev& device, const ChipParameters& parameters,
                       std::int32_t eepromSize)
    : device_(device)
    , parameters_(parameters)
    , eepromSize_(eepromSize) {}

std::int32_t EepromText::Read(std::uint32_t address, char* buffer, std::uint32_t size) {
    const std::int32_t failing = FirstFailing({
        {!buffer, StatusNullBuffer},
        {size == 0, StatusZeroBufferSize},
        {eepromSize_ == -1, StatusEepromSizeUnknown},
    });
    if (failing != StatusOk)
        return failing;
    std::memset(buffer, 0, size);
    // Addresses an unprogrammed pointer holds.
    if (address == 0 || address == 0xFF || address == 0xFFFF)
        return StatusOk;
    // Stops one short of the buffer, so the last byte keeps its zero from the memset: a size of 5
    // gives at most 4 characters. If a read fails, the characters before it stay in the buffer,
    // still terminated.
    for (std::uint32_t i = 0; i + 1 < size; ++i) {
        BYTE byte = 0;
        const std::int32_t status = device_.EepromRead(address + i, 1, &byte, 1, nullptr);
        if (status != StatusOk)
            return status;
        if (byte == 0)
            break;
        buffer[i] = static_cast<char>(byte);
    }
    return StatusOk;
}

std::int32_t EepromText::ReadChipText(char* buffer, std::uint32_t size) {
    const std::int32_t status = PrepareOutBuffer(buffer, size, 1);
    // A chip without a patch, or a family without a pointer, is not an error: the status of the
    // buffer preparation is returned as it is.
    const std::int32_t pointerAddress = parameters_[ParamChipTextPointer];
    if (status != StatusOk || parameters_[ParamPatchVersionPresent] != 1 || pointerAddress < 0)
        return status;
    WORD textAddress = 0;
    const std::int32_t read =
        device_.EepromReadWord(static_cast<std::uint32_t>(pointerAddress), &textAddress);
    if (read != StatusOk)
        return read;
    return device_.EepromReadText(textAddress, buffer, size);
}

// Every failure, including a failed device read, comes back as -1, so a caller cannot tell a
// missing code from a read error.
std::int32_t EepromText::FindChipCode() {
    const std::int32_t pointerAddress = parameters_[ParamChipTextPointer];
    if (parameters_[ParamPatchVersionPresent] != 1 || parameters_[ParamEepromValid] != 1 ||
        pointerAddress < 0)
        return -1;
    WORD textAddress = 0;
    if (device_.EepromReadWord(static_cast<std::uint32_t>(pointerAddress), &textAddress) !=
            StatusOk ||
        textAddress == 0)
        return -1;
    char text[chipTextSize];
    if (device_.EepromReadText(textAddress, text, sizeof text) != StatusOk)
        return -1;
    // The chip code follows the text's terminator: "CX" and its first digit.
    const std::uint32_t codeAddress = textAddress + std::strlen(text) + 1;
    BYTE code[3] = {};
    if (device_.EepromRead(codeAddress, sizeof code, code, sizeof code, nullptr) != StatusOk ||
        code[0] != 'C' || code[1] != 'X' || !std::isdigit(code[2]))
        return -1;
    // Skips "CX". For a text "ABC" at 0x100 the terminator is at 0x103, the code starts at 0x104
    // and the result is 0x106.
    return static_cast<std::int32_t>(codeAddress + 2);
}

} // namespace cxaudio
