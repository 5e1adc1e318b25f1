#pragma once

#include "updater/FirmwareFamily.h"

namespace avnera {

// Avnera chips: a .zip package of text images, each written by an AvneraFirmwareUpdater.
updater::FirmwareFamily avneraFamily();

} // namespace avnera
