#pragma once

#include "app/FirmwareUpdater.h"
#include "app/TargetDevice.h"

#include <QString>

// Updates a Conexant chip. The Conexant library is not there yet: the device cannot be
// connected, which is reported as error 3 followed by the end of the work.
class ConexantFirmwareUpdater : public FirmwareUpdater {
    Q_OBJECT

public:
    ConexantFirmwareUpdater(QObject* parent, const TargetDevice& target,
                            const QString& firmwarePath);

public slots:
    void flashDevice() override;
};
