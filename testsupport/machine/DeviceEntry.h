#pragma once

#include "sim/devices/DeviceSetup.h"

#include <QJsonObject>

namespace testsupport {

// One device of a machine being built: its setup as the scenario reader would make it, and the
// config its chip is made from (as ChipCatalog takes it; empty: an echo-register chip). The
// setup's own chip stays empty until the machine is built.
struct DeviceEntry {
    sim::DeviceSetup setup;
    QJsonObject chip;
};

} // namespace testsupport
