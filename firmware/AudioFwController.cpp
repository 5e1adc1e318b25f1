#include "firmware/AudioFwController.h"

#include "firmware/AudioFwControllerPrivate.h"

#include <QFileInfo>

namespace firmware {

AudioFwController::AudioFwController(QObject* parent, quint16 vendorId,
                                     updater::ImageLoader loadImages)
    : QObject(parent)
    , d(new AudioFwControllerPrivate(this, vendorId, std::move(loadImages))) {}

bool AudioFwController::load(const QString& path) {
    return d->load(path);
}

// A Conexant patch file without a layout block names product ID 0, which is also what a role
// without an image maps to: such a role must not get that file's entry.
QByteArray AudioFwController::firmwareForRole(updater::DeviceRole role) const {
    return d->roles.contains(static_cast<int>(role)) ? firmwareForPid(pidForRole(role))
                                                     : QByteArray();
}

QByteArray AudioFwController::firmwareForPid(quint16 pid) const {
    return d->images.value(pid).data;
}

// An image is identified by the product ID its descriptor names: the role alone would hand a
// device another product's image.
QByteArray AudioFwController::firmwareFor(updater::DeviceRole role, quint16 pid) const {
    const updater::FirmwareEntry entry = d->images.value(pid);
    return entry.role == static_cast<int>(role) ? entry.data : QByteArray();
}

QString AudioFwController::versionForRole(updater::DeviceRole role) const {
    return d->roles.contains(static_cast<int>(role)) ? versionForPid(pidForRole(role)) : QString();
}

QString AudioFwController::versionForPid(quint16 pid) const {
    return d->images.value(pid).version;
}

quint16 AudioFwController::pidForRole(updater::DeviceRole role) const {
    return d->roles.value(static_cast<int>(role));
}

QString AudioFwController::firmwarePath() const {
    return d->firmwarePath;
}

QString AudioFwController::firmwareBaseName() const {
    return QFileInfo(d->firmwarePath).completeBaseName();
}

} // namespace firmware
