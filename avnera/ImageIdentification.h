#pragma once

#include "avnera/AbstractAudioFwReader.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

namespace avnera {

// What an Avnera image says about itself, read from the records inside it. Multi-byte numbers
// in an image are little-endian.

// (4 header bytes, record offset) of the first record of each wanted ID, in image order. The
// scan ends at the first record whose check byte does not match.
QList<QPair<QByteArray, int>> findRecords(AbstractAudioFwReader& reader, QSet<quint8> wantedIds);

// (version text, role) from the version record; ("", 0) without a usable one.
QPair<QString, int> readVersionRecord(AbstractAudioFwReader& reader);

// The product ID in the image's USB device descriptor with this vendor ID, or 0.
quint16 detectPid(AbstractAudioFwReader& reader, quint16 vendorId);

// (product ID, found) from the descriptor table of the record at recordOffset.
QPair<quint16, bool> searchPidInRecord(AbstractAudioFwReader& reader, int recordOffset,
                                       quint16 vendorId);

} // namespace avnera
