/*
 * Forwards each request to a private object that carries out the update. That object is created as
 * a QObject child of this one, so it is deleted along with it and needs no destructor here.
 */
#include "avnera/AvneraFirmwareUpdater.h"

#include "avnera/AvneraFirmwareUpdaterPrivate.h"

namespace avnera {

AvneraFirmwareUpdater::AvneraFirmwareUpdater(QObject* parent, const updater::TargetDevice& target,
                                             const QByteArray& firmware)
    : updater::FirmwareUpdater(parent)
    , d(new AvneraFirmwareUpdaterPrivate(this, target, firmware)) {}

void AvneraFirmwareUpdater::flashDevice() {
    d->flashDevice();
}

void AvneraFirmwareUpdater::abandon() {
    d->abandon();
}

} // namespace avnera
