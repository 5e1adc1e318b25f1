/*
 * Lists and unpacks the entries of a zip archive through QuaZip, which reads by way of the
 * read-ahead file. Call open first; the other two both move the archive's one current entry, so
 * readEntry looks its entry up by name.
 */
#include "firmware/FirmwarePackage.h"

#include <quazip/quazipfile.h>

namespace firmware {

namespace {

constexpr int readChunkSize = 4064;

} // namespace

FirmwarePackage::FirmwarePackage(const QString& path)
    : file(path)
    , archive(&file) {}

bool FirmwarePackage::open() {
    return archive.open(QuaZip::mdUnzip) && archive.goToFirstFile();
}

QStringList FirmwarePackage::entryNames(const QString& suffix, int limit) {
    QStringList names;
    // Stops once limit + 1 names are held: with a limit of 2, a third match ends the walk and
    // shows that there are too many.
    for (bool more = archive.goToFirstFile(); more && names.size() <= limit;
         more = archive.goToNextFile()) {
        const QString name = archive.getCurrentFileName();
        if (name.endsWith(suffix))
            names.append(name);
    }
    return names;
}

QByteArray FirmwarePackage::readEntry(const QString& name, qint64 maxSize) {
    if (!archive.setCurrentFile(name, QuaZip::csInsensitive))
        return {};
    QuaZipFile entry(&archive);
    if (!entry.open(QIODevice::ReadOnly) || archive.getZipError() != UNZ_OK ||
        entry.usize() > maxSize)
        return {};
    QByteArray bytes;
    char chunk[readChunkSize];
    while (!entry.atEnd()) {
        const qint64 count = entry.read(chunk, readChunkSize);
        // The size checked above is the one the archive states, so the bytes really unpacked are
        // counted too.
        if (count < 1 || bytes.size() + count > maxSize)
            return {};
        bytes.append(chunk, int(count));
    }
    // Closing checks the CRC: damaged bytes must not be taken.
    entry.close();
    return entry.getZipError() == UNZ_OK ? bytes : QByteArray();
}

} // namespace firmware
