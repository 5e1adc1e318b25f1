#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Writes Avnera firmware images for tests and demos: the memory geometry header, the gap
// before the first record, records with their check bytes, and padding up to a size.
class AvneraImageBuilder {
public:
    static constexpr quint8 versionRecordId = 5;
    static constexpr quint8 deviceDescriptorKind = 1;

    // The two header bytes the flasher reads the memory geometry from.
    AvneraImageBuilder& setGeometry(quint8 byte0, quint8 byte1);
    // The number of bytes between the 5-byte header and the first record.
    AvneraImageBuilder& setGap(quint16 bytes);

    AvneraImageBuilder& addRecord(quint8 id, const QByteArray& data);
    // The version record: "version,role".
    AvneraImageBuilder& addVersionRecord(const QByteArray& version, const QByteArray& role);
    // A descriptor record whose table holds one USB device descriptor.
    AvneraImageBuilder& addDeviceDescriptorRecord(quint8 id, quint16 vendorId, quint16 productId);
    // Makes the check byte of the record added last wrong.
    AvneraImageBuilder& breakCheckByte();

    // The image, padded with erased bytes (0xFF) up to the size.
    QByteArray build(int size = 0) const;

    // An 18-byte USB standard device descriptor.
    static QByteArray deviceDescriptor(quint16 vendorId, quint16 productId);
    // The data of a descriptor record: the table of (kind, descriptor) entries, followed by
    // the descriptors it points at.
    static QByteArray descriptorRecordData(const QList<QPair<quint8, QByteArray>>& table);

private:
    QByteArray geometry{"\x3B\x00", 2};
    quint16 gap = 0;
    QList<QByteArray> records;
};
