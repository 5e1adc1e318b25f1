#pragma once

#include "updater/FirmwareUpdater.h"
#include "updater/TargetDevice.h"

#include <QString>

namespace conexant {

// Updates a Conexant chip. The Conexant library is not there yet: the device cannot be
// connected, which is reported as error 3 followed by the end of the work.
class ConexantFirmwareUpdater : public updater::FirmwareUpdater {
    Q_OBJECT

public:
    ConexantFirmwareUpdater(QObject* parent, const updater::TargetDevice& target,
                            const QString& firmwarePath);

public slots:
    void flashDevice() override;
};

} // namespace conexant
