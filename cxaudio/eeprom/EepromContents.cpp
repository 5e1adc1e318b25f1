/*
 * Copies the whole EEPROM to an image file, writes it back from one, or fills it with 0xFF. Run
 * checks the operation and the path, then PrepareEeprom readies the device and gives the size that
 * sets the file length, the buffer and the transfer count. Save and restore go through WithFile,
 * which owns the file and the buffer, while blanking needs no file and goes straight to Blank.
 * Restore and Blank write through WriteVerified, which turns bytes that read back wrong into a
 * failure.
 */
#include "cxaudio/eeprom/EepromContents.h"

#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/core/ClampTo32Bits.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "platform/RuntimeFiles.h"

#include <cstring>
#include <memory>
#include <new>

namespace cxaudio {
namespace {

constexpr BYTE blankByte = 0xFF;
// Stands in for the magic byte until the rest of the image is written.
constexpr BYTE invalidMagicByte = 0xFF;

using Buffer = std::unique_ptr<BYTE[]>;

// Closes the file on the ways out that fail; the way that succeeds closes it itself, to hear
// whether the close went well.
struct CloseFile {
    // A unique_ptr calls its deleter only for a pointer that is not null, so a file that failed to
    // open never reaches fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, CloseFile>;

// The null answer is how Run recognises an unknown operation, so a new operation needs a case here
// before Run lets it through.
const char* headingOf(std::uint32_t operation) {
    switch (operation) {
    case EepromSaveToFile:
        return "Saving EEPROM contents";
    case EepromRestoreFromFile:
        return "Restoring EEPROM contents";
    case EepromBlank:
        return "Blanking EEPROM contents";
    default:
        return nullptr;
    }
}

std::int32_t fail(std::uint32_t flags, const char* text, std::int32_t status) {
    LogMessage(flags, text);
    return status;
}

// File sizes come in as 64 bits but the log takes 32, so the counts are clamped for the log only,
// after the caller has compared them in full.
std::int32_t failWithCounts(std::uint32_t flags, const char* text, std::uint64_t actual,
                            std::uint64_t expected, std::int32_t status) {
    LogValueChange(flags, text, static_cast<std::int32_t>(ClampTo32Bits(actual)),
                   static_cast<std::int32_t>(ClampTo32Bits(expected)));
    return status;
}

std::int32_t allocateBuffer(std::int32_t size, Buffer& buffer) {
    // The sign is tested before the cast below, which would turn a negative size into a huge one.
    // A size of 0 ends here too, since PrepareEeprom turns away only -1.
    if (size <= 0)
        return fail(LogError, "INTERNAL ERROR: buffer size is zero", StatusZeroBufferSize);
    // With nothrow a failed allocation gives null, which becomes a status like the other failures
    // instead of an exception.
    buffer.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(size)]);
    if (!buffer)
        return fail(LogError, "Failed to allocate buffer", StatusNullBuffer);
    return StatusOk;
}

// An image file must hold the EEPROM exactly; the file is left at its start.
std::int32_t checkFileSize(std::FILE* file, std::int32_t eepromSize) {
    // The length is the position at the end of the file. The 64-bit calls keep it exact for files
    // of 2 GB and more, which then fail the comparison below.
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return fail(LogError | LogRememberOsError,
                    "EepromContentsOperation: Failed to seek to the end of file",
                    StatusFileReadError);
    const long long fileSize = _ftelli64(file);
    if (fileSize < 0)
        return fail(LogError | LogRememberOsError,
                    "EepromContentsOperation: Failed to seek to the end of file",
                    StatusFileReadError);
    // Restore reads from the current position, so without this step it would start at the end and
    // get no bytes.
    if (_fseeki64(file, 0, SEEK_SET) != 0)
        return fail(LogError | LogRememberOsError,
                    "EepromContentsOperation: Failed to seek to the beginning of file",
                    StatusFileReadError);
    const auto size = static_cast<std::uint64_t>(fileSize);
    LogValue(LogEeprom, "EepromContentsOperation: File size",
             static_cast<std::int32_t>(ClampTo32Bits(size)));
    // The match is exact both ways: for an EEPROM of 8192 bytes, files of 8191 and 8193 bytes are
    // both refused.
    if (size != static_cast<std::uint64_t>(eepromSize))
        return failWithCounts(LogError, "File size doesn't match EEPROM size", size,
                              static_cast<std::uint64_t>(eepromSize), StatusInvalidOperation);
    return StatusOk;
}

} // namespace

EepromContents::EepromContents(ICxAudioHidDev& device)
    : device_(device) {}

std::int32_t EepromContents::Run(std::uint32_t operation, const WCHAR* path) {
    const char* heading = headingOf(operation);
    if (!heading) {
        LogValue(LogError, "EepromContentsOperation: Unknown operation",
                 static_cast<std::int32_t>(operation));
        return StatusInvalidOperation;
    }
    if (path)
        LogWideText(LogEeprom, heading, path);
    else
        LogMessage(LogEeprom, heading);
    // This comes before the device is prepared, so a call without its path leaves the device
    // alone. Blanking uses a path only for the log line above.
    if (operation != EepromBlank && !path)
        return fail(LogError, "EepromContentsOperation: No EEPROM image file is specified",
                    StatusInvalidParameter);
    std::int32_t size = 0;
    const std::int32_t status = PrepareEeprom(size);
    if (status != StatusOk)
        return status;
    if (operation == EepromBlank)
        return Blank(size);
    return WithFile(operation, path, size);
}

