#pragma once

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/device/CxAudioHidDevice.h"
#include "testsupport/conexant/ConexantMachine.h"
#include "testsupport/cxaudio/DeviceReference.h"
#include "testsupport/cxaudio/RecordingSinks.h"
#include "testsupport/machine/Devices.h"

#include <QJsonObject>

#include <cstdint>
#include <memory>
#include <vector>

// The common part of a device object, whose EEPROM configuration runs when the test says.
class ConfigurableDevice : public cxaudio::CxAudioHidDevice {
public:
    using CxAudioHidDevice::AutoConfigure;
    using CxAudioHidDevice::CxAudioHidDevice;
    // For a test whose chip cannot go through the configuration.
    using CxAudioHidDevice::SetEepromSize;

    // What the CX2070x's own class does before it writes the EEPROM of a chip that leaves the
    // pacing to it: the common part never does, and the chip takes no EEPROM write without.
    std::int32_t PrepareAndPaceEepromAsACx2070x();
};

// A simulated chip of one family and the EEPROM it comes with.
struct ChipKind {
    const char* kind;
    cxaudio::DeviceType deviceType;
    std::uint16_t inputReportLength;
    std::uint16_t outputReportLength;
    int eepromSize;
};

inline constexpr ChipKind cx2070xChip{"cx2070x", cxaudio::DeviceType2070x, 33, 37, 32768};
inline constexpr ChipKind cx20562Chip{"cx20562", cxaudio::DeviceType20562, 3, 6, 8192};

// A simulated machine with one chip, opened as the device search opens it, behind a device
// object of the chip's family that runs no start-up of its own.
class ConfigurableChip : public RecordingSinks {
protected:
    // `memories` as the chip's config takes them; `change` changes the device's setup before
    // the machine is built.
    void open(const QJsonObject& memories, const ChipKind& chip = cx2070xChip,
              const testsupport::DeviceChange& change = {});
    // A chip whose EEPROM holds `eeprom` from address 0, its registers 0 but for these.
    void open(const char* eeprom, const QJsonObject& registers = {},
              const ChipKind& chip = cx2070xChip);
    // A CX2070x whose EEPROM is `eeprom`, all of it, and whose registers hold the EEPROM's size
    // code as byte 1 gives it; the EEPROM configuration has run.
    void openConfigured(const std::vector<std::uint8_t>& eeprom,
                        const testsupport::DeviceChange& change = {});

    // The chip's EEPROM as the machine holds it now.
    std::vector<std::uint8_t> eeprom() const;

    std::shared_ptr<sim::Machine> machine;
    std::unique_ptr<ConfigurableDevice, ReleaseDevice> device;
};
