#include "platform/RuntimeFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A file name of this test's own in the temporary folder, with characters outside ASCII.
std::filesystem::path uniquePath() {
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           (L"sonoflash-gr\u00F6\u00DFe-\u4E2D-" + std::to_wstring(random()) + L".bin");
}

TEST(RuntimeFile, AFileWrittenByWidePathIsFoundUnderThatNameAndTellsItsSize) {
    const std::filesystem::path path = uniquePath();
    const std::vector<char> bytes(5000, 'x');
    FILE* written = _wfopen(path.wstring().c_str(), L"wb");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), written), bytes.size());
    EXPECT_EQ(std::fclose(written), 0);
    EXPECT_TRUE(std::filesystem::exists(path));

    FILE* read = _wfopen(path.wstring().c_str(), L"rb");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(_fseeki64(read, 0, SEEK_END), 0);
    EXPECT_EQ(_ftelli64(read), 5000);
    EXPECT_EQ(_fseeki64(read, 4096, SEEK_SET), 0);
    char tail[1000]{};
    EXPECT_EQ(std::fread(tail, 1, sizeof tail, read), 904u);
    EXPECT_EQ(std::fclose(read), 0);
    std::filesystem::remove(path);
}

TEST(RuntimeFile, AMissingFileDoesNotOpen) {
    EXPECT_EQ(_wfopen(uniquePath().wstring().c_str(), L"rb"), nullptr);
}

} // namespace
