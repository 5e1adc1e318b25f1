/*
 * Checks that files opened by wide path land under the name the system's own file functions see,
 * and that seeking, telling and reading work on them. Each test takes a fresh name from
 * uniqueName.
 */
#include "platform/RuntimeFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A file of this test's own in the temporary folder, its name with characters outside ASCII:
// as the program gives it, and as the system's own file functions take it.
struct TemporaryName {
    std::wstring wide;
    std::filesystem::path path;
};

// Builds the same name twice, once from wide characters and once from UTF-8, so that a wrong
// conversion on the way to the system shows up as a missing file.
TemporaryName uniqueName() {
    // The random number keeps runs that share the temporary folder apart.
    std::random_device random;
    const std::string number = std::to_string(random());
    const std::u8string utf8 = u8"sonoflash-gr\u00F6\u00DFe-\u4E2D-" +
                               std::u8string(number.begin(), number.end()) + u8".bin";
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    return {folder.wstring() + wchar_t(std::filesystem::path::preferred_separator) +
                L"sonoflash-gr\u00F6\u00DFe-\u4E2D-" + std::wstring(number.begin(), number.end()) +
                L".bin",
            folder / std::filesystem::path(utf8)};
}

TEST(RuntimeFile, AFileWrittenByWidePathIsFoundUnderThatNameAndTellsItsSize) {
    const TemporaryName name = uniqueName();
    const std::vector<char> bytes(5000, 'x');
    FILE* written = _wfopen(name.wide.c_str(), L"wb");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), written), bytes.size());
    EXPECT_EQ(std::fclose(written), 0);
    EXPECT_TRUE(std::filesystem::exists(name.path));

    FILE* read = _wfopen(name.wide.c_str(), L"rb");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(_fseeki64(read, 0, SEEK_END), 0);
    EXPECT_EQ(_ftelli64(read), 5000);
    EXPECT_EQ(_fseeki64(read, 4096, SEEK_SET), 0);
    char tail[1000]{};
    // Asks for 1000 bytes but gets what is left behind the seek: 5000 - 4096 = 904.
    EXPECT_EQ(std::fread(tail, 1, sizeof tail, read), 904u);
    EXPECT_EQ(std::fclose(read), 0);
    std::filesystem::remove(name.path);
}

TEST(RuntimeFile, AMissingFileDoesNotOpen) {
    EXPECT_EQ(_wfopen(uniqueName().wide.c_str(), L"rb"), nullptr);
}

} // namespace
