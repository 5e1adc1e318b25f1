#include "avnera/PackageImages.h"

#include "avnera/AudioFwFileReader.h"
#include "avnera/HexText.h"
#include "avnera/ImageIdentification.h"
#include "firmware/FirmwarePackage.h"

#include <QtDebug>

namespace avnera {

namespace {

// The largest memory an image can be programmed into: size code 15, 128 << 14 bytes.
constexpr int maxImageSize = 128 << 14;
// Room for the largest image as text ("0x3B\r\n" a byte) and its comments; a larger entry is
// refused before it is read.
constexpr qint64 maxEntryTextSize = 32 << 20;
// One image per product ID of a set of devices, a handful in practice; bounds the memory a
// package can take.
constexpr int maxImageEntries = 32;

updater::FirmwareEntry identifiedImage(firmware::FirmwarePackage& package, const QString& name,
                                       quint16 vendorId) {
    qDebug("Processing %s", qUtf8Printable(name));
    const QByteArray image = parseHexText(package.readEntry(name, maxEntryTextSize));
    if (image.isEmpty() || image.size() > maxImageSize)
        return {};
    AudioFwFileReader reader(image);
    const auto [version, role] = readVersionRecord(reader);
    if (version.isEmpty())
        return {};
    const quint16 pid = detectPid(reader, vendorId);
    if (pid == 0)
        return {};
    return {image, version, pid, role};
}

} // namespace

bool loadPackageImages(const QString& path, quint16 vendorId, const updater::ImageSink& add) {
    firmware::FirmwarePackage package(path);
    if (!package.open())
        return false;
    qDebug("Loading firmware: %s", qUtf8Printable(path));
    const QStringList names = package.entryNames("256B.ef", maxImageEntries);
    if (names.isEmpty() || names.size() > maxImageEntries)
        return false;
    for (const QString& name : names) {
        if (!add(identifiedImage(package, name, vendorId)))
            return false;
    }
    qDebug("Firmware successfully loaded: %s", qUtf8Printable(path));
    return true;
}

} // namespace avnera
