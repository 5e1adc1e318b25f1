#pragma once

#include <QByteArray>

namespace avnera {

// Reads ranges of an image's bytes for identification.
class AbstractAudioFwReader {
public:
    virtual ~AbstractAudioFwReader() = default;

    // Fills out with the length bytes at offset; false (out empty) when they are not all there.
    virtual bool read(QByteArray& out, int offset, int length) = 0;
};

} // namespace avnera
