/*
 * Writes each fuzz input over one file per process and hands out that file's path. The path is
 * chosen on the first construction and shared by later ones, so a new object replaces the bytes an
 * earlier one refers to. An input that can't be written in full ends the process.
 */
#include "fuzz/TemporaryInputFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::filesystem::path inputFolder() {
    const std::filesystem::path memory = "/dev/shm";
    std::error_code ignored;
    return std::filesystem::is_directory(memory, ignored) ? memory
                                                          : std::filesystem::temp_directory_path();
}

const std::filesystem::path& processInputPath() {
    static const std::filesystem::path path =
        inputFolder() / ("sonoflash-fuzz-" + std::to_string(getpid()) + ".input");
    // Set up after `path` and therefore destroyed before it, so the path is still valid when the
    // destructor removes the file.
    static const struct RemovedAtExit {
        ~RemovedAtExit() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } removedAtExit;
    return path;
}

bool writeAll(int file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked: if it takes 4 of 10, the next round starts 4
        // bytes further on with 6 to go.
        const ssize_t written = write(file, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// In place, without truncating first: the file keeps its pages from one input to the next.
bool overwrite(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    // The cut comes after the write: a 3-byte input over an old 10-byte one leaves 10 bytes until
    // ftruncate drops the last 7.
    const bool written = writeAll(file, data, size) && ftruncate(file, off_t(size)) == 0;
    // close stands first in the condition so that the descriptor is released even when the write
    // failed.
    return close(file) == 0 && written;
}

} // namespace

TemporaryInputFile::TemporaryInputFile(const std::uint8_t* data, std::size_t size)
    : path_(processInputPath()) {
    if (!overwrite(path_, data, size)) {
        // A target that parsed a stale or missing file would report on the wrong input.
        std::perror(path_.c_str());
        std::abort();
    }
}
