#pragma once

// The common part of every connected chip: the device interface's operations, each handed to one
// of its parts (the report transport, the memory access, the EEPROM probe, the version texts, ...);
// the family classes adjust its state through the accessors below. Counted by references: the
// last Release destroys it and closes what it holds.

#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/core/CxEepromConfig.h"
#include "cxaudio/core/CxFirmwareVersion.h"
#include "cxaudio/core/CxHidInterface.h"
#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/device/DeviceCallbacks.h"
#include "cxaudio/device/EepromState.h"
#include "cxaudio/device/MemoryTransfer.h"
#include "cxaudio/device/VersionTexts.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "cxaudio/transport/ReportTransport.h"
#include "platform/WindowsTypes.h"

#include <atomic>
#include <cstdint>

namespace cxaudio {

class CxAudioHidDevice : public ICxAudioHidDev {
public:
    // Takes over the handles, event, mutex and path copy of `mainInterface`, which becomes
    // interface 0 with the device's flags.
    CxAudioHidDevice(const CxChipFamily& family, std::uint32_t deviceFlags,
                     const CxHidInterface& mainInterface);
    CxAudioHidDevice(const CxAudioHidDevice&) = delete;
    CxAudioHidDevice& operator=(const CxAudioHidDevice&) = delete;

    // From any thread, for a caller that is ending: from now on a write the device does not
    // complete fails at its first time-out instead of being issued again, so that a device that
    // stopped answering cannot hold the caller.
    void StopReissuingWrites();

    ICxAudioBase* QueryInterface(const char* name) override;
    long AddRef() override;
    long Release() override;

