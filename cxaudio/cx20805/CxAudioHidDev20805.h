#pragma once

// The CX20805 family: an SPI flash behind a command channel instead of memory access frames.

#include "cxaudio/cx20805/Cx20805CommandChannel.h"
#include "cxaudio/cx20805/Cx20805Companion.h"
#include "cxaudio/cx20805/CxI2cMaster.h"
#include "cxaudio/cx20805/CxSpiMemory.h"
#include "cxaudio/device/CxAudioHidDevice.h"
#include "cxaudio/interfaces/ICxAudioHidDevI2C.h"
#include "cxaudio/interfaces/ICxAudioHidDevIO.h"
#include "cxaudio/interfaces/ICxAudioHidDevSendCmd.h"
#include "cxaudio/interfaces/ICxAudioHidDevSfs.h"
#include "cxaudio/interfaces/ICxAudioHidDevSpimem.h"
#include "cxaudio/interfaces/ICxDevRegIO.h"
#include "cxaudio/sfs/CxSfsFileTable.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev20805 : public CxAudioHidDevice,
                           public ICxAudioHidDevIO,
                           public ICxAudioHidDevI2C,
                           public ICxAudioHidDevSendCmd,
                           public ICxAudioHidDevSpimem,
                           public ICxAudioHidDevSfs,
                           public ICxDevRegIO {
public:
    // Runs the start-up: which features the firmware offers, the flash size, the companion chip.
    CxAudioHidDev20805(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

    // All interfaces share the object's one count.
    ICxAudioBase* QueryInterface(const char* name) override;
    long AddRef() override;
    long Release() override;

    std::int32_t RawWrite(const BYTE* bytes, DWORD length) override;
    std::int32_t RawRead(BYTE* buffer, DWORD size) override;
    std::int32_t SendCommand(const CxCommand* request, CxCommand* response,
                             std::int32_t* chipError) override;

    // The options of other families' frames mean nothing here.
    std::int32_t I2cSetOptions(std::uint32_t first, std::uint32_t second) override;
    // Bytes at consecutive registers of the device at `i2cAddress`, one transfer each.
    std::int32_t I2cWrite(std::uint32_t i2cAddress, std::uint32_t registerAddress, BYTE* buffer,
                          std::uint32_t length) override;
    std::int32_t I2cRead(std::uint32_t i2cAddress, std::uint32_t registerAddress, BYTE* buffer,
                         std::uint32_t length) override;
    std::int32_t I2cReadByte(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                             BYTE* value) override;
    std::int32_t I2cWriteByte(std::uint32_t i2cAddress, std::uint32_t registerAddress,
                              BYTE value) override;

    // The companion chip's registers; 3 without a companion.
    std::int32_t ReadRegister(std::uint32_t address, BYTE* value) override;
    std::int32_t WriteRegister(std::uint32_t address, BYTE value) override;
    std::int32_t ReadRegisters(std::uint32_t address, BYTE* buffer, std::uint32_t count) override;
    std::int32_t WriteRegisters(std::uint32_t address, const BYTE* buffer,
                                std::uint32_t count) override;
    std::int32_t HasCompanionChip() const override;
    // Writes the S37 file at `path` into the companion's registers and reads it back; both flags
    // are needed (sfsUpgradeWrite, sfsUpgradeVerify).
    std::int32_t CompanionPatch(std::uint32_t updateType, const WCHAR* path,
                                CxTransferResult* result) override;

    std::int32_t SpimemOpen(std::uint32_t* bufferSize, std::uint32_t step) override;
    std::int32_t SpimemClose() override;
    std::int32_t SpimemRead(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                            std::uint32_t bufferSize, CxTransferResult* result) override;
    std::int32_t SpimemWrite(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                             std::uint32_t bufferSize, CxTransferResult* result) override;
    std::int32_t SpimemWriteBlock(std::uint32_t block, BYTE* buffer, std::uint32_t size,
                                  CxTransferResult* result) override;
    std::int32_t SpimemEraseBlock(std::uint32_t block) override;
    std::int32_t SpimemProtect(std::uint32_t on) override;
    std::int32_t SpimemSize() override;
    std::int32_t SpimemInfo(SpimemInfoRecord* info) override;

    std::int32_t SfsCreateFile(std::uint32_t fileId, std::uint32_t mode,
                               std::uint32_t size) override;
    std::int32_t SfsOpenFile(std::uint32_t fileId, std::uint32_t mode,
                             std::uint32_t* handle) override;
    std::int32_t SfsWriteFile(std::uint32_t handle, const BYTE* data, std::uint32_t count,
                              std::uint32_t* written) override;
    std::int32_t SfsReadFile(std::uint32_t handle, BYTE* buffer, std::uint32_t count,
                             std::uint32_t* read) override;
    std::int32_t SfsSeekFile(std::uint32_t handle, std::uint32_t position) override;
    std::int32_t SfsCloseFile(std::uint32_t handle) override;
    std::int32_t SfsDeleteFile(std::uint32_t fileId, std::uint32_t mode) override;
    std::int32_t SfsGetFileSize(std::uint32_t handle, std::uint32_t* size) override;

    // The flash holds the EEPROM's place.
    std::int32_t EepromRead(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                            std::uint32_t bufferSize, CxTransferResult* result) override;
    std::int32_t EepromWrite(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                             std::uint32_t bufferSize, CxTransferResult* result) override;
    // Resets the streamer application, which would otherwise read the flash meanwhile.
    std::int32_t EepromPrepareForPatch() override;
    // Writes and verifies the SFS image at `path` (flags: sfsUpgradeWrite, sfsUpgradeVerify).
    std::int32_t EepromPatch(std::uint32_t updateType, const WCHAR* path,
                             CxTransferResult* result) override;
    std::int32_t SetSerialNumber(const WCHAR* text, std::uint32_t length,
                                 const PatchFileInfo* patchInfo) override;
    std::int32_t GetFirmwareVersion(CxFirmwareVersion* version) override;
    // Zero: the firmware runs no patch.
    std::int32_t GetPatchVersion(CxPatchVersion* version) override;
    std::int32_t GetChipVersion(BYTE* version) override;
    std::int32_t GetChipCode(std::int32_t* code) override;
    // The major version, at most 2, and three zeros.
    std::int32_t DeviceGetFirmwareBaseVersionString(char* buffer, std::uint32_t size) override;
    std::int32_t DeviceGetChipCodeString(char* buffer, std::uint32_t size) override;
    // Empty: there is no EEPROM text.
    std::int32_t DeviceGetEepromText(char* buffer, std::uint32_t size) override;
    // Only the flash, memory type 0.
    std::int32_t IsMemoryTypeWritable(std::uint32_t memoryType) const override;

    // A dword of memory space 0 or 1.
    std::int32_t MemoryReadDword(std::uint32_t space, std::uint32_t address, std::uint32_t* value);
    // Changes the bits of the dword that `mask` selects to those of `value`.
    std::int32_t MemoryWriteDword(std::uint32_t space, std::uint32_t address, std::uint32_t value,
                                  std::uint32_t mask);

    bool HasI2cMaster() const { return i2cMaster_; }
    bool HasSpiMemory() const { return spiMemory_; }

protected:
    ~CxAudioHidDev20805() override;

    ICxAudioBase* ExtraInterface(const char* name) override;
    bool FirmwareVersionInDecimal() const override;

private:
    void StartUp();
    // Whether the firmware offers the feature behind the command: it takes the command without
    // data words, or refuses it for want of them.
    bool Offers(std::uint16_t commandId);
    // Moves bytes at consecutive registers over the channel for the direction, under the access
    // lock; the channel takes the bus address when it had another.
    std::int32_t I2cTransfer(std::uint32_t channel, std::uint32_t i2cAddress,
                             std::uint32_t registerAddress, BYTE* buffer, std::uint32_t length);
    std::int32_t UseBusAddress(std::uint32_t channel, std::uint32_t i2cAddress);
    // The flash size from an SFS header in block 0 or 1, or -1.
    std::int32_t SizeFromSfsHeader();

    Cx20805CommandChannel channel_{Transport()};
    CxSpiMemory spi_{*this};
    CxI2cMaster i2c_{*this};
    CxSfsFileTable files_{*this};
    Cx20805Companion companion_{*this, i2c_, Callbacks()};
    bool i2cMaster_ = false;
    bool spiMemory_ = false;
    // The start-up could read the dword that marks a further capability.
    bool capabilityDword_ = false;
    SpimemInfoRecord info_;
    bool infoCached_ = false;
};

} // namespace cxaudio
