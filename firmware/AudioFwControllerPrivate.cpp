#include "firmware/AudioFwControllerPrivate.h"

#include "cxaudio/GetPatchFileInfo.h"
#include "cxaudio/StatusCode.h"
#include "firmware/AudioFwFileReader.h"
#include "firmware/HexText.h"
#include "firmware/ImageIdentification.h"
#include "firmware/ReadAheadFile.h"
#include "firmware/RegularFile.h"
#include "updater/DeviceRole.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QtDebug>

namespace firmware {

namespace {

// The largest memory an image can be programmed into: size code 15, 128 << 14 bytes.
constexpr int maxImageSize = 128 << 14;
// Room for the largest image as text ("0x3B\r\n" a byte) and its comments; a larger entry is
// refused before it is read.
constexpr qint64 maxEntryTextSize = 32 << 20;
// One image per product ID of a set of devices, a handful in practice; bounds the memory a
// package can take.
constexpr int maxImageEntries = 32;
constexpr int readChunkSize = 4064;

} // namespace

AudioFwControllerPrivate::AudioFwControllerPrivate(QObject* owner, quint16 vendorId, bool isAvnera)
    : QObject(owner)
    , vendorId(vendorId)
    , isAvnera(isAvnera) {}

bool AudioFwControllerPrivate::load(const QString& path) {
    firmwarePath.clear();
    images.clear();
    // A role must not keep pointing at a product ID of an earlier package.
    roles.clear();
    if (!isReadableRegularFile(path))
        return false;
    return isAvnera ? loadPackage(path) : loadPatchFile(path);
}

bool AudioFwControllerPrivate::loadPackage(const QString& path) {
    ReadAheadFile file(path);
    QuaZip archive(&file);
    if (!archive.open(QuaZip::mdUnzip) || !archive.goToFirstFile())
        return false;
    qDebug("Loading firmware: %s", qUtf8Printable(path));
    const QStringList names = imageEntryNames(archive);
    if (names.size() > maxImageEntries)
        return false;
    for (const QString& name : names) {
        const FirmwareEntry entry = processEntry(archive, name);
        if (images.contains(entry.pid))
            return false;
        images.insert(entry.pid, entry);
        roles.insert(entry.role, entry.pid);
    }
    if (images.isEmpty())
        return false;
    firmwarePath = path;
    qDebug("Firmware successfully loaded: %s", qUtf8Printable(path));
    return true;
}

// The entry of a Conexant patch file only stands for the host's image: the updater hands the
// file itself to the library, so its data is the file's patch information.
bool AudioFwControllerPrivate::loadPatchFile(const QString& path) {
    cxaudio::PatchFileInfo info;
    if (cxaudio::GetPatchFileInfo(path.toStdWString().c_str(), &info) != cxaudio::StatusOk)
        return false;
    firmwarePath = path;
    const QString version =
        QString("%1.%2").arg(info.firmwareMajor).arg(info.firmwareMinor, 2, 10, QChar('0'));
    const QByteArray data(reinterpret_cast<const char*>(&info), sizeof info);
    const int role = static_cast<int>(updater::DeviceRole::Host);
    images.insert(info.productId, {data, version, info.productId, role});
    roles.insert(role, info.productId);
    return true;
}

// The image entries in archive order; one more than the limit at most.
QStringList AudioFwControllerPrivate::imageEntryNames(QuaZip& archive) const {
    QStringList names;
    for (bool more = archive.goToFirstFile(); more && names.size() <= maxImageEntries;
         more = archive.goToNextFile()) {
        const QString name = archive.getCurrentFileName();
        if (name.endsWith("256B.ef"))
            names.append(name);
    }
    return names;
}

FirmwareEntry AudioFwControllerPrivate::processEntry(QuaZip& archive, const QString& name) const {
    qDebug("Processing %s", qUtf8Printable(name));
    const QByteArray image = parseHexText(readEntry(archive, name));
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

QByteArray AudioFwControllerPrivate::readEntry(QuaZip& archive, const QString& name) const {
    if (!archive.setCurrentFile(name, QuaZip::csInsensitive))
        return {};
    QuaZipFile entry(&archive);
    if (!entry.open(QIODevice::ReadOnly) || archive.getZipError() != UNZ_OK ||
        entry.usize() > maxEntryTextSize)
        return {};
    QByteArray text;
    char chunk[readChunkSize];
    while (!entry.atEnd()) {
        const qint64 count = entry.read(chunk, readChunkSize);
        if (count < 1 || text.size() + count > maxEntryTextSize)
            return {};
        text.append(chunk, int(count));
    }
    // Closing checks the CRC: damaged bytes must not become an image.
    entry.close();
    return entry.getZipError() == UNZ_OK ? text : QByteArray();
}

} // namespace firmware
