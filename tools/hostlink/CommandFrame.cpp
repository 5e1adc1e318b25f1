/*
 * Frames a command with QDataStream: a 4-byte big-endian length, then its bytes.
 */
#include "tools/hostlink/CommandFrame.h"

#include <QDataStream>

QByteArray encodeCommand(const QByteArray& command) {
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_4);
    out << command;
    return frame;
}
