#pragma once

#include "tools/sfs-image/ImageFileWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// A file in the temporary folder holding the given bytes while it lives. Its name is its own
// among the processes that tests run side by side.
class TemporaryImageFile {
public:
    explicit TemporaryImageFile(const std::vector<std::uint8_t>& bytes)
        : path_(uniquePath()) {
        EXPECT_TRUE(writeImageFile(path_, bytes)) << path_;
    }
    ~TemporaryImageFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TemporaryImageFile(const TemporaryImageFile&) = delete;
    TemporaryImageFile& operator=(const TemporaryImageFile&) = delete;

    // As the library takes it.
    const wchar_t* path() const { return widePath_.c_str(); }

private:
    static std::filesystem::path uniquePath() {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        return std::filesystem::temp_directory_path() /
               ("sonoflash-sfs-" + std::to_string(random()) + "-" + std::to_string(++counter) +
                ".bin");
    }

    const std::filesystem::path path_;
    const std::wstring widePath_ = path_.wstring();
};
