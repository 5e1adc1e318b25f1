#include "fuzz/TemporaryInputFile.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// One file per process, written afresh for each input.
std::filesystem::path processInputPath() {
    return std::filesystem::temp_directory_path() /
           ("sonoflash-fuzz-" + std::to_string(getpid()) + ".input");
}

} // namespace

TemporaryInputFile::TemporaryInputFile(const std::uint8_t* data, std::size_t size)
    : path_(processInputPath()) {
    std::ofstream stream(path_, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!stream.flush()) {
        // A target that parsed a stale or missing file would report on the wrong input.
        std::perror(path_.c_str());
        std::abort();
    }
}

TemporaryInputFile::~TemporaryInputFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}
