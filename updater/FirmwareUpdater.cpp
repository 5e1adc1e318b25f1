/*
 * Gives updaters a default abandon() that does nothing, so overriding it is optional.
 */
#include "updater/FirmwareUpdater.h"

namespace updater {

FirmwareUpdater::FirmwareUpdater(QObject* parent)
    : QObject(parent) {}

void FirmwareUpdater::abandon() {}

} // namespace updater
