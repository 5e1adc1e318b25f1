#pragma once

#include "app/FirmwareUpdater.h"
#include "app/TargetDevice.h"

#include <QByteArray>

namespace avnera {

class AvneraFirmwareUpdaterPrivate;

// Updates the Avnera chip of one target: switches it into its bootloader, waits for it to come
// back there and has a Flasher program it on a worker thread.
class AvneraFirmwareUpdater : public FirmwareUpdater {
    Q_OBJECT

public:
    AvneraFirmwareUpdater(QObject* parent, const TargetDevice& target, const QByteArray& firmware);

    void abandon() override;

public slots:
    void flashDevice() override;

private:
    AvneraFirmwareUpdaterPrivate* d;
};

} // namespace avnera
