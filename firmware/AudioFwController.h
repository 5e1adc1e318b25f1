#pragma once

#include "app/DeviceRole.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// The firmware package: images keyed by product ID and by device role.
// Not able to read packages yet: load() finds no image, so every run is refused.
class AudioFwController : public QObject {
    Q_OBJECT

public:
    AudioFwController(QObject* parent, quint16 vendorId, bool isAvnera);

    bool load(const QString& path);
    QByteArray firmwareForRole(DeviceRole role) const;
};
