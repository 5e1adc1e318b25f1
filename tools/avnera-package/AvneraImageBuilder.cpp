/*
 * Assembles a firmware image step by step: the setters and add functions return the builder, so
 * calls chain, and build() joins what they stored. Records are encoded with their check byte as
 * they are added and keep that order in the image. build() changes nothing in the builder, so it
 * can be called again, for instance with another size.
 */
#include "tools/avnera-package/AvneraImageBuilder.h"

namespace {

void appendLittleEndian16(QByteArray& bytes, quint16 value) {
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8));
}

// Chosen so that the four header bytes add up to 0xFF modulo 256: ID 5 with 10 data bytes is 05 0A
// 00, which sum to 0x0F, so the check byte is 0xF0.
quint8 checkByte(const QByteArray& header) {
    return quint8(0xFF - quint8(header[0]) - quint8(header[1]) - quint8(header[2]));
}

// Kind, a zero byte, a 16-bit position and a 16-bit size; it must match what
// descriptorRecordData() writes per entry.
constexpr int tableEntrySize = 6;
// Data bytes of a descriptor record after the size byte S and before the table.
constexpr int unusedBytes = 9;

} // namespace

AvneraImageBuilder& AvneraImageBuilder::setGeometry(quint8 byte0, quint8 byte1) {
    geometry = QByteArray(1, char(byte0)) + char(byte1);
    return *this;
}

AvneraImageBuilder& AvneraImageBuilder::setGap(quint16 bytes) {
    gap = bytes;
    return *this;
}

AvneraImageBuilder& AvneraImageBuilder::addRecord(quint8 id, const QByteArray& data) {
    QByteArray record(1, char(id));
    // The size field has 16 bits, so the data may be at most 65535 bytes long.
    appendLittleEndian16(record, quint16(data.size()));
    // Taken while the record holds just its ID and size, the three bytes that checkByte() sums.
    record.append(char(checkByte(record)));
    records.append(record + data);
    return *this;
}

AvneraImageBuilder& AvneraImageBuilder::addVersionRecord(const QByteArray& version,
                                                         const QByteArray& role) {
    return addRecord(versionRecordId, version + ',' + role);
}

AvneraImageBuilder& AvneraImageBuilder::addDeviceDescriptorRecord(quint8 id, quint16 vendorId,
                                                                  quint16 productId) {
    return addRecord(
        id, descriptorRecordData({{deviceDescriptorKind, deviceDescriptor(vendorId, productId)}}));
}

AvneraImageBuilder& AvneraImageBuilder::breakCheckByte() {
    // Byte 3 is the check byte. Flipping one bit makes it differ from the right value, and a
    // second call restores it. A record must have been added before.
    records.last()[3] = char(records.last()[3] ^ 0x01);
    return *this;
}

QByteArray AvneraImageBuilder::build(int size) const {
    QByteArray image = geometry + '\0';
    appendLittleEndian16(image, gap);
    image.append(QByteArray(gap, '\0'));
    for (const QByteArray& record : records)
        image.append(record);
    // The size is a minimum: a longer image is not cut.
    if (image.size() < size)
        image.append(QByteArray(size - image.size(), char(0xFF)));
    return image;
}

QByteArray AvneraImageBuilder::deviceDescriptor(quint16 vendorId, quint16 productId) {
    QByteArray descriptor;
    descriptor.append(char(18));              // bLength
    descriptor.append(char(1));               // bDescriptorType: device
    appendLittleEndian16(descriptor, 0x0200); // bcdUSB
    descriptor.append(QByteArray(3, '\0'));   // class, subclass, protocol
    descriptor.append(char(64));              // bMaxPacketSize0
    appendLittleEndian16(descriptor, vendorId);
    appendLittleEndian16(descriptor, productId);
    appendLittleEndian16(descriptor, 0x0100);             // bcdDevice
    descriptor.append(QByteArray{"\x01\x02\x03\x01", 4}); // strings, one configuration
    return descriptor;
}

QByteArray AvneraImageBuilder::descriptorRecordData(const QList<QPair<quint8, QByteArray>>& table) {
    // S is a single byte, so a table can have at most 41 entries (9 + 6 * 41 = 255).
    const int tableSize = tableEntrySize * int(table.size());
    // S: the table holds (S - 9) / 6 entries.
    QByteArray data(1, char(unusedBytes + tableSize));
    data.append(QByteArray(unusedBytes, '\0'));
    QByteArray descriptors;
    // With two 18-byte descriptors the table takes 12 bytes, so their positions are 12 and 30.
    for (const auto& [kind, descriptor] : table) {
        data.append(char(kind));
        data.append('\0');
        // Positions count from the table's start, which is record offset + 14.
        appendLittleEndian16(data, quint16(tableSize + descriptors.size()));
        appendLittleEndian16(data, quint16(descriptor.size()));
        descriptors.append(descriptor);
    }
    return data + descriptors;
}
