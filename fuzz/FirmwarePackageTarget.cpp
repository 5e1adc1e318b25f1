// A firmware package file, loaded as the program loads the one it is given.

#include "avnera/PackageImages.h"
#include "firmware/AudioFwController.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/QtMessages.h"
#include "testsupport/files/TemporaryFile.h"

#include <QString>

namespace {
// The vendor of the seed packages, so that their images identify.
constexpr quint16 vendorId = 0x3F2A;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    discardQtMessages();
    static TemporaryFile file;
    file.write({data, size});
    firmware::AudioFwController controller(nullptr, vendorId, avnera::loadPackageImages);
    controller.load(QString::fromStdString(file.path().string()));
    return 0;
}
