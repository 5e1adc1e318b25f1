#pragma once

#include "cxaudio/ChipFamilyTable.h"
#include "cxaudio/CxAudioHidDevice.h"
#include "tests/cxaudio/DeviceReference.h"
#include "tests/cxaudio/RecordingSinks.h"
#include "tests/cxaudio/device/ConexantMachine.h"
#include "testsupport/Devices.h"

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
    using CxAudioHidDevice::eepromSize_;
};

// A simulated machine with one CX2070x chip, opened as the device search opens it, behind a
// device object of the CX2070x family that runs no start-up of its own.
class ConfigurableChip : public RecordingSinks {
protected:
    // `memories` as the chip's config takes them; `change` changes the device's setup before
    // the machine is built.
    void open(const QJsonObject& memories, const testsupport::DeviceChange& change = {});
    // A chip whose EEPROM holds `eeprom` from address 0, its registers 0 but for these.
    void open(const char* eeprom, const QJsonObject& registers = {});
    // A chip whose EEPROM is `eeprom`, all of it, and whose registers hold the EEPROM's size
    // code as byte 1 gives it; the EEPROM configuration has run.
    void openConfigured(const std::vector<std::uint8_t>& eeprom,
                        const testsupport::DeviceChange& change = {});

    // The chip's EEPROM as the machine holds it now.
    std::vector<std::uint8_t> eeprom() const;

    std::shared_ptr<sim::Machine> machine;
    std::unique_ptr<ConfigurableDevice, ReleaseDevice> device;
};
