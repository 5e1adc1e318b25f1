#include "avnera/AvneraFirmwareUpdater.h"

namespace {
constexpr int deviceNotOpened = 401;
}

AvneraFirmwareUpdater::AvneraFirmwareUpdater(QObject* parent, const TargetDevice&,
                                             const QByteArray&)
    : FirmwareUpdater(parent) {}

void AvneraFirmwareUpdater::flashDevice() {
    emit flashingError(deviceNotOpened);
}
