/*
 * Puts the CX2070x chips on top of the common HID device class, which does the real work, and adds
 * the I2C interface to what a caller can ask for by name. The I2C calls themselves all answer that
 * the feature is not implemented.
 */
#include "cxaudio/CxAudioHidDev2070x.h"

#include "cxaudio/ChipFamilyTable.h"
#include "cxaudio/StatusCode.h"

namespace cxaudio {

CxAudioHidDev2070x::CxAudioHidDev2070x(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2070x(DeviceType2070x, deviceFlags, mainInterface) {}

// Takes the type as a parameter so that another chip type can be built on the same code. The
// table's entry is dereferenced unchecked, so the type must be one that ChipFamilyOfType() knows.
CxAudioHidDev2070x::CxAudioHidDev2070x(std::int32_t deviceType, std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(deviceType), deviceFlags, mainInterface) {}

CxAudioHidDev2070x* CxAudioHidDev2070x::CreateCompanion() {
    // Built with no flags and an empty interface record, not with those of this object; the caller
    // receives the raw pointer and has to dispose of it.
    return new CxAudioHidDev2070x(DeviceType2070x, 0, CxHidInterface{});
}

ICxAudioBase* CxAudioHidDev2070x::QueryInterface(const char* name) {
    return CxAudioHidDevice::QueryInterface(name);
}

long CxAudioHidDev2070x::AddRef() {
    return CxAudioHidDevice::AddRef();
}

long CxAudioHidDev2070x::Release() {
    return CxAudioHidDevice::Release();
}

ICxAudioBase* CxAudioHidDev2070x::ExtraInterface(const char* name) {
    // The cast selects the I2C base within the object, so that a caller can cast the returned
    // pointer back down to that interface.
    if (IsInterfaceName(name, "ICxAudioHidDevI2C"))
        return static_cast<ICxAudioHidDevI2C*>(this);
    return nullptr;
}

std::int32_t CxAudioHidDev2070x::I2cSetOptions(std::uint32_t /*first*/, std::uint32_t /*second*/) {
    return StatusFeatureNotImplemented;
}

std::int32_t CxAudioHidDev2070x::I2cWrite(std::uint32_t /*i2cAddress*/,
                                          std::uint32_t /*registerAddress*/, BYTE* /*buffer*/,
                                          std::uint32_t /*length*/) {
    return StatusFeatureNotImplemented;
}

// The buffer is not written, so a caller must go by the status and not by the bytes.
std::int32_t CxAudioHidDev2070x::I2cRead(std::uint32_t /*i2cAddress*/,
                                         std::uint32_t /*registerAddress*/, BYTE* /*buffer*/,
                                         std::uint32_t /*length*/) {
    return StatusFeatureNotImplemented;
}

std::int32_t CxAudioHidDev2070x::I2cReadByte(std::uint32_t /*i2cAddress*/,
                                             std::uint32_t /*registerAddress*/, BYTE* /*value*/) {
    return StatusFeatureNotImplemented;
}

std::int32_t CxAudioHidDev2070x::I2cWriteByte(std::uint32_t /*i2cAddress*/,
                                              std::uint32_t /*registerAddress*/, BYTE /*value*/) {
    return StatusFeatureNotImplemented;
}

} // namespace cxaudio
