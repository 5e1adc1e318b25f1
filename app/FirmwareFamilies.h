#pragma once

#include "updater/FirmwareFamily.h"

#include <QList>
#include <QString>

namespace app {

// The chip families the program updates, one row each.
const QList<updater::FirmwareFamily>& firmwareFamilies();

// The family the chip manufacturer option names. Any other word, an empty one included, selects
// Conexant, as it always has for the host.
const updater::FirmwareFamily& firmwareFamily(const QString& chipManufacturer);

} // namespace app
