#pragma once

#include "updater/FirmwareUpdater.h"
#include "updater/TargetDevice.h"

#include <QString>

namespace conexant {

class ConexantFirmwareUpdaterPrivate;

// Updates the Conexant chip of one target from a patch file: checks that the file is for the
// target, connects the chip and has the Conexant library write and verify it, all inside
// flashDevice().
class ConexantFirmwareUpdater : public updater::FirmwareUpdater {
    Q_OBJECT

public:
    ConexantFirmwareUpdater(QObject* parent, const updater::TargetDevice& target,
                            const QString& firmwarePath);

    void abandon() override;

public slots:
    void flashDevice() override;

private:
    ConexantFirmwareUpdaterPrivate* d;
};

} // namespace conexant
