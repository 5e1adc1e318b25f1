#include "fuzz/ArrivingBytes.h"

#include <cstring>

ArrivingBytes::ArrivingBytes() {
    open(QIODevice::ReadOnly);
}

void ArrivingBytes::arrive(const QByteArray& bytes) {
    unread.append(bytes);
}

qint64 ArrivingBytes::bytesAvailable() const {
    // The base class counts what it has buffered already.
    return unread.size() + QIODevice::bytesAvailable();
}

qint64 ArrivingBytes::readData(char* data, qint64 maxSize) {
    const int count = int(qMin<qint64>(maxSize, unread.size()));
    // QIODevice::skip passes no buffer: the bytes are only dropped.
    if (data)
        std::memcpy(data, unread.constData(), size_t(count));
    unread.remove(0, count);
    return count;
}
