#include "conexant/ConexantFamily.h"

#include "conexant/ConexantFirmwareUpdater.h"
#include "conexant/PatchFileEntry.h"

namespace conexant {

// A patch file may serve its vendor's whole product line, which the updater checks.
updater::FirmwareFamily conexantFamily() {
    return {"conexant", loadPatchFileEntry, false,
            [](QObject* parent, const updater::TargetDevice& target, const QByteArray&,
               const QString& firmwarePath) -> updater::FirmwareUpdater* {
                return new ConexantFirmwareUpdater(parent, target, firmwarePath);
            }};
}

} // namespace conexant
