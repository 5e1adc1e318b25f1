// An SFS image file, scanned as the flash upgrade scans it.

#include "cxaudio/sfs/SfsImageFile.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/TemporaryInputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TemporaryInputFile file(data, size);
    cxaudio::SfsImageInfo info{};
    cxaudio::HandleImageFile(file.path().wstring().c_str(), &info);
    return 0;
}
