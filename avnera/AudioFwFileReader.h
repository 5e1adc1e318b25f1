#pragma once

#include "avnera/AbstractAudioFwReader.h"

namespace avnera {

// Reads an image held in memory; the image must outlive the reader and what it reads.
class AudioFwFileReader : public AbstractAudioFwReader {
public:
    explicit AudioFwFileReader(const QByteArray& image);

    // The length counts as an unsigned 16-bit number, as record lengths are.
    bool read(QByteArray& out, int offset, int length) override;

private:
    const QByteArray& image;
};

} // namespace avnera
