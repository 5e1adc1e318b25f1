#pragma once

#include "updater/DeviceRole.h"

#include <cstdint>
#include <string>

namespace updater {

// One device to update: how it looks in normal mode and in its bootloader.
struct TargetDevice {
    std::wstring devicePath;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint16_t flashingVid = 0;
    std::uint16_t flashingPid = 0;
    DeviceRole role{};
};

} // namespace updater
