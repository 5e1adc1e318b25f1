#pragma once

// The device interface of every connected chip, its operations in their slot order. Results
// are status codes unless an operation says otherwise.

#include "cxaudio/core/CxEepromConfig.h"
#include "cxaudio/core/CxFirmwareVersion.h"
#include "cxaudio/core/CxHidInterface.h"
#include "cxaudio/core/CxPatchVersion.h"
#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/interfaces/ICxAudioBase.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

struct PatchFileInfo;

// Memory access option: read back and compare what was written.
constexpr std::uint32_t memoryAccessVerify = 0x10;

// Called after each chunk of a memory access with the bytes transferred so far; non-zero stops
// the access.
using CxTransferCallback = int (*)(void* context, std::uint32_t transferred,
                                   CxTransferResult* result);
// Called as a patch goes on with the bytes processed so far and the result record, if any;
// non-zero stops the patch.
using CxProgressCallback = int (*)(void* context, std::uint32_t processed,
                                   CxTransferResult* result);

class ICxAudioHidDev : public ICxAudioBase {
public:
    // Interface 0.
    virtual std::int32_t GetDeviceInfo(CxHidInterface* info) const = 0;
    virtual std::int32_t GetInterfaceInfo(std::uint32_t index, CxHidInterface* info) const = 0;
    virtual std::int32_t AddInterface(const CxHidInterface& record) = 0;
    virtual std::int32_t GetEepromConfig(CxEepromConfig* config) const = 0;
    virtual const WCHAR* GetDevicePath() const = 0;
    virtual std::int32_t RestartDevice() = 0;
    // Returns the previous function; a null context keeps the stored one.
    virtual CxProgressCallback SetProgressCallback(void* context, CxProgressCallback function) = 0;
    virtual CxTransferCallback SetTransferCallback(void* context, CxTransferCallback function) = 0;
    virtual std::int32_t EepromRead(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                    std::uint32_t bufferSize, CxTransferResult* result) = 0;
    virtual std::int32_t EepromWrite(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                     std::uint32_t bufferSize, CxTransferResult* result) = 0;
    // In bytes; -1 while not determined.
    virtual std::int32_t GetEepromSize() const = 0;
    virtual std::int32_t EepromPrepareForPatch() = 0;
    virtual std::int32_t EepromReadWord(std::uint32_t address, WORD* value) = 0;
    // `size` in bytes.
    virtual std::int32_t EepromReadStringDescriptor(std::uint32_t address, WCHAR* buffer,
                                                    std::uint32_t size) = 0;
    virtual std::int32_t EepromReadText(std::uint32_t address, char* buffer,
                                        std::uint32_t size) = 0;
    virtual std::int32_t EepromReadStringAt(std::uint32_t pointerAddress, WCHAR* buffer,
                                            std::uint32_t size) = 0;
    virtual std::int32_t EepromWriteStringDescriptor(std::uint32_t pointerAddress,
                                                     std::uint32_t descriptorAddress,
                                                     const WCHAR* text) = 0;
    virtual std::int32_t GetSerialNumber(WCHAR* buffer, std::uint32_t size) = 0;
    // `length` is the descriptor's: 2 + 2 × characters; `patchInfo` may be null.
    virtual std::int32_t SetSerialNumber(const WCHAR* text, std::uint32_t length,
                                         const PatchFileInfo* patchInfo) = 0;
    // 1 save to the file, 2 restore from it, 3 blank.
    virtual std::int32_t EepromContentsOperation(std::uint32_t operation, const WCHAR* path) = 0;
    // -1 while not determined, 0 for none.
    virtual std::int32_t GetStorageSize() const = 0;
    virtual std::int32_t GetStorageAddress() const = 0;
    virtual std::int32_t StorageRead(std::uint32_t offset, std::uint32_t count, BYTE* buffer,
                                     std::uint32_t bufferSize, CxTransferResult* result) = 0;
    virtual std::int32_t StorageWrite(std::uint32_t offset, std::uint32_t count, BYTE* buffer,
                                      std::uint32_t bufferSize, CxTransferResult* result) = 0;
    virtual std::int32_t RegisterRead(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                      std::uint32_t bufferSize, CxTransferResult* result) = 0;
    virtual std::int32_t RegisterWrite(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                       std::uint32_t bufferSize, CxTransferResult* result) = 0;
    virtual std::int32_t RegisterReadByte(std::uint32_t address, BYTE* value) = 0;
    virtual std::int32_t RegisterWriteByte(std::uint32_t address, BYTE value) = 0;
    virtual std::int32_t RegisterReadWord(std::uint32_t address, WORD* value) = 0;
    virtual std::int32_t RegisterWriteWord(std::uint32_t address, WORD value) = 0;
    // Direction 0 reads bits `lowBit` to `highBit` of a register `width` bytes wide into
    // `value`, 1 writes `value` into them.
    virtual std::int32_t RegisterBitField(std::uint32_t direction, std::uint32_t address,
                                          std::uint32_t width, std::uint32_t lowBit,
                                          std::uint32_t highBit, std::uint32_t* value) = 0;
    virtual std::int32_t RegisterReadBits(std::uint32_t address, std::uint32_t lowBit,
                                          std::uint32_t highBit, BYTE* value) = 0;
    virtual std::int32_t RegisterWriteBits(std::uint32_t address, std::uint32_t lowBit,
                                           std::uint32_t highBit, BYTE value) = 0;
    virtual std::int32_t RegisterReadBit(std::uint32_t address, std::uint32_t bit, BYTE* value) = 0;
    virtual std::int32_t RegisterWriteBit(std::uint32_t address, std::uint32_t bit, BYTE value) = 0;
    virtual std::int32_t RegisterSetBit(std::uint32_t address, std::uint32_t bit) = 0;
    virtual std::int32_t RegisterClearBit(std::uint32_t address, std::uint32_t bit) = 0;
    virtual std::int32_t MemoryRead(std::uint32_t memoryType, std::uint32_t options,
                                    std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                    std::uint32_t bufferSize, CxTransferResult* result) = 0;
    virtual std::int32_t MemoryWrite(std::uint32_t memoryType, std::uint32_t options,
                                     std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                     std::uint32_t bufferSize, CxTransferResult* result) = 0;
    // Writes `count` copies of `value`.
    virtual std::int32_t MemoryFill(std::uint32_t memoryType, std::uint32_t address,
                                    std::uint32_t count, BYTE value) = 0;
    virtual std::int32_t MemoryAccess(std::uint32_t direction, std::uint32_t memoryType,
                                      std::uint32_t options, std::uint32_t address,
                                      std::uint32_t count, BYTE* buffer, std::uint32_t bufferSize,
                                      CxTransferResult* result) = 0;
    // One source: a path, or `lineCount` record lines. `result` is a PatchFileInfo in
    // information mode, a CxTransferResult otherwise, or null.
    virtual std::int32_t ApplyPatch(std::uint32_t memoryType, std::uint32_t options,
                                    const WCHAR* path, const char* const* lines,
                                    std::uint32_t lineCount, void* result) = 0;
    virtual std::int32_t EepromPatch(std::uint32_t updateType, const WCHAR* path,
                                     CxTransferResult* result) = 0;
    virtual std::int32_t CompanionPatch(std::uint32_t updateType, const WCHAR* path,
                                        CxTransferResult* result) = 0;
    virtual std::int32_t GetPatchInfo(const WCHAR* path, PatchFileInfo* info) = 0;
    // The USB strings; sizes in bytes.
    virtual std::int32_t GetManufacturerString(WCHAR* buffer, std::uint32_t size) = 0;
    virtual std::int32_t GetProductString(WCHAR* buffer, std::uint32_t size) = 0;
    virtual std::int32_t GetSerialNumberString(WCHAR* buffer, std::uint32_t size) = 0;
    virtual std::int32_t GetIndexedString(std::uint32_t index, WCHAR* buffer,
                                          std::uint32_t size) = 0;
    virtual std::int32_t DeviceGetFirmwareBaseVersionString(char* buffer, std::uint32_t size) = 0;
    virtual std::int32_t DeviceGetFirmwareVersionString(char* buffer, std::uint32_t size) = 0;
    virtual std::int32_t DeviceGetPatchVersionString(char* buffer, std::uint32_t size) = 0;
    virtual std::int32_t DeviceGetChipVersionString(char* buffer, std::uint32_t size) = 0;
    virtual std::int32_t DeviceGetChipCodeString(char* buffer, std::uint32_t size) = 0;
    virtual std::int32_t DeviceGetEepromText(char* buffer, std::uint32_t size) = 0;
    virtual std::int32_t GetFirmwareVersion(CxFirmwareVersion* version) = 0;
    virtual std::int32_t GetPatchVersion(CxPatchVersion* version) = 0;
    virtual std::int32_t GetChipVersion(BYTE* version) = 0;
    virtual std::int32_t GetChipCode(std::int32_t* code) = 0;
    virtual std::int32_t GetConfigByte(BYTE* value) = 0;
    // 1 or 0.
    virtual std::int32_t IsMemoryTypeWritable(std::uint32_t memoryType) const = 0;
    virtual std::int32_t HasCompanionChip() const = 0;
    virtual std::int32_t IsRestartRequired() const = 0;
    // The parameter's value, or -1.
    virtual std::int32_t GetChipParameter(std::int32_t index) = 0;
    virtual std::int32_t WriteOutputReport(const BYTE* report, DWORD length, DWORD* written) = 0;
    virtual std::int32_t ReadInputReport(std::uint32_t interfaceIndex, BYTE reportId, BYTE* buffer,
                                         DWORD length, DWORD* read) = 0;
    virtual std::int32_t ReadMainInputReport(BYTE reportId, BYTE* buffer, DWORD length,
                                             DWORD* read) = 0;
    // Over the control pipe, through any handle of the device.
    virtual std::int32_t GetInputReport(HANDLE handle, BYTE* buffer, DWORD length) = 0;

protected:
    // Last in the table, as the objects go through Release.
    virtual ~ICxAudioHidDev() = default;
};

} // namespace cxaudio