    std::int32_t GetDeviceInfo(CxHidInterface* info) const override;
    std::int32_t GetInterfaceInfo(std::uint32_t index, CxHidInterface* info) const override;
    // Takes over what the record holds when it returns StatusOk.
    std::int32_t AddInterface(const CxHidInterface& record) override;
    std::int32_t GetEepromConfig(CxEepromConfig* config) const override;
    const WCHAR* GetDevicePath() const override;
    std::int32_t RestartDevice() override;
    CxProgressCallback SetProgressCallback(void* context, CxProgressCallback function) override;
    CxTransferCallback SetTransferCallback(void* context, CxTransferCallback function) override;
    std::int32_t EepromRead(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                            std::uint32_t bufferSize, CxTransferResult* result) override;
    std::int32_t EepromWrite(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                             std::uint32_t bufferSize, CxTransferResult* result) override;
    std::int32_t GetEepromSize() const override;
    std::int32_t EepromPrepareForPatch() override;
    std::int32_t EepromReadWord(std::uint32_t address, WORD* value) override;
    std::int32_t EepromReadStringDescriptor(std::uint32_t address, WCHAR* buffer,
                                            std::uint32_t size) override;
    std::int32_t EepromReadText(std::uint32_t address, char* buffer, std::uint32_t size) override;
    std::int32_t EepromReadStringAt(std::uint32_t pointerAddress, WCHAR* buffer,
                                    std::uint32_t size) override;
    std::int32_t EepromWriteStringDescriptor(std::uint32_t pointerAddress,
                                             std::uint32_t descriptorAddress,
                                             const WCHAR* text) override;
    std::int32_t GetSerialNumber(WCHAR* buffer, std::uint32_t size) override;
    std::int32_t SetSerialNumber(const WCHAR* text, std::uint32_t length,
                                 const PatchFileInfo* patchInfo) override;
    std::int32_t EepromContentsOperation(std::uint32_t operation, const WCHAR* path) override;
    std::int32_t GetStorageSize() const override;
    std::int32_t GetStorageAddress() const override;
    std::int32_t StorageRead(std::uint32_t offset, std::uint32_t count, BYTE* buffer,
                             std::uint32_t bufferSize, CxTransferResult* result) override;
    std::int32_t StorageWrite(std::uint32_t offset, std::uint32_t count, BYTE* buffer,
                              std::uint32_t bufferSize, CxTransferResult* result) override;
    std::int32_t RegisterRead(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                              std::uint32_t bufferSize, CxTransferResult* result) override;
    std::int32_t RegisterWrite(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                               std::uint32_t bufferSize, CxTransferResult* result) override;
    std::int32_t RegisterReadByte(std::uint32_t address, BYTE* value) override;
    std::int32_t RegisterWriteByte(std::uint32_t address, BYTE value) override;
    std::int32_t RegisterReadWord(std::uint32_t address, WORD* value) override;
    std::int32_t RegisterWriteWord(std::uint32_t address, WORD value) override;
    std::int32_t RegisterBitField(std::uint32_t direction, std::uint32_t address,
                                  std::uint32_t width, std::uint32_t lowBit, std::uint32_t highBit,
                                  std::uint32_t* value) override;
    std::int32_t RegisterReadBits(std::uint32_t address, std::uint32_t lowBit,
                                  std::uint32_t highBit, BYTE* value) override;
    std::int32_t RegisterWriteBits(std::uint32_t address, std::uint32_t lowBit,
                                   std::uint32_t highBit, BYTE value) override;
    std::int32_t RegisterReadBit(std::uint32_t address, std::uint32_t bit, BYTE* value) override;
    std::int32_t RegisterWriteBit(std::uint32_t address, std::uint32_t bit, BYTE value) override;
    std::int32_t RegisterSetBit(std::uint32_t address, std::uint32_t bit) override;
    std::int32_t RegisterClearBit(std::uint32_t address, std::uint32_t bit) override;
    std::int32_t MemoryRead(std::uint32_t memoryType, std::uint32_t options, std::uint32_t address,
                            std::uint32_t count, BYTE* buffer, std::uint32_t bufferSize,
                            CxTransferResult* result) override;
    std::int32_t MemoryWrite(std::uint32_t memoryType, std::uint32_t options, std::uint32_t address,
                             std::uint32_t count, BYTE* buffer, std::uint32_t bufferSize,
                             CxTransferResult* result) override;
    std::int32_t MemoryFill(std::uint32_t memoryType, std::uint32_t address, std::uint32_t count,
                            BYTE value) override;
    std::int32_t MemoryAccess(std::uint32_t direction, std::uint32_t memoryType,
                              std::uint32_t options, std::uint32_t address, std::uint32_t count,
                              BYTE* buffer, std::uint32_t bufferSize,
                              CxTransferResult* result) override;
    std::int32_t ApplyPatch(std::uint32_t memoryType, std::uint32_t options, const WCHAR* path,
                            const char* const* lines, std::uint32_t lineCount,
                            void* result) override;
    std::int32_t EepromPatch(std::uint32_t updateType, const WCHAR* path,
                             CxTransferResult* result) override;
    std::int32_t CompanionPatch(std::uint32_t updateType, const WCHAR* path,
                                CxTransferResult* result) override;
    std::int32_t GetPatchInfo(const WCHAR* path, PatchFileInfo* info) override;
    std::int32_t GetManufacturerString(WCHAR* buffer, std::uint32_t size) override;
    std::int32_t GetProductString(WCHAR* buffer, std::uint32_t size) override;
    std::int32_t GetSerialNumberString(WCHAR* buffer, std::uint32_t size) override;
    std::int32_t GetIndexedString(std::uint32_t index, WCHAR* buffer, std::uint32_t size) override;
    std::int32_t DeviceGetFirmwareBaseVersionString(char* buffer, std::uint32_t size) override;
    std::int32_t DeviceGetFirmwareVersionString(char* buffer, std::uint32_t size) override;
    std::int32_t DeviceGetPatchVersionString(char* buffer, std::uint32_t size) override;
    std::int32_t DeviceGetChipVersionString(char* buffer, std::uint32_t size) override;
    std::int32_t DeviceGetChipCodeString(char* buffer, std::uint32_t size) override;
    std::int32_t DeviceGetEepromText(char* buffer, std::uint32_t size) override;
    std::int32_t GetFirmwareVersion(CxFirmwareVersion* version) override;
    std::int32_t GetPatchVersion(CxPatchVersion* version) override;
    std::int32_t GetChipVersion(BYTE* version) override;
    std::int32_t GetChipCode(std::int32_t* code) override;
    std::int32_t GetConfigByte(BYTE* value) override;
    std::int32_t IsMemoryTypeWritable(std::uint32_t memoryType) const override;
    std::int32_t HasCompanionChip() const override;
    std::int32_t IsRestartRequired() const override;
    std::int32_t GetChipParameter(std::int32_t index) override;
    std::int32_t WriteOutputReport(const BYTE* report, DWORD length, DWORD* written) override;
    std::int32_t ReadInputReport(std::uint32_t interfaceIndex, BYTE reportId, BYTE* buffer,
                                 DWORD length, DWORD* read) override;
    std::int32_t ReadMainInputReport(BYTE reportId, BYTE* buffer, DWORD length,
                                     DWORD* read) override;
    std::int32_t GetInputReport(HANDLE handle, BYTE* buffer, DWORD length) override;

