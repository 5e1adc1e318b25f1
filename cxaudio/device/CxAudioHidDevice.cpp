/*
 * Implements the device interface for one connected chip, mostly by passing each call to a part
 * that does the work. Register, EEPROM and storage operations narrow down to MemoryAccess, which
 * differs between them only in direction, memory type and address. Texts, strings and patches are
 * handled by helpers that last for one call and mostly work through this object. The calls share
 * `eeprom_` and `chipParameters_`: a family's start-up runs AutoConfigure first, and the serial
 * number and storage calls then depend on the EEPROM state. Virtual methods with a plain default
 * answer are where a family class puts its own behaviour.
 */
#include "cxaudio/device/CxAudioHidDevice.h"

#include "cxaudio/chip/EepromLayout.h"
#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/device/EepromProbe.h"
#include "cxaudio/device/EepromText.h"
#include "cxaudio/device/PatchPass.h"
#include "cxaudio/device/RegisterBitField.h"
#include "cxaudio/device/UsbStrings.h"
#include "cxaudio/device/VersionRegisters.h"
#include "cxaudio/device/VersionTexts.h"
#include "cxaudio/eeprom/EepromContents.h"
#include "cxaudio/eeprom/EepromStrings.h"
#include "cxaudio/eeprom/SerialNumberWriter.h"
#include "cxaudio/s37/PatchFileInfo.h"
#include "platform/HidClassDriver.h"

#include <cctype>

