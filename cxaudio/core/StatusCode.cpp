/*
 * Turns a status code into its fixed text, narrow or wide. Both public functions go through
 * nameOf, which uses the code as an index into one constant table and falls back to a single
 * separate entry for codes the table does not have. Nothing here allocates or changes state, so
 * the returned pointers stay valid for the whole run and must not be freed.
 */
#include "cxaudio/core/StatusCode.h"

#include <iterator>

namespace cxaudio {
namespace {

// Keeps both forms side by side, so that one lookup serves narrow and wide callers alike.
struct StatusName {
    const char* narrow;
    const WCHAR* wide;
};

// Each text written once, in both forms.
#define CXAUDIO_STATUS(text)                                                                       \
    { text, L"" text }

// The position is the code: entry 0 belongs to StatusOk and entry 47 to StatusCapeCommandFailed.
// Codes 4, 8, 9 and 39 have no name in StatusCode but keep their entries, since removing one would
// shift every later text. A new text goes at the end, with the count below and the enum kept in
// step.
constexpr StatusName statusNames[] = {
    CXAUDIO_STATUS("OK"),
    CXAUDIO_STATUS("Operation aborted by user"),
    CXAUDIO_STATUS("System (OS) error"),
    CXAUDIO_STATUS("Device not found"),
    CXAUDIO_STATUS("Device not ready"),
    CXAUDIO_STATUS("Insufficient memory"),
    CXAUDIO_STATUS("Feature not implemented"),
    CXAUDIO_STATUS("Invalid (null) pointer"),
    CXAUDIO_STATUS("Invalid handle"),
    CXAUDIO_STATUS("Invalid interface"),
    CXAUDIO_STATUS("Invalid device type"),
    CXAUDIO_STATUS("Invalid operation"),
    CXAUDIO_STATUS("Invalid parameter"),
    CXAUDIO_STATUS("Invalid configuration"),
    CXAUDIO_STATUS("Invalid memory type"),
    CXAUDIO_STATUS("Invalid memory access"),
    CXAUDIO_STATUS("Invalid memory address"),
    CXAUDIO_STATUS("Invalid (null) buffer"),
    CXAUDIO_STATUS("Invalid (zero) buffer size"),
    CXAUDIO_STATUS("Insufficient (too small) buffer size"),
    CXAUDIO_STATUS("Invalid bit field"),
    CXAUDIO_STATUS("Invalid bit field value"),
    CXAUDIO_STATUS("Invalid length of USB string"),
    CXAUDIO_STATUS("Invalid descriptor of USB string"),
    CXAUDIO_STATUS("Device read error"),
    CXAUDIO_STATUS("Device write error"),
    CXAUDIO_STATUS("File open error"),
    CXAUDIO_STATUS("File read error"),
    CXAUDIO_STATUS("File write error"),
    CXAUDIO_STATUS("File close error"),
    CXAUDIO_STATUS("Invalid patch file"),
    CXAUDIO_STATUS("Incompatible patch file (conflict with EEPROM size)"),
    CXAUDIO_STATUS("Incompatible patch file (wrong device)"),
    CXAUDIO_STATUS("Incompatible patch file (wrong FW version)"),
    CXAUDIO_STATUS("Incompatible patch file (unsafe contents)"),
    CXAUDIO_STATUS("Patch verification failed"),
    CXAUDIO_STATUS("Memory is not patchable"),
    CXAUDIO_STATUS("Serial number is not supported"),
    CXAUDIO_STATUS("Serial number is not programmed"),
    CXAUDIO_STATUS("Serial number is already programmed"),
    CXAUDIO_STATUS("Serial number is too long"),
    CXAUDIO_STATUS("Serial number is too short"),
    CXAUDIO_STATUS("Serial number template is undefined"),
    CXAUDIO_STATUS("Invalid serial number"),
    CXAUDIO_STATUS("EEPROM not detected"),
    CXAUDIO_STATUS("EEPROM size is unknown"),
    CXAUDIO_STATUS("EEPROM storage area is not supported"),
    // The SPI-flash chips' firmware.
    CXAUDIO_STATUS("CAPE: Firmware command returned with error"),
    CXAUDIO_STATUS("CAPE: Invalid Firmware image file"),
    CXAUDIO_STATUS("CAPE: Invalid Firmware upgrade type"),
    CXAUDIO_STATUS("CAPE: SPI memory write failure"),
    CXAUDIO_STATUS("CAPE: Corrupted file system"),
    CXAUDIO_STATUS("CAPE: Invalid location in file system"),
    CXAUDIO_STATUS("CAPE: Invalid size of file"),
    CXAUDIO_STATUS("CAPE: Invalid index of file"),
    CXAUDIO_STATUS("CAPE: Invalid name of file"),
    CXAUDIO_STATUS("CAPE: file is already open"),
    CXAUDIO_STATUS("CAPE: file not found"),
    CXAUDIO_STATUS("CAPE: file system is full"),
    CXAUDIO_STATUS("CAPE: file system table is full"),
    CXAUDIO_STATUS("CAPE: Attempt to read/write beyond file"),
};
// Catches an entry added or dropped, but not two that changed places.
static_assert(std::size(statusNames) == 61);

// Stands outside the table, so that it takes up no code of its own.
constexpr StatusName invalidStatus = CXAUDIO_STATUS("Invalid status");

#undef CXAUDIO_STATUS

const StatusName& nameOf(std::int32_t status) {
    // Compared as unsigned, so that negative codes fall outside the table as well.
    const auto index = static_cast<std::uint32_t>(status);
    // Code 60 gives the last text; 61 and -1, which becomes 4294967295, give the fallback.
    return index < std::size(statusNames) ? statusNames[index] : invalidStatus;
}

} // namespace

const char* GetStatusName(std::int32_t status) {
    return nameOf(status).narrow;
}

const WCHAR* GetStatusNameW(std::int32_t status) {
    return nameOf(status).wide;
}

} // namespace cxaudio
