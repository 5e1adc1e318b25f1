/*
 * Keeps the public updater a thin shell: both calls pass straight to the private object, which has
 * this one as its QObject parent and is therefore deleted with it.
 */
#include "conexant/ConexantFirmwareUpdater.h"

#include "conexant/ConexantFirmwareUpdaterPrivate.h"

namespace conexant {

ConexantFirmwareUpdater::ConexantFirmwareUpdater(QObject* parent,
                                                 const updater::TargetDevice& target,
                                                 const QString& firmwarePath)
    : updater::FirmwareUpdater(parent)
    , d(new ConexantFirmwareUpdaterPrivate(this, target, firmwarePath)) {}

void ConexantFirmwareUpdater::abandon() {
    d->abandon();
}

void ConexantFirmwareUpdater::flashDevice() {
    d->flashDevice();
}

} // namespace conexant
