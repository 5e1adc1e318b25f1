/*
 * Writes the archive entry by entry through QuaZip and stops at the first failure; a separate
 * function alters the bytes of a finished package.
 */
#include "tools/avnera-package/AvneraPackageWriter.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

namespace {

bool writeEntry(QuaZip& archive, const QString& name, const QByteArray& content, bool compress) {
    QuaZipFile entry(&archive);
    const int method = compress ? Z_DEFLATED : 0;
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, method))
        return false;
    const bool written = entry.write(content) == content.size();
    // Closing finishes the entry and can fail itself, so the error is read after it.
    entry.close();
    return written && entry.getZipError() == ZIP_OK;
}

} // namespace

bool writeAvneraPackage(const QString& path, const QList<QPair<QString, QByteArray>>& entries,
                        bool compress) {
    QuaZip archive(path);
    if (!archive.open(QuaZip::mdCreate))
        return false;
    for (const auto& [name, content] : entries) {
        if (!writeEntry(archive, name, content, compress))
            return false;
    }
    // The central directory is written on closing, so success is known only afterwards.
    archive.close();
    return archive.getZipError() == ZIP_OK;
}

QByteArray withLongExtraField(QByteArray package) {
    // The extra field's length is at offset 30 of a central directory entry's header.
    const int entry = int(package.indexOf(QByteArray("PK\x01\x02", 4)));
    // Bytes 30 and 31 must both lie inside the package; set to 0xFF they read as 65535.
    if (entry >= 0 && entry + 32 <= package.size())
        package[entry + 30] = package[entry + 31] = char(0xFF);
    return package;
}