namespace cxaudio {

// Members are built in the order the header declares them, so `callbacks_`, though not listed
// here, exists before `memory_` is given it. Moving `memory_` ahead of `transport_` or
// `callbacks_` in the class would hand it unbuilt objects. The reference count starts at 1, which
// is the creator's own reference.
CxAudioHidDevice::CxAudioHidDevice(const CxChipFamily& family, std::uint32_t deviceFlags,
                                   const CxHidInterface& mainInterface)
    : deviceType_(family.deviceType)
    , transport_(mainInterface, deviceFlags)
    , memory_(family, transport_, callbacks_)
    , chipParameters_(family.chipParameters) {}

// Protected in the class, so users of the device end it through Release and cannot delete it
// directly.
CxAudioHidDevice::~CxAudioHidDevice() = default;

// A pointer returned from here carries a reference that the caller must give back with Release. A
// null or unknown name gives null and adds no reference.
ICxAudioBase* CxAudioHidDevice::QueryInterface(const char* name) {
    if (!name)
        return nullptr;
    // The common name is tested first, so ExtraInterface is asked only about other names and a
    // family cannot replace this one.
    ICxAudioBase* found = IsInterfaceName(name, "ICxAudioHidDev")
                              ? static_cast<ICxAudioHidDev*>(this)
                              : ExtraInterface(name);
    if (found)
        AddRef();
    return found;
}

// A family that overrides this returns the bare pointer. Adding a reference there as well would
// count it twice, and the object would never be destroyed.
ICxAudioBase* CxAudioHidDevice::ExtraInterface(const char* /*name*/) {
    return nullptr;
}

bool CxAudioHidDevice::IsInterfaceName(const char* name, const char* interfaceName) {
    for (; *name && *interfaceName; ++name, ++interfaceName) {
        // std::tolower is undefined for negative values other than EOF, which a plain char above
        // 127 can be, hence the casts.
        if (std::tolower(static_cast<unsigned char>(*name)) !=
            std::tolower(static_cast<unsigned char>(*interfaceName)))
            return false;
    }
    // The loop ends at the shorter name's end, and the names match only if both ended there.
    // "ICxAudio" against "ICxAudioHidDev" stops with a terminator facing 'H' and is refused.
    return *name == *interfaceName;
}

long CxAudioHidDevice::AddRef() {
    return ++referenceCount_;
}

// Lowers the count by compare-and-swap so that it cannot drop below zero. A swap that fails puts
// the current count into `count` and the loop tries again, so after it `count` holds the value
// before this call's decrement.
long CxAudioHidDevice::Release() {
    long count = referenceCount_.load();
    while (count > 0 && !referenceCount_.compare_exchange_weak(count, count - 1)) {
    }
    // Among threads releasing at once, only the one that took the count from 1 to 0 sees 1 here,
    // so the object is deleted once.
    if (count == 1)
        delete this;
    // Only the local `count` may be used from here on, since the object may be gone. A count that
    // was already 0 stays 0.
    return count > 0 ? count - 1 : 0;
}

// The reports and the interfaces they go through.

std::int32_t CxAudioHidDevice::GetDeviceInfo(CxHidInterface* info) const {
    // Index 0 is the main interface given to the constructor.
    return GetInterfaceInfo(0, info);
}

std::int32_t CxAudioHidDevice::GetInterfaceInfo(std::uint32_t index, CxHidInterface* info) const {
    return transport_.Info(index, info);
}

std::int32_t CxAudioHidDevice::AddInterface(const CxHidInterface& record) {
    return transport_.Add(record);
}

// The pointer belongs to the transport's record of the main interface, so it must not be used
// after the device is destroyed.
const WCHAR* CxAudioHidDevice::GetDevicePath() const {
    return transport_.Main().devicePath;
}

void CxAudioHidDevice::StopReissuingWrites() {
    transport_.StopReissuingWrites();
}

std::int32_t CxAudioHidDevice::WriteOutputReport(const BYTE* report, DWORD length, DWORD* written) {
    return transport_.Write(report, length, 0, written);
}

std::int32_t CxAudioHidDevice::ReadInputReport(std::uint32_t interfaceIndex, BYTE reportId,
                                               BYTE* buffer, DWORD length, DWORD* read) {
    return transport_.Read(interfaceIndex, reportId, buffer, length, read);
}

std::int32_t CxAudioHidDevice::ReadMainInputReport(BYTE reportId, BYTE* buffer, DWORD length,
                                                   DWORD* read) {
    return ReadInputReport(0, reportId, buffer, length, read);
}

// Works on the handle the caller passes and uses none of this device's own state.
std::int32_t CxAudioHidDevice::GetInputReport(HANDLE handle, BYTE* buffer, DWORD length) {
    return ReportTransport::GetInputReport(handle, buffer, length);
}

// Callbacks.

CxTransferCallback CxAudioHidDevice::SetTransferCallback(void* context,
                                                         CxTransferCallback function) {
    return callbacks_.SetTransfer(context, function);
}

CxProgressCallback CxAudioHidDevice::SetProgressCallback(void* context,
                                                         CxProgressCallback function) {
    return callbacks_.SetProgress(context, function);
}

// Memory access.

std::int32_t CxAudioHidDevice::MemoryAccess(std::uint32_t direction, std::uint32_t memoryType,
                                            std::uint32_t options, std::uint32_t address,
                                            std::uint32_t count, BYTE* buffer,
                                            std::uint32_t bufferSize, CxTransferResult* result) {
    // MemoryRead, MemoryWrite and AccessStorage all arrive here through a virtual call, so a
    // family class that overrides this method changes register, EEPROM and storage accesses
    // together.
    return memory_.Access(direction, memoryType, options, address, count, buffer, bufferSize,
                          result);
}

std::int32_t CxAudioHidDevice::IsMemoryTypeWritable(std::uint32_t memoryType) const {
    return memory_.IsWritable(memoryType);
}

std::int32_t CxAudioHidDevice::MemoryRead(std::uint32_t memoryType, std::uint32_t options,
                                          std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                          std::uint32_t bufferSize, CxTransferResult* result) {
    return MemoryAccess(AccessRead, memoryType, options, address, count, buffer, bufferSize,
                        result);
}

std::int32_t CxAudioHidDevice::MemoryWrite(std::uint32_t memoryType, std::uint32_t options,
                                           std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                           std::uint32_t bufferSize, CxTransferResult* result) {
    return MemoryAccess(AccessWrite, memoryType, options, address, count, buffer, bufferSize,
                        result);
}

// `value` is this call's own copy and its address is the buffer, so the write must be done with it
// by the time it returns. Filling 256 bytes passes a count of 256 with a buffer size of 1.
std::int32_t CxAudioHidDevice::MemoryFill(std::uint32_t memoryType, std::uint32_t address,
                                          std::uint32_t count, BYTE value) {
    // The write repeats its one-byte buffer over the whole range.
    return MemoryWrite(memoryType, 0, address, count, &value, 1, nullptr);
}

// Serves both the EEPROM and the registers. The bytes are joined by hand, so the result does not
// depend on the host's byte order: 34 12 gives 0x1234. After a failed read `*value` is left
// untouched.
std::int32_t CxAudioHidDevice::ReadWord(std::uint32_t memoryType, std::uint32_t address,
                                        WORD* value) {
    if (!value)
        return StatusNullBuffer;
    BYTE bytes[2] = {};
    const std::int32_t status =
        MemoryRead(memoryType, 0, address, sizeof bytes, bytes, sizeof bytes, nullptr);
    if (status == StatusOk)
        *value = static_cast<WORD>(bytes[0] | bytes[1] << 8);
    return status;
}

// The EEPROM and its storage area.

std::int32_t CxAudioHidDevice::AutoConfigure() {
    // The probe object lasts for this call only, so its findings have to end up in the device's
    // own state. GetEepromSize, AccessStorage and GetSerialNumber later answer from `eeprom_`
    // without probing again.
    return EepromProbe(*this, deviceType_, chipParameters_, eeprom_,
                       memory_.Layout(eepromMemoryType))
        .Run();
}

// Hands out a copy, so changes the caller makes to it do not reach the device.
std::int32_t CxAudioHidDevice::GetEepromConfig(CxEepromConfig* config) const {
    if (!config)
        return StatusNullBuffer;
    *config = eeprom_.config;
    return StatusOk;
}

// The stored size, with no access to the device. GetSerialNumber treats -1 as having no usable
// EEPROM.
std::int32_t CxAudioHidDevice::GetEepromSize() const {
    return eeprom_.size;
}

// AccessStorage tells two special values apart: -1 when the size is not known and 0 when there is
// no storage area.
std::int32_t CxAudioHidDevice::GetStorageSize() const {
    return eeprom_.storageSize;
}

std::int32_t CxAudioHidDevice::GetStorageAddress() const {
    return eeprom_.storageAddress;
}

// The address counts from the start of the EEPROM; StorageRead is the call that counts from the
// storage area.
std::int32_t CxAudioHidDevice::EepromRead(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                          std::uint32_t bufferSize, CxTransferResult* result) {
    return MemoryRead(eepromMemoryType, 0, address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::EepromWrite(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                                           std::uint32_t bufferSize, CxTransferResult* result) {
    return MemoryWrite(eepromMemoryType, 0, address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::EepromReadWord(std::uint32_t address, WORD* value) {
    return ReadWord(eepromMemoryType, address, value);
}

std::int32_t CxAudioHidDevice::EepromReadText(std::uint32_t address, char* buffer,
                                              std::uint32_t size) {
    // The helper is built anew for each call because the size can change during the device's life,
    // through SetEepromSize for example.
    return EepromText(*this, chipParameters_, eeprom_.size).Read(address, buffer, size);
}

std::int32_t CxAudioHidDevice::DeviceGetEepromText(char* buffer, std::uint32_t size) {
    return EepromText(*this, chipParameters_, eeprom_.size).ReadChipText(buffer, size);
}

std::int32_t CxAudioHidDevice::EepromReadStringDescriptor(std::uint32_t address, WCHAR* buffer,
                                                          std::uint32_t size) {
    return EepromStrings(*this).ReadDescriptor(address, buffer, size);
}

// Takes the address of a pointer to the descriptor, where EepromReadStringDescriptor takes the
// address of the descriptor itself.
std::int32_t CxAudioHidDevice::EepromReadStringAt(std::uint32_t pointerAddress, WCHAR* buffer,
                                                  std::uint32_t size) {
    return EepromStrings(*this).ReadAt(pointerAddress, buffer, size);
}

std::int32_t CxAudioHidDevice::EepromWriteStringDescriptor(std::uint32_t pointerAddress,
                                                           std::uint32_t descriptorAddress,
                                                           const WCHAR* text) {
    return EepromStrings(*this).WriteDescriptor(pointerAddress, descriptorAddress, text);
}

// Reads the number held in the EEPROM, while GetSerialNumberString asks for the USB string.
std::int32_t CxAudioHidDevice::GetSerialNumber(WCHAR* buffer, std::uint32_t size) {
    // The configuration is looked at only once there is an EEPROM with a known layout, because the
    // address of the serial number is taken from it.
    if (eeprom_.size == -1 || !HasLayout(eeprom_.config))
        return StatusSerialNumberNotSupported;
    const std::uint16_t address = SerialNumberAddress(eeprom_.config);
    // Address 0 means that no serial number has been written, which is reported apart from an
    // EEPROM that cannot hold one.
    if (address == 0)
        return StatusSerialNumberNotProgrammed;
    return EepromReadStringDescriptor(address, buffer, size);
}

std::int32_t CxAudioHidDevice::SetSerialNumber(const WCHAR* text, std::uint32_t length,
                                               const PatchFileInfo* patchInfo) {
    return SerialNumberWriter(*this, eeprom_.config).Write(text, length, patchInfo);
}

std::int32_t CxAudioHidDevice::EepromContentsOperation(std::uint32_t operation, const WCHAR* path) {
    return EepromContents(*this).Run(operation, path);
}

std::int32_t CxAudioHidDevice::StorageRead(std::uint32_t offset, std::uint32_t count, BYTE* buffer,
                                           std::uint32_t bufferSize, CxTransferResult* result) {
    return AccessStorage(AccessRead, offset, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::StorageWrite(std::uint32_t offset, std::uint32_t count, BYTE* buffer,
                                            std::uint32_t bufferSize, CxTransferResult* result) {
    return AccessStorage(AccessWrite, offset, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::AccessStorage(std::uint32_t direction, std::uint32_t offset,
                                             std::uint32_t count, BYTE* buffer,
                                             std::uint32_t bufferSize, CxTransferResult* result) {
    // 64 bits keep the sum below from wrapping: offset 0x10 plus count 0xFFFFFFF8 is 0x100000008
    // and is refused, while in 32 bits it would be 8 and pass. They also let the size stay -1 in
    // the comparisons.
    const auto size = static_cast<std::int64_t>(eeprom_.storageSize);
    // The order decides which status is reported. A size of -1 or 0 makes the offset test true for
    // every offset, so those two cases must come first to be told apart. With a size of 256,
    // offset 250 allows a count of 6 but not 7, and offset 256 is refused even for a count of 0.
    const std::int32_t invalid = FirstFailing({
        {eeprom_.storageSize == -1, StatusEepromSizeUnknown},
        {eeprom_.storageSize == 0, StatusStorageNotSupported},
        {offset >= size, StatusInvalidMemoryAddress},
        {std::int64_t{offset} + count > size, StatusInvalidMemoryAccess},
    });
    if (invalid != StatusOk)
        return invalid;
    // The offset becomes an EEPROM address only here, after the bounds are known to hold.
    return MemoryAccess(direction, eepromMemoryType, 0,
                        static_cast<std::uint32_t>(eeprom_.storageAddress) + offset, count, buffer,
                        bufferSize, result);
}

// Chip parameters.

std::int32_t CxAudioHidDevice::SetChipParameter(std::int32_t index, std::int32_t value) {
    // A stored parameter can be negative as well, as GetConfigByte allows for its register, so a
    // result of -1 does not by itself prove a bad index.
    if (index < 0 || index >= chipParameterCount)
        return -1;
    const std::int32_t previous = chipParameters_[index];
    chipParameters_[index] = value;
    return previous;
}

std::int32_t CxAudioHidDevice::GetChipParameter(std::int32_t index) {
    if (index < 0 || index >= chipParameterCount)
        return -1;
    // The chip code text is looked up on first use, with 0 standing for not found yet. The result
    // is stored, so later calls skip the search, but a search that gives 0 is made again next
    // time. This store is why the method is not const.
    if (index == ParamChipCodeText && chipParameters_[index] == 0)
        chipParameters_[index] = EepromText(*this, chipParameters_, eeprom_.size).FindChipCode();
    return chipParameters_[index];
}

// 0 or 1, as last set through SetRestartRequired; it is 0 on a new device.
std::int32_t CxAudioHidDevice::IsRestartRequired() const {
    return restartRequired_;
}

// Registers.

std::int32_t CxAudioHidDevice::RegisterRead(std::uint32_t address, std::uint32_t count,
                                            BYTE* buffer, std::uint32_t bufferSize,
                                            CxTransferResult* result) {
    return MemoryRead(registerMemoryType, 0, address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::RegisterWrite(std::uint32_t address, std::uint32_t count,
                                             BYTE* buffer, std::uint32_t bufferSize,
                                             CxTransferResult* result) {
    return MemoryWrite(registerMemoryType, 0, address, count, buffer, bufferSize, result);
}

std::int32_t CxAudioHidDevice::RegisterReadByte(std::uint32_t address, BYTE* value) {
    return RegisterRead(address, 1, value, 1, nullptr);
}

std::int32_t CxAudioHidDevice::RegisterWriteByte(std::uint32_t address, BYTE value) {
    return RegisterWrite(address, 1, &value, 1, nullptr);
}

std::int32_t CxAudioHidDevice::RegisterReadWord(std::uint32_t address, WORD* value) {
    return ReadWord(registerMemoryType, address, value);
}

// Splits the word low byte first, the order ReadWord joins it in: 0x1234 is sent as 34 12. Both
// bytes go out in a single write.
std::int32_t CxAudioHidDevice::RegisterWriteWord(std::uint32_t address, WORD value) {
    BYTE bytes[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    return RegisterWrite(address, sizeof bytes, bytes, sizeof bytes, nullptr);
}

std::int32_t CxAudioHidDevice::RegisterBitField(std::uint32_t direction, std::uint32_t address,
                                                std::uint32_t width, std::uint32_t lowBit,
                                                std::uint32_t highBit, std::uint32_t* value) {
    return AccessRegisterBitField(*this, direction, address, width, lowBit, highBit, value);
}

// A null `value` is passed on as a null field pointer, leaving the refusal to the bit field
// access. The store below relies on that access never returning StatusOk for a null pointer.
std::int32_t CxAudioHidDevice::RegisterReadBits(std::uint32_t address, std::uint32_t lowBit,
                                                std::uint32_t highBit, BYTE* value) {
    std::uint32_t field = 0;
    const std::int32_t status =
        RegisterBitField(AccessRead, address, 1, lowBit, highBit, value ? &field : nullptr);
    if (status == StatusOk)
        *value = static_cast<BYTE>(field);
    return status;
}

std::int32_t CxAudioHidDevice::RegisterWriteBits(std::uint32_t address, std::uint32_t lowBit,
                                                 std::uint32_t highBit, BYTE value) {
    // The bit field access takes a 32-bit pointer in both directions, so the byte is widened into
    // a local first.
    std::uint32_t field = value;
    return RegisterBitField(AccessWrite, address, 1, lowBit, highBit, &field);
}

// A single bit is a field whose low and high ends are the same bit, so bit 3 is read as the field
// from 3 to 3.
std::int32_t CxAudioHidDevice::RegisterReadBit(std::uint32_t address, std::uint32_t bit,
                                               BYTE* value) {
    return RegisterReadBits(address, bit, bit, value);
}

std::int32_t CxAudioHidDevice::RegisterWriteBit(std::uint32_t address, std::uint32_t bit,
                                                BYTE value) {
    return RegisterWriteBits(address, bit, bit, value);
}

// Goes through the bit field write like every other bit change, so there is one path to keep
// right.
std::int32_t CxAudioHidDevice::RegisterSetBit(std::uint32_t address, std::uint32_t bit) {
    return RegisterWriteBit(address, bit, 1);
}

std::int32_t CxAudioHidDevice::RegisterClearBit(std::uint32_t address, std::uint32_t bit) {
    return RegisterWriteBit(address, bit, 0);
}

std::int32_t CxAudioHidDevice::GetConfigByte(BYTE* value) {
    if (!value)
        return StatusInvalidPointer;
    // The register's address is a chip parameter because it differs between chips. A negative
    // value means the chip has no such register, while 0 is accepted as an address.
    const std::int32_t address = chipParameters_[ParamConfigByteRegister];
    if (address < 0)
        return StatusFeatureNotImplemented;
    return RegisterReadByte(static_cast<std::uint32_t>(address), value);
}

// Versions.

std::int32_t CxAudioHidDevice::GetFirmwareVersion(CxFirmwareVersion* version) {
    // Here too the register address comes from the chip's parameters, and it is passed on as
    // stored, without a test for a negative value.
    return ReadFirmwareVersionRegisters(*this, chipParameters_[ParamFirmwareVersionRegisters],
                                        version);
}

std::int32_t CxAudioHidDevice::GetPatchVersion(CxPatchVersion* version) {
    return ReadPatchVersionRegisters(*this, chipParameters_[ParamPatchVersionRegisters], version);
}

// By default the base version is the firmware version. The call is virtual, so a family that
// overrides DeviceGetFirmwareVersionString changes this text too unless it overrides both.
std::int32_t CxAudioHidDevice::DeviceGetFirmwareBaseVersionString(char* buffer,
                                                                  std::uint32_t size) {
    return DeviceGetFirmwareVersionString(buffer, size);
}

// The choice between decimal and hexadecimal is asked of the family at each call, so a family that
// differs only in this overrides FirmwareVersionInDecimal alone.
std::int32_t CxAudioHidDevice::DeviceGetFirmwareVersionString(char* buffer, std::uint32_t size) {
    return VersionTexts(*this).FirmwareVersion(FirmwareVersionInDecimal(), buffer, size);
}

bool CxAudioHidDevice::FirmwareVersionInDecimal() const {
    return false;
}

std::int32_t CxAudioHidDevice::DeviceGetPatchVersionString(char* buffer, std::uint32_t size) {
    return VersionTexts(*this).PatchVersion(buffer, size);
}

std::int32_t CxAudioHidDevice::DeviceGetChipVersionString(char* buffer, std::uint32_t size) {
    return VersionTexts(*this).ChipVersion(buffer, size);
}

std::int32_t CxAudioHidDevice::DeviceGetChipCodeString(char* buffer, std::uint32_t size) {
    // The suffix may be null, which is the default and means that the family has none.
    return VersionTexts(*this).ChipCode(ChipCodeSuffix(), buffer, size);
}

// USB strings.

std::int32_t CxAudioHidDevice::GetManufacturerString(WCHAR* buffer, std::uint32_t size) {
    // The handle is fetched from interface 0 at each call, and this method keeps no copy of the
    // string.
    return UsbStrings(transport_.Main().deviceHandle).Manufacturer(buffer, size);
}

std::int32_t CxAudioHidDevice::GetProductString(WCHAR* buffer, std::uint32_t size) {
    return UsbStrings(transport_.Main().deviceHandle).Product(buffer, size);
}

std::int32_t CxAudioHidDevice::GetSerialNumberString(WCHAR* buffer, std::uint32_t size) {
    return UsbStrings(transport_.Main().deviceHandle).SerialNumber(buffer, size);
}

std::int32_t CxAudioHidDevice::GetIndexedString(std::uint32_t index, WCHAR* buffer,
                                                std::uint32_t size) {
    return UsbStrings(transport_.Main().deviceHandle).Indexed(index, buffer, size);
}

// Patches.

std::int32_t CxAudioHidDevice::ApplyPatch(std::uint32_t memoryType, std::uint32_t options,
                                          const WCHAR* path, const char* const* lines,
                                          std::uint32_t lineCount, void* result) {
    return RunPatchPass(*this, callbacks_, memoryType, options, path, lines, lineCount, result);
}

std::int32_t CxAudioHidDevice::GetPatchInfo(const WCHAR* path, PatchFileInfo* info) {
    if (!info)
        return StatusInvalidPointer;
    // No lines are given, so the patch comes from `path`.
    return ApplyPatch(eepromMemoryType, 0, path, nullptr, 0, info);
}

// What every family does the same way unless it knows better.

std::int32_t CxAudioHidDevice::RestartDevice() {
    // Families whose chip can be restarted override this, and can pass the status of the
    // restarting write through RestartOutcome.
    return StatusFeatureNotImplemented;
}

// The chip restarts before it can answer the write that restarts it: a write that went out and
// got no answer, from a device that has left the bus since, did its work.
std::int32_t CxAudioHidDevice::RestartOutcome(std::int32_t writeStatus) const {
    // Only a read error can mean that the restart worked. Success and every other failure go back
    // unchanged.
    if (writeStatus != StatusDeviceReadError)
        return writeStatus;
    HIDD_ATTRIBUTES attributes{};
    // HidD_GetAttributes expects the caller to set the structure's size before the call.
    attributes.Size = sizeof attributes;
    // The attributes serve only as a sign of life. If the device still answers, it did not restart
    // and the read error stands; if the query fails, the device is taken to have left the bus and
    // the restart counts as done.
    return HidD_GetAttributes(transport_.Main().deviceHandle, &attributes) ? writeStatus : StatusOk;
}

// Reports success rather than a missing feature, so a caller that always prepares before patching
// can go on with chips that need no preparation.
std::int32_t CxAudioHidDevice::EepromPrepareForPatch() {
    return StatusOk;
}

std::int32_t CxAudioHidDevice::EepromPatch(std::uint32_t /*updateType*/, const WCHAR* /*path*/,
                                           CxTransferResult* /*result*/) {
    return StatusFeatureNotImplemented;
}

std::int32_t CxAudioHidDevice::CompanionPatch(std::uint32_t /*updateType*/, const WCHAR* /*path*/,
                                              CxTransferResult* /*result*/) {
    return StatusFeatureNotImplemented;
}

// 0 means no companion chip; a family that has one overrides this along with CompanionPatch.
std::int32_t CxAudioHidDevice::HasCompanionChip() const {
    return 0;
}

std::int32_t CxAudioHidDevice::GetChipVersion(BYTE* version) {
    // The pointer is judged first, so a null one gets the same status from a chip without this
    // feature as it does from GetPatchInfo. `*version` is not written.
    return version ? StatusFeatureNotImplemented : StatusInvalidPointer;
}

std::int32_t CxAudioHidDevice::GetChipCode(std::int32_t* code) {
    return code ? StatusFeatureNotImplemented : StatusInvalidPointer;
}

// Null rather than an empty text is the sign for no suffix, and DeviceGetChipCodeString hands it
// on as it is.
const char* CxAudioHidDevice::ChipCodeSuffix() const {
    return nullptr;
}

} // namespace cxaudio
