/*
 * Peeks at the header and takes bytes off the device only once the whole frame is there, so a
 * caller can ask again after more data arrives.
 */
#include "app/CommandFrameReader.h"

#include <QIODevice>
#include <QtEndian>

namespace app {

namespace {
constexpr qint64 headerSize = 4;
constexpr quint32 nullArrayLength = 0xFFFFFFFF;
} // namespace

CommandFrameReader::Frame CommandFrameReader::readNext(QIODevice& device, QByteArray& command) {
    if (broken)
        return Frame::Broken;
    if (device.bytesAvailable() < headerSize)
        return Frame::Incomplete;
    const QByteArray header = device.peek(headerSize);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    // Tested before the limit, which this marker of a null array would exceed, breaking the
    // stream; only the header is consumed.
    if (length == nullArrayLength) {
        device.skip(headerSize);
        command = QByteArray();
        return Frame::Command;
    }
    if (length > maxCommandLength) {
        broken = true;
        return Frame::Broken;
    }
    if (device.bytesAvailable() < headerSize + length)
        return Frame::Incomplete;
    device.skip(headerSize);
    command = device.read(length);
    return Frame::Command;
}

} // namespace app
