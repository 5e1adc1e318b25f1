#pragma once

#include "updater/TargetDevice.h"

#include <QString>

namespace avnera {

// How the user knows the device: "VID 0x3F2A, PID 0x0A4F".
QString deviceName(const updater::TargetDevice& target);

// The device stays in its bootloader, where it plays no sound: the log says why, and the host
// hears on standard error that the user has to unplug and replug it.
void reportLeftInBootloader(const QString& deviceName, const char* reason);

} // namespace avnera
