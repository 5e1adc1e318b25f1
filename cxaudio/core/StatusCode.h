#pragma once

// The outcome of every library operation: 0 for success, 1 to 60 for the failures with fixed
// texts.

#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

// The codes the library returns by name; GetStatusName gives the text of each.
enum StatusCode : std::int32_t {
    StatusOk = 0,
    StatusAborted = 1,
    StatusSystemError = 2,
    StatusDeviceNotFound = 3,
    StatusInsufficientMemory = 5,
    StatusFeatureNotImplemented = 6,
    StatusInvalidPointer = 7,
    StatusInvalidDeviceType = 10,
    StatusInvalidOperation = 11,
    StatusInvalidParameter = 12,
    StatusInvalidConfiguration = 13,
    StatusInvalidMemoryType = 14,
    StatusInvalidMemoryAccess = 15,
    StatusInvalidMemoryAddress = 16,
    StatusNullBuffer = 17,
    StatusZeroBufferSize = 18,
    StatusBufferTooSmall = 19,
    StatusInvalidBitField = 20,
    StatusInvalidBitFieldValue = 21,
    StatusInvalidStringLength = 22,
    StatusInvalidStringDescriptor = 23,
    StatusDeviceReadError = 24,
    StatusDeviceWriteError = 25,
    StatusFileOpenError = 26,
    StatusFileReadError = 27,
    StatusFileWriteError = 28,
    StatusFileCloseError = 29,
    StatusInvalidPatchFile = 30,
    // Also an SFS image whose file size cannot be one.
    StatusSizeConflict = 31,
    StatusWrongDevicePatchFile = 32,
    StatusWrongFirmwarePatchFile = 33,
    StatusUnsafePatchFile = 34,
    StatusVerificationFailed = 35,
    StatusMemoryNotPatchable = 36,
    StatusSerialNumberNotSupported = 37,
    StatusSerialNumberNotProgrammed = 38,
    StatusSerialNumberTooLong = 40,
    StatusSerialNumberTooShort = 41,
    StatusSerialNumberTemplateUndefined = 42,
    StatusInvalidSerialNumber = 43,
    StatusEepromNotDetected = 44,
    StatusEepromSizeUnknown = 45,
    StatusStorageNotSupported = 46,
    StatusCapeCommandFailed = 47,
    StatusInvalidFirmwareImage = 48,
    StatusInvalidUpgradeType = 49,
    StatusSpiWriteFailure = 50,
    StatusCorruptedFileSystem = 51,
    // The file system's files: an area that is neither of the two, a handle that names no open
    // file, a FILE ID that cannot be one.
    StatusInvalidFileLocation = 52,
    StatusInvalidFileSize = 53,
    StatusInvalidFileIndex = 54,
    StatusInvalidFileName = 55,
    StatusFileAlreadyOpen = 56,
    StatusFileNotFound = 57,
    StatusFileSystemFull = 58,
    StatusFileTableFull = 59,
    StatusBeyondFileEnd = 60,
};

// The text of a status code; "Invalid status" for anything outside the table, negatives too.
const char* GetStatusName(std::int32_t status);
const WCHAR* GetStatusNameW(std::int32_t status);

} // namespace cxaudio
