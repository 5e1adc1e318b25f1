// A text image as a package entry holds it, and what identification reads from its records.

#include "avnera/AudioFwFileReader.h"
#include "avnera/HexText.h"
#include "avnera/ImageIdentification.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/QtMessages.h"

namespace {
// The vendor of the seed images, so that their descriptors are looked into.
constexpr quint16 vendorId = 0x3F2A;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    discardQtMessages();
    const QByteArray image = avnera::parseHexText(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    avnera::AudioFwFileReader reader(image);
    avnera::readVersionRecord(reader);
    avnera::detectPid(reader, vendorId);
    return 0;
}
