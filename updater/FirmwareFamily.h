#pragma once

#include "updater/FirmwareEntry.h"
#include "updater/TargetDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QObject;

namespace updater {

class FirmwareUpdater;

// Takes one image of a firmware file; false refuses it, and with it the file.
using ImageSink = std::function<bool(const FirmwareEntry& image)>;
// Hands each image a firmware file holds for the given vendor to `add`, in file order; false
// when the file cannot be loaded or an image was refused.
using ImageLoader =
    std::function<bool(const QString& path, quint16 vendorId, const ImageSink& add)>;

// One chip family: how its firmware file becomes images and which updater writes a target. A
// family is a folder that provides these, and one row in the program's table of families.
struct FirmwareFamily {
    // The chip manufacturer's name that selects it, matched ignoring case.
    QString name;
    ImageLoader load;
    // An image serves only the product its own records name, not every product of its role.
    bool imageNamesItsProduct = false;
    // The updater of one target, given the target's image and the firmware file it came from.
    std::function<FirmwareUpdater*(QObject* parent, const TargetDevice& target,
                                   const QByteArray& image, const QString& firmwarePath)>
        createUpdater;
};

// The family called `name`, ignoring case; null when the table has none of that name.
const FirmwareFamily* findFamily(const QList<FirmwareFamily>& families, const QString& name);

} // namespace updater
