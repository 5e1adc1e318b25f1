#pragma once

#include "firmware/ReadAheadFile.h"

#include <quazip/quazip.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace firmware {

// A .zip firmware package, read entry by entry; every read is bounded, as a package comes from
// outside.
class FirmwarePackage {
public:
    explicit FirmwarePackage(const QString& path);

    // False when the file is no archive or an empty one.
    bool open();
    // The names of the entries ending in `suffix`, in archive order; one more than `limit` at
    // most.
    QStringList entryNames(const QString& suffix, int limit);
    // The entry's bytes; empty when it is larger than `maxSize` or cannot be read undamaged.
    QByteArray readEntry(const QString& name, qint64 maxSize);

private:
    ReadAheadFile file;
    QuaZip archive;
};

} // namespace firmware
