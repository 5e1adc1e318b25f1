// An SFS image file, scanned as the flash upgrade scans it.

#include "cxaudio/sfs/SfsImageFile.h"
#include "fuzz/FuzzTarget.h"
#include "testsupport/files/TemporaryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TemporaryFile file;
    file.write({data, size});
    cxaudio::SfsImageInfo info{};
    cxaudio::HandleImageFile(file.widePath(), &info);
    return 0;
}
