#pragma once

#include "cxaudio/ChipFamilyTable.h"
#include "cxaudio/CxAudioHidDevice.h"
#include "tests/cxaudio/DeviceReference.h"
#include "tests/cxaudio/RecordingSinks.h"
#include "tests/cxaudio/device/ConexantMachine.h"

#include <QJsonObject>

#include <memory>

// The common part of a device object, whose EEPROM configuration runs when the test says.
class ConfigurableDevice : public cxaudio::CxAudioHidDevice {
public:
    using CxAudioHidDevice::AutoConfigure;
    using CxAudioHidDevice::CxAudioHidDevice;
};

// A simulated machine with one CX2070x chip, opened as the device search opens it, behind a
// device object of the CX2070x family that runs no start-up of its own.
class ConfigurableChip : public RecordingSinks {
protected:
    // `memories` as the chip's config takes them.
    void open(const QJsonObject& memories);
    // A chip whose EEPROM holds `eeprom` from address 0, its registers 0 but for these.
    void open(const char* eeprom, const QJsonObject& registers = {});

    std::shared_ptr<sim::Machine> machine;
    std::unique_ptr<ConfigurableDevice, ReleaseDevice> device;
};
