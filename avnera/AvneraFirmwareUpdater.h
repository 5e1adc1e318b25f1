#pragma once

#include "app/FirmwareUpdater.h"
#include "app/TargetDevice.h"

#include <QByteArray>

// Updates an Avnera chip. No device access exists yet: the device cannot be opened, which is
// reported as error 401.
class AvneraFirmwareUpdater : public FirmwareUpdater {
    Q_OBJECT

public:
    AvneraFirmwareUpdater(QObject* parent, const TargetDevice& target, const QByteArray& firmware);

public slots:
    void flashDevice() override;
};
