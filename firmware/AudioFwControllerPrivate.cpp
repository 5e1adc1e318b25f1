#include "firmware/AudioFwControllerPrivate.h"

#include "firmware/RegularFile.h"

namespace firmware {

AudioFwControllerPrivate::AudioFwControllerPrivate(QObject* owner, quint16 vendorId,
                                                   updater::ImageLoader loadImages)
    : QObject(owner)
    , vendorId(vendorId)
    , loadImages(std::move(loadImages)) {}

bool AudioFwControllerPrivate::load(const QString& path) {
    firmwarePath.clear();
    images.clear();
    // A role must not keep pointing at a product ID of an earlier package.
    roles.clear();
    if (!isReadableRegularFile(path))
        return false;
    const bool loaded = loadImages(
        path, vendorId, [this](const updater::FirmwareEntry& image) { return add(image); });
    if (!loaded || images.isEmpty())
        return false;
    firmwarePath = path;
    return true;
}

// Two images for one product: which of them its device should get cannot be told.
bool AudioFwControllerPrivate::add(const updater::FirmwareEntry& image) {
    if (images.contains(image.pid))
        return false;
    images.insert(image.pid, image);
    roles.insert(image.role, image.pid);
    return true;
}

} // namespace firmware
