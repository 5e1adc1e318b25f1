/*
 * Builds the table of families once, on first use, and looks families up in it by name.
 */
#include "app/FirmwareFamilies.h"

#include "avnera/AvneraFamily.h"
#include "conexant/ConexantFamily.h"

namespace app {

const QList<updater::FirmwareFamily>& firmwareFamilies() {
    static const QList<updater::FirmwareFamily> families{
        avnera::avneraFamily(),
        conexant::conexantFamily(),
    };
    return families;
}

const updater::FirmwareFamily& firmwareFamily(const QString& chipManufacturer) {
    const updater::FirmwareFamily* named =
        updater::findFamily(firmwareFamilies(), chipManufacturer);
    // The fallback is dereferenced unchecked: the table must keep a family found as "conexant".
    return named ? *named : *updater::findFamily(firmwareFamilies(), "conexant");
}

} // namespace app
