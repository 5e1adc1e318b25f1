#pragma once

#include <cstdint>

namespace updater {

// The role of a target in a (wireless) set; the numbers also select the package image.
enum class DeviceRole : std::int32_t { Host = 1, Client = 2 };

} // namespace updater
