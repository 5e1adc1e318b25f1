#pragma once

#include "updater/FirmwareUpdater.h"
#include "updater/TargetDevice.h"

#include <QByteArray>

namespace avnera {

class AvneraFirmwareUpdaterPrivate;

// Updates the Avnera chip of one target: switches it into its bootloader, waits for it to come
// back there and has a Flasher program it on a worker thread.
class AvneraFirmwareUpdater : public updater::FirmwareUpdater {
    Q_OBJECT

public:
    AvneraFirmwareUpdater(QObject* parent, const updater::TargetDevice& target,
                          const QByteArray& firmware);

    void abandon() override;

public slots:
    void flashDevice() override;

private:
    AvneraFirmwareUpdaterPrivate* d;
};

} // namespace avnera
