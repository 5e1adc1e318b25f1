/*
 * Looks up a chip family by name; the first match wins, and the result points into the caller's
 * list, so that list must outlive it unchanged.
 */
#include "updater/FirmwareFamily.h"

#include <algorithm>

namespace updater {

const FirmwareFamily* findFamily(const QList<FirmwareFamily>& families, const QString& name) {
    const auto found = std::find_if(families.begin(), families.end(), [&](const auto& family) {
        return family.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return found == families.end() ? nullptr : &*found;
}

} // namespace updater
