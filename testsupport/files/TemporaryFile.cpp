/*
 * Creates a uniquely named file at construction, rewrites it in place on demand and removes it at
 * destruction. The constructors that take contents first delegate to the empty one, then go
 * through the same write.
 */
#include "testsupport/files/TemporaryFile.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

std::filesystem::path uniquePath() {
    // Separates files within one process; the random part separates processes.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           ("sonoflash-" + std::to_string(random()) + "-" + std::to_string(++counter) + ".tmp");
}

[[noreturn]] void cannotWrite(const std::filesystem::path& path) {
    // A caller that went on would read a stale or missing file.
    throw std::runtime_error("cannot write the temporary file " + path.string());
}

} // namespace

TemporaryFile::TemporaryFile()
    : path_(uniquePath())
    , widePath_(path_.wstring()) {
    // The file must exist before write, whose in|out mode doesn't create one.
    if (!std::ofstream(path_, std::ios::binary))
        cannotWrite(path_);
}

TemporaryFile::TemporaryFile(std::span<const std::uint8_t> bytes)
    : TemporaryFile() {
    // The delegated constructor has finished, so if this throws, the destructor still removes the
    // file.
    write(bytes);
}

TemporaryFile::TemporaryFile(std::string_view text)
    : TemporaryFile() {
    write(text);
}

TemporaryFile::~TemporaryFile() {
    // Receives a failed removal, which would otherwise throw out of a destructor.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void TemporaryFile::write(std::span<const std::uint8_t> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TemporaryFile::write(std::string_view text) {
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    file.write(text.data(), std::streamsize(text.size()));
    // Flushes before the resize and makes a failed flush show in the stream's state. Writing 4
    // bytes over 10 leaves 6 old ones, which the resize cuts off.
    file.close();
    std::error_code error;
    if (file)
        std::filesystem::resize_file(path_, text.size(), error);
    if (!file || error)
        cannotWrite(path_);
}
