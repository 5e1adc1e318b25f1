#pragma once

#include "updater/DeviceRole.h"
#include "updater/FirmwareFamily.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace firmware {

class AudioFwControllerPrivate;

// The firmware package: images keyed by product ID and by device role, as the chip family's
// loader finds them in the firmware file.
class AudioFwController : public QObject {
    Q_OBJECT

public:
    AudioFwController(QObject* parent, quint16 vendorId, updater::ImageLoader loadImages);

    // True when the file yielded at least one image; each load starts afresh.
    bool load(const QString& path);

    QByteArray firmwareForRole(updater::DeviceRole role) const;
    QByteArray firmwareForPid(quint16 pid) const;
    // The image built for product `pid` in `role`; empty when the package holds none.
    QByteArray firmwareFor(updater::DeviceRole role, quint16 pid) const;
    QString versionForRole(updater::DeviceRole role) const;
    QString versionForPid(quint16 pid) const;
    quint16 pidForRole(updater::DeviceRole role) const;
    // The path of the last successful load, empty otherwise.
    QString firmwarePath() const;
    QString firmwareBaseName() const;

private:
    AudioFwControllerPrivate* d;
};

} // namespace firmware