std::int32_t EepromContents::PrepareEeprom(std::int32_t& size) {
    // Preparing comes before the checks below because a device may find its EEPROM only then: the
    // CX20562 sets both the detected parameter and the size during this call.
    const std::int32_t status = device_.EepromPrepareForPatch();
    if (status != StatusOk)
        return status;
    if (device_.GetChipParameter(ParamEepromDetected) != 1)
        return fail(LogError, "EepromContentsOperation: No EEPROM detected or EEPROM is disabled",
                    StatusEepromNotDetected);
    size = device_.GetEepromSize();
    if (size == -1)
        return fail(LogError, "EepromContentsOperation: EEPROM size is unknown",
                    StatusEepromSizeUnknown);
    LogValue(LogEeprom, "EepromContentsOperation: EEPROM size", size);
    return StatusOk;
}

std::int32_t EepromContents::WithFile(std::uint32_t operation, const WCHAR* path,
                                      std::int32_t size) {
    const bool save = operation == EepromSaveToFile;
    // Binary mode keeps the bytes as they are, where text mode would change line ends and so the
    // length. Opening for a save empties an existing file at once, before the EEPROM is read.
    OpenFile file(_wfopen(path, save ? L"wb" : L"rb"));
    if (!file)
        return fail(LogError | LogRememberOsError, "EepromContentsOperation: Failed to open file",
                    StatusFileOpenError);
    // Only a restore has a length to compare; the file of a save has just been made empty.
    std::int32_t status = save ? StatusOk : checkFileSize(file.get(), size);
    Buffer buffer;
    if (status == StatusOk)
        status = allocateBuffer(size, buffer);
    if (status == StatusOk) {
        const auto count = static_cast<std::uint32_t>(size);
        status =
            save ? Save(file.get(), buffer.get(), count) : Restore(file.get(), buffer.get(), count);
    }
    if (status != StatusOk)
        return status;
    // The pointer is released first so that CloseFile does not close the file a second time.
    // fclose writes out what is still buffered, so a full disk may show only here, after fwrite
    // has counted every byte.
    if (std::fclose(file.release()) != 0)
        return fail(LogError | LogRememberOsError, "EepromContentsOperation: Failed to close file",
                    StatusFileCloseError);
    return StatusOk;
}

std::int32_t EepromContents::Save(std::FILE* file, BYTE* buffer, std::uint32_t size) {
    // The whole EEPROM is in memory before the first byte goes to the file, so a failed read
    // writes no partial image.
    const std::int32_t status = device_.EepromRead(0, size, buffer, size, nullptr);
    if (status != StatusOk)
        return status;
    // With an element size of 1 the result counts bytes and can be compared with the size
    // directly.
    const std::size_t written = std::fwrite(buffer, 1, size, file);
    if (written != size)
        return failWithCounts(LogError | LogRememberOsError, "Written bytes, expected bytes)",
                              written, size, StatusFileWriteError);
    return StatusOk;
}

std::int32_t EepromContents::Restore(std::FILE* file, BYTE* buffer, std::uint32_t size) {
    const std::size_t read = std::fread(buffer, 1, size, file);
    if (read != size)
        return failWithCounts(LogError, "Read bytes, expected bytes)", read, size,
                              StatusFileReadError);
    // The image goes out in two passes. One that starts with 0x4C is first written in full with
    // 0xFF at address 0, and 0x4C follows alone once all the rest has verified. If the first pass
    // fails, the second never runs.
    const BYTE magicByte = buffer[0];
    buffer[0] = invalidMagicByte;
    const std::int32_t status = WriteVerified(0, buffer, size);
    if (status != StatusOk)
        return status;
    buffer[0] = magicByte;
    return WriteVerified(0, buffer, 1);
}

std::int32_t EepromContents::Blank(std::int32_t size) {
    Buffer buffer;
    const std::int32_t status = allocateBuffer(size, buffer);
    if (status != StatusOk)
        return status;
    const auto count = static_cast<std::uint32_t>(size);
    std::memset(buffer.get(), blankByte, count);
    // One pass is enough here, because the magic byte is blanked along with the rest.
    return WriteVerified(0, buffer.get(), count);
}

std::int32_t EepromContents::WriteVerified(std::uint32_t address, BYTE* buffer,
                                           std::uint32_t count) {
    // Each call has its own result, so mismatches of the first pass of a restore are not counted
    // again for the magic byte.
    CxTransferResult result;
    const std::int32_t status = device_.MemoryWrite(eepromMemoryType, memoryAccessVerify, address,
                                                    count, buffer, count, &result);
    // The transfer itself succeeds whatever the bytes read back; a mismatch is this one's failure.
    if (status == StatusOk && result.mismatchCount != 0) {
        LogValue(LogError, "EepromContentsOperation: Verification failed",
                 static_cast<std::int32_t>(result.mismatchCount));
        return StatusVerificationFailed;
    }
    return status;
}

} // namespace cxaudio
