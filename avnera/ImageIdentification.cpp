/*
 * Finds the version text, role and USB product ID of an Avnera image by walking the chain of
 * records in it. One scan steps from header to header and returns header and offset pairs. The
 * version lookup splits the data of its record at commas; the product ID lookup follows a
 * descriptor table inside each candidate record to a USB device descriptor. No state is kept
 * between calls: the bytes come through the caller's reader, and a failed read counts as not
 * found.
 */
#include "avnera/ImageIdentification.h"

#include <QtDebug>

namespace avnera {

namespace {

constexpr quint8 versionRecordId = 5;
constexpr int headerSize = 5;
constexpr int recordHeaderSize = 4;
// Descriptor records: the size byte S, then the table from record offset + 14.
constexpr int tableSizeOffset = 4;
constexpr int tableStart = 14;
constexpr int tableEntrySize = 6;
constexpr quint8 deviceDescriptorKind = 1;
constexpr quint8 deviceDescriptorType = 1;
// A device descriptor up to and including idProduct.
constexpr int deviceDescriptorMinimum = 12;

quint8 byteAt(const QByteArray& bytes, int index) {
    return quint8(bytes[index]);
}

quint16 word(const QByteArray& bytes, int index) {
    return quint16(byteAt(bytes, index) | byteAt(bytes, index + 1) << 8);
}

quint8 recordId(const QByteArray& header) {
    return byteAt(header, 0) & 0x7F;
}

quint16 dataLength(const QByteArray& header) {
    return word(header, 1);
}

// The four header bytes add up to 0xFF modulo 256: 05 10 00 EA gives 5 + 16 + 0 + 234 = 255. Four
// bytes of 00 or of FF fail, so such filler after the last record ends a scan.
bool checkByteMatches(const QByteArray& header) {
    const int sum = byteAt(header, 0) + byteAt(header, 1) + byteAt(header, 2) + byteAt(header, 3);
    return sum % 256 == 0xFF;
}

// The product ID from a table entry of kind 1: found when the descriptor is a device
// descriptor of the vendor.
QPair<quint16, bool> pidFromDeviceDescriptor(AbstractAudioFwReader& reader, int recordOffset,
                                             const QByteArray& entry, quint16 vendorId) {
    // The entry's word at 2 is the descriptor's offset from the table start, its word at 4 the
    // length. The size test has to precede the byte accesses: idProduct takes bytes 10 and 11.
    QByteArray descriptor;
    if (!reader.read(descriptor, recordOffset + tableStart + word(entry, 2), word(entry, 4)) ||
        descriptor.size() < deviceDescriptorMinimum ||
        byteAt(descriptor, 1) != deviceDescriptorType)
        return {0, false};
    const quint16 foundVendorId = word(descriptor, 8);
    if (foundVendorId == vendorId)
        return {word(descriptor, 10), true};
    qDebug("Unknown VID found: 0x%.4X, in file: 0x%.4X", unsigned(foundVendorId),
           unsigned(recordOffset));
    return {0, false};
}

} // namespace

QList<QPair<QByteArray, int>> findRecords(AbstractAudioFwReader& reader, QSet<quint8> wantedIds) {
    QList<QPair<QByteArray, int>> found;
    QByteArray bytes;
    if (!reader.read(bytes, 0, headerSize))
        return found;
    // The word at 3 counts the bytes between the header and the first record: 0x20 puts that
    // record at 5 + 32 = 37.
    int offset = headerSize + word(bytes, 3);
    while (!wantedIds.isEmpty()) {
        if (!reader.read(bytes, offset, recordHeaderSize) || !checkByteMatches(bytes))
            break;
        const QByteArray header(bytes.constData(), recordHeaderSize);
        // remove() succeeds once per ID, so later records with the same ID are passed over, and
        // the scan stops when the set is empty.
        if (wantedIds.remove(recordId(header)))
            found.append({header, offset});
        offset += recordHeaderSize + dataLength(header);
    }
    return found;
}

QPair<QString, int> readVersionRecord(AbstractAudioFwReader& reader) {
    const QList<QPair<QByteArray, int>> records = findRecords(reader, {versionRecordId});
    if (records.isEmpty())
        return {};
    const auto& [header, offset] = records.first();
    qDebug("File located at address: 0x%.4X", unsigned(offset));
    qDebug("Bytes to read: 0x%.4X", unsigned(dataLength(header)));
    // The fields are in the record's data; its header bytes may hold a comma themselves.
    QByteArray data;
    if (!reader.read(data, offset + recordHeaderSize, dataLength(header)))
        return {};
    const QList<QByteArray> fields = data.split(',');
    if (fields.size() < 2)
        return {};
    const int role = QString::fromLatin1(fields[1]).startsWith("host", Qt::CaseInsensitive) ? 1 : 2;
    return {QString::fromLatin1(fields[0]), role};
}

quint16 detectPid(AbstractAudioFwReader& reader, quint16 vendorId) {
    qDebug("Detecting firmware device PID");
    // Candidates come in image order, not in the order listed here; one without a matching
    // descriptor gives way to the next.
    for (const auto& [header, offset] : findRecords(reader, {0x0C, 0x35, 0x0D})) {
        const unsigned id = recordId(header);
        qDebug("Searching PID in file: 0x%.4X", id);
        const auto [pid, found] = searchPidInRecord(reader, offset, vendorId);
        if (found) {
            qDebug("PID found: 0x%.4X in file: 0x%.4X", unsigned(pid), id);
            return pid;
        }
    }
    qDebug("PID cannot be found");
    return 0;
}

QPair<quint16, bool> searchPidInRecord(AbstractAudioFwReader& reader, int recordOffset,
                                       quint16 vendorId) {
    QByteArray start;
    if (!reader.read(start, recordOffset, tableStart))
        return {0, false};
    // A size byte of 21 gives (21 - 9) / 6 = 2 entries. One below 15 gives zero or a negative
    // count, and the loop does not run.
    const int entryCount = (byteAt(start, tableSizeOffset) - 9) / tableEntrySize;
    QByteArray entry;
    for (int i = 0; i < entryCount; ++i) {
        if (!reader.read(entry, recordOffset + tableStart + tableEntrySize * i, tableEntrySize))
            return {0, false};
        // The first device descriptor entry decides.
        if (byteAt(entry, 0) == deviceDescriptorKind)
            return pidFromDeviceDescriptor(reader, recordOffset, entry, vendorId);
    }
    return {0, false};
}

} // namespace avnera
