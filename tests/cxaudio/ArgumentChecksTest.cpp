/*
 * Checks two helpers that validate arguments: PrepareOutBuffer tests a caller's buffer and clears
 * it if it passes, and FirstFailing picks a status from a list of conditions.
 */
#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/StatusCode.h"

#include <gtest/gtest.h>

#include <string>

using namespace cxaudio;

namespace {

struct OutBufferCase {
    const char* name;
    bool buffer;
    std::uint32_t size;
    std::uint32_t minimum;
    std::int32_t status;
};

// A null buffer is reported ahead of a zero size, and a zero size ahead of one that is too small.
const OutBufferCase outBufferCases[] = {
    {"Null", false, 8, 3, StatusNullBuffer},
    {"NullAndEmpty", false, 0, 3, StatusNullBuffer},
    {"Empty", true, 0, 3, StatusZeroBufferSize},
    {"BelowTheMinimum", true, 2, 3, StatusBufferTooSmall},
    {"AtTheMinimum", true, 3, 3, StatusOk},
};

class OutBuffer : public testing::TestWithParam<OutBufferCase> {};

// A buffer is cleared only when it passes, and then only as far as its size says.
TEST_P(OutBuffer, IsCheckedThenCleared) {
    const OutBufferCase& out = GetParam();
    char bytes[] = "abcdefgh";
    EXPECT_EQ(PrepareOutBuffer(out.buffer ? bytes : nullptr, out.size, out.minimum), out.status);
    // With size 3 the first three letters become zero bytes and "defgh" stays; a refused buffer
    // keeps its eight letters.
    const std::string expected =
        out.status == StatusOk ? std::string(out.size, '\0') + "defgh" : std::string("abcdefgh");
    EXPECT_EQ(std::string(bytes, 8), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutBuffer, testing::ValuesIn(outBufferCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FailingCases, FirstThatHoldsDecides) {
    // List order decides, not the number: 20 comes before 17.
    EXPECT_EQ(FirstFailing({{false, 11}, {true, 20}, {true, 17}}), 20);
    EXPECT_EQ(FirstFailing({{false, 11}, {false, 20}}), StatusOk);
}

} // namespace
