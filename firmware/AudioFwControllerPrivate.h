/*
 * Holds what the last load left: load empties the path and both maps, then the image loader hands
 * its images to add, which fills the maps together.
 */
#pragma once

#include "updater/FirmwareEntry.h"
#include "updater/FirmwareFamily.h"

#include <QMap>
#include <QObject>
#include <QString>

namespace firmware {

// The state of AudioFwController.
class AudioFwControllerPrivate : public QObject {
    Q_OBJECT

public:
    AudioFwControllerPrivate(QObject* owner, quint16 vendorId, updater::ImageLoader loadImages);

    bool load(const QString& path);

    const quint16 vendorId;
    const updater::ImageLoader loadImages;
    QString firmwarePath;
    QMap<quint16, updater::FirmwareEntry> images;
    // Keyed by role number; when two images share a role, the later one's product ID stays.
    QMap<int, quint16> roles;

private:
    bool add(const updater::FirmwareEntry& image);
};

} // namespace firmware
