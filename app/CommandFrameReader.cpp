#include "app/CommandFrameReader.h"

#include <QIODevice>
#include <QtEndian>

namespace app {

namespace {
constexpr qint64 headerSize = 4;
constexpr quint32 nullArrayLength = 0xFFFFFFFF;
} // namespace

bool CommandFrameReader::readNext(QIODevice& device, QByteArray& command) {
    while (skipOversizedFrame(device) && device.bytesAvailable() >= headerSize) {
        const QByteArray header = device.peek(headerSize);
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        if (length == nullArrayLength) {
            device.skip(headerSize);
            command = QByteArray();
            return true;
        }
        if (length > maxCommandLength) {
            device.skip(headerSize);
            bytesToSkip = length;
            continue;
        }
        if (device.bytesAvailable() < headerSize + length)
            return false;
        device.skip(headerSize);
        command = device.read(length);
        return true;
    }
    return false;
}

// True when nothing of an oversized frame is left to skip.
bool CommandFrameReader::skipOversizedFrame(QIODevice& device) {
    if (bytesToSkip > 0) {
        const qint64 skipped = device.skip(qMin(bytesToSkip, device.bytesAvailable()));
        if (skipped > 0)
            bytesToSkip -= skipped;
    }
    return bytesToSkip == 0;
}

} // namespace app
