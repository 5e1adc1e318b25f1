#pragma once

#include "updater/FirmwareFamily.h"

namespace conexant {

// Conexant chips: an S37 patch file, which a ConexantFirmwareUpdater hands to the Conexant
// library itself.
updater::FirmwareFamily conexantFamily();

} // namespace conexant