    // Stores a parameter; returns the old value, or -1 for an index outside the table.
    std::int32_t SetChipParameter(std::int32_t index, std::int32_t value);

protected:
    ~CxAudioHidDevice() override;

    // An interface the family adds, by name, or null; QueryInterface adds the reference.
    virtual ICxAudioBase* ExtraInterface(const char* name);
    // Interface names compare without regard to case.
    static bool IsInterfaceName(const char* name, const char* interfaceName);

    // Finds out whether there is an EEPROM, whether it is valid, its size and storage area, and
    // whether the chip runs a patch; the families' start-ups call it.
    std::int32_t AutoConfigure();

    // Shown after the chip code, as "CX20709-21Z"; null for none.
    virtual const char* ChipCodeSuffix() const;
    // Firmware version texts in decimal numbers instead of two hexadecimal digits each.
    virtual bool FirmwareVersionInDecimal() const;
    // Copies a fixed text of the family into the caller's buffer, which must hold it whole;
    // `operation` names the caller in the log.
    static std::int32_t CopyDeviceString(const char* operation, const char* text, char* buffer,
                                         std::uint32_t size) {
        return VersionTexts::CopyDeviceString(operation, text, buffer, size);
    }
    // The outcome of the register write that restarts the chip, from its transfer's status.
    std::int32_t RestartOutcome(std::int32_t writeStatus) const;

    // The parts and the state the families' start-ups adjust.
    ReportTransport& Transport() { return transport_; }
    MemoryTransfer& Memory() { return memory_; }
    const MemoryTransfer& Memory() const { return memory_; }
    const DeviceCallbacks& Callbacks() const { return callbacks_; }
    std::int32_t DeviceType() const { return deviceType_; }
    // A chip parameter as it is stored, without the search GetChipParameter makes.
    std::int32_t Parameter(std::int32_t index) const { return chipParameters_[index]; }
    const CxEepromConfig& EepromConfig() const { return eeprom_.config; }
    void SetEepromSize(std::int32_t size) { eeprom_.size = size; }
    void SetRestartRequired(bool required) { restartRequired_ = required ? 1 : 0; }

private:
    // Two bytes, low one first.
    std::int32_t ReadWord(std::uint32_t memoryType, std::uint32_t address, WORD* value);
    // An EEPROM access of `count` bytes from `offset` in the storage area, inside its bounds.
    std::int32_t AccessStorage(std::uint32_t direction, std::uint32_t offset, std::uint32_t count,
                               BYTE* buffer, std::uint32_t bufferSize, CxTransferResult* result);

    std::atomic<long> referenceCount_{1};
    const std::int32_t deviceType_;
    ReportTransport transport_;
    DeviceCallbacks callbacks_;
    MemoryTransfer memory_;
    EepromState eeprom_;
    ChipParameters chipParameters_;
    std::int32_t restartRequired_ = 0;
};

} // namespace cxaudio
