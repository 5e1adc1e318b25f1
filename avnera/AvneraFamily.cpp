/*
 * Bundles what the updater needs for Avnera chips: a name, the package loader and a factory that
 * makes one updater per target and image, ignoring its string argument.
 */
#include "avnera/AvneraFamily.h"

#include "avnera/AvneraFirmwareUpdater.h"
#include "avnera/PackageImages.h"

namespace avnera {

updater::FirmwareFamily avneraFamily() {
    return {"avnera", loadPackageImages, true,
            [](QObject* parent, const updater::TargetDevice& target, const QByteArray& image,
               const QString&) -> updater::FirmwareUpdater* {
                return new AvneraFirmwareUpdater(parent, target, image);
            }};
}

} // namespace avnera
