#pragma once

#include "updater/FirmwareFamily.h"

#include <QString>

namespace avnera {

// Hands `add` the images of an Avnera package: its entries whose names end in "256B.ef", each a
// text image identified by the records inside it; an image that cannot be read or identified
// is an empty entry. False when the package cannot be read, holds no image or more than a set
// of devices needs, or `add` refuses one.
bool loadPackageImages(const QString& path, quint16 vendorId, const updater::ImageSink& add);

} // namespace avnera
