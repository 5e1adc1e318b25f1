#pragma once

// The CX20805 family: an SPI flash behind a command channel instead of memory access frames.

#include "cxaudio/CxAudioHidDevice.h"
#include "cxaudio/CxSpiMemory.h"
#include "cxaudio/ICxAudioHidDevIO.h"
#include "cxaudio/ICxAudioHidDevSendCmd.h"
#include "cxaudio/ICxAudioHidDevSpimem.h"
#include "cxaudio/SfsImageInfo.h"
#include "cxaudio/SfsUpgradePlan.h"

#include <cstdint>
#include <cstdio>

namespace cxaudio {

class CxAudioHidDev20805 : public CxAudioHidDevice,
                           public ICxAudioHidDevIO,
                           public ICxAudioHidDevSendCmd,
                           public ICxAudioHidDevSpimem {
public:
    // Polls of a command's reply before the command counts as unanswered, a millisecond apart.
    static constexpr std::uint32_t replyPolls = 1000;

    // Runs the start-up: which features the firmware offers, the flash size.
    CxAudioHidDev20805(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

    // All interfaces share the object's one count.
    ICxAudioBase* QueryInterface(const char* name) override;
    long AddRef() override;
    long Release() override;

    std::int32_t RawWrite(const BYTE* bytes, DWORD length) override;
    std::int32_t RawRead(BYTE* buffer, DWORD size) override;
    std::int32_t SendCommand(const CxCommand* request, CxCommand* response,
                             std::int32_t* chipError) override;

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
    ICxAudioBase* ExtraInterface(const char* name) override;
    bool FirmwareVersionInDecimal() const override;

private:
    void StartUp();
    // Whether the firmware offers the feature behind the command: it takes the command without
    // data words, or refuses it for want of them.
    bool Offers(std::uint16_t commandId);
    // The flash size from an SFS header in block 0 or 1, or -1.
    std::int32_t SizeFromSfsHeader();
    // Scans the image and plans its upgrade onto this flash; the plan must fit the flash.
    std::int32_t PlanUpgrade(std::uint32_t flags, const WCHAR* path, SfsImageInfo& image,
                             SfsUpgradePlan& plan);
    // Opens the image and carries the plan out, counting the blocks that differ.
    std::int32_t CarryOutUpgrade(std::uint32_t flags, const WCHAR* path, const SfsImageInfo& image,
                                 const SfsUpgradePlan& plan, std::uint32_t& verificationFailures);
    // Runs the plan on the open image with the tunnel and the write protection as it needs.
    std::int32_t RunUpgrade(std::uint32_t flags, std::FILE* file, const SfsImageInfo& image,
                            const SfsUpgradePlan& plan, std::uint32_t& verificationFailures);
    std::int32_t OpenUpgradeTunnel();

    CxSpiMemory spi_{*this};
    bool i2cMaster_ = false;
    bool spiMemory_ = false;
    // The start-up could read the dword that marks a further capability.
    bool capabilityDword_ = false;
    SpimemInfoRecord info_;
    bool infoCached_ = false;
};

} // namespace cxaudio
