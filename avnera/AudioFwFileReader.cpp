/*
 * Hands out ranges of an in-memory image as views that share its bytes instead of copying them.
 */
#include "avnera/AudioFwFileReader.h"

namespace avnera {

AudioFwFileReader::AudioFwFileReader(const QByteArray& image)
    : image(image) {}

bool AudioFwFileReader::read(QByteArray& out, int offset, int length) {
    const quint16 count = quint16(length);
    // The sum is formed in 64 bits, so an offset near INT_MAX cannot overflow and slip past the
    // check.
    if (offset < 0 || qint64(offset) + count > image.size()) {
        out.clear();
        return false;
    }
    out = QByteArray::fromRawData(image.constData() + offset, count);
    return true;
}

} // namespace avnera
