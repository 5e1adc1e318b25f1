#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// The input bytes as a file in the temporary folder while it lives, for parsers that take a
// path. Its name is its own among fuzzing processes run side by side.
class TemporaryInputFile {
public:
    TemporaryInputFile(const std::uint8_t* data, std::size_t size);
    ~TemporaryInputFile();
    TemporaryInputFile(const TemporaryInputFile&) = delete;
    TemporaryInputFile& operator=(const TemporaryInputFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    const std::filesystem::path path_;
};
