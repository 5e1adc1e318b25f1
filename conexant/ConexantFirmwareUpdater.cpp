#include "conexant/ConexantFirmwareUpdater.h"
#include "updater/FlashingErrorCode.h"

namespace conexant {

ConexantFirmwareUpdater::ConexantFirmwareUpdater(QObject* parent, const updater::TargetDevice&,
                                                 const QString&)
    : updater::FirmwareUpdater(parent) {}

void ConexantFirmwareUpdater::flashDevice() {
    emit flashingError(updater::DeviceNotConnected);
    emit flashingFinished();
}

} // namespace conexant
