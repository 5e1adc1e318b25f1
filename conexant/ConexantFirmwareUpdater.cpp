#include "conexant/ConexantFirmwareUpdater.h"

namespace {
constexpr int deviceNotConnected = 3;
}

ConexantFirmwareUpdater::ConexantFirmwareUpdater(QObject* parent, const TargetDevice&,
                                                 const QString&)
    : FirmwareUpdater(parent) {}

void ConexantFirmwareUpdater::flashDevice() {
    emit flashingError(deviceNotConnected);
    emit flashingFinished();
}
