#pragma once

#include "tools/cxaudio-tool/ToolArguments.h"

#include "cxaudio/device/CxAudioHidDevice.h"

#include <cstdint>

// `patch`, `sfs-upgrade` and `eeprom`: the commands that connect to a device (by the IDs given,
// else the first Conexant device) and change it.
class DeviceCommand {
public:
    explicit DeviceCommand(const ToolArguments& arguments);
    int Run();

private:
    std::int32_t RunOn(cxaudio::ICxAudioHidDev& device);
    std::int32_t Patch(cxaudio::ICxAudioHidDev& device, const char* label);
    std::int32_t Eeprom(cxaudio::ICxAudioHidDev& device);

    const ToolArguments& arguments_;
};
