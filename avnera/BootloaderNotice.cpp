/*
 * Names a device by its IDs and reports one left in its bootloader to both the log and standard
 * error.
 */
#include "avnera/BootloaderNotice.h"

#include <QtGlobal>

#include <iostream>

namespace avnera {

QString deviceName(const updater::TargetDevice& target) {
    // Short IDs are padded: 0xA4F shows as 0x0A4F.
    return QString::asprintf("VID 0x%.4X, PID 0x%.4X", unsigned(target.vid), unsigned(target.pid));
}

void reportLeftInBootloader(const QString& deviceName, const char* reason) {
    qWarning("The device %s stays in its bootloader: %s", qPrintable(deviceName), reason);
    std::cerr << "The device " << deviceName.toStdString()
              << " is left in its bootloader: unplug it and plug it in again." << std::endl;
}

} // namespace avnera
