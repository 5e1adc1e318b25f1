#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// The input bytes as a file, for parsers that take a path. Each process has one such file,
// overwritten in place for every input: creating and removing a file per input costs more than
// most parsers do. A normal exit removes it; libFuzzer's own exits leave it behind. It lies on
// tmpfs where there is one, and its name is its own among fuzzing processes run side by side.
class TemporaryInputFile {
public:
    TemporaryInputFile(const std::uint8_t* data, std::size_t size);
    TemporaryInputFile(const TemporaryInputFile&) = delete;
    TemporaryInputFile& operator=(const TemporaryInputFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    const std::filesystem::path& path_;
};
