/*
 * Tests the fixed-size list of address ranges that a patch is to leave out. Add stores a range
 * given by start and length and logs it, Touches tells whether a probe shares at least one address
 * with a stored range, and Clear empties the list. The cases sit at the edges: a full list, empty
 * ranges and ranges that reach the top of the 32-bit address space.
 */
#include "testsupport/cxaudio/RecordingSinks.h"

#include "cxaudio/s37/IgnoreRanges.h"

using namespace cxaudio;

namespace {

using IgnoreRangesTest = RecordingSinks;

TEST_F(IgnoreRangesTest, EleventhRangeIsRefusedAndLogged) {
    IgnoreRanges ranges;
    for (std::uint32_t i = 0; i < IgnoreRanges::capacity; ++i)
        ASSERT_TRUE(ranges.Add(i * 10, 2, 0));
    EXPECT_TRUE(errorSink.lines.empty());
    EXPECT_FALSE(ranges.Add(500, 2, 0));
    ASSERT_EQ(errorSink.lines.size(), 1u);
    EXPECT_NE(errorSink.lines[0].find("S37:ERROR("), std::string::npos);
    EXPECT_NE(errorSink.lines[0].find("): ApplyPatch::IgnoreRange (overflow)"), std::string::npos);
    EXPECT_EQ(ranges.Count(), IgnoreRanges::capacity);
    EXPECT_FALSE(ranges.Touches(500, 2));
    // The tenth range starts at 90 and covers 90 and 91, so it survived the refused addition.
    EXPECT_TRUE(ranges.Touches(91, 1));
}

TEST_F(IgnoreRangesTest, RangeIsLoggedWithLengthFirstAndLast) {
    IgnoreRanges ranges;
    ranges.Add(56, 2, 0);
    ASSERT_EQ(logSink.lines.size(), 1u);
    // Both ends are inclusive: length 2 from 56 ends at 57.
    EXPECT_EQ(logSink.lines[0], "S37:ApplyPatch::IgnoreRange: 0x2 [0x38 (56) => 0x39 (57)]\r\n");
}

TEST_F(IgnoreRangesTest, TouchingMeansSharingAnAddress) {
    IgnoreRanges ranges;
    ranges.Add(100, 10, 0);
    // The last address is computed wide: a range up to the top of the address space ends there.
    ranges.Add(0xFFFFFFF0, 0x100, 0);
    // The first range covers 100 to 109, so a probe of 10 from 90 ends at 99 and misses, while one
    // of 11 reaches 100. In 32 bits, 0xFFFFFFF0 + 0x100 - 1 would wrap to 0xEF; the probe at 0
    // with length 50 guards against ranges compared that way. A probe of length 0 touches nothing,
    // even at 105.
    const struct {
        std::uint32_t first;
        std::uint32_t length;
        bool touches;
    } probes[] = {
        {90, 10, false},        {90, 11, true},        {109, 1, true},
        {110, 5, false},        {0, 0xFFFFFFFF, true}, {105, 0, false},
        {0xFFFFFFEF, 1, false}, {0xFFFFFFFF, 1, true}, {0xFFFFFFFF, 0xFFFFFFFF, true},
        {0, 50, false},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.first << " + " << probe.length);
        EXPECT_EQ(ranges.Touches(probe.first, probe.length), probe.touches);
    }
}

// An empty range would end just before its start: at address 0 that is the whole space.
TEST_F(IgnoreRangesTest, EmptyRangeTouchesNothingAndTakesNoPlace) {
    IgnoreRanges ranges;
    // An empty range is accepted, since there is nothing to leave out, but it is not stored.
    EXPECT_TRUE(ranges.Add(0, 0, 0));
    EXPECT_EQ(ranges.Count(), 0u);
    EXPECT_FALSE(ranges.Touches(0, 100));
    EXPECT_FALSE(ranges.Touches(0xFFFFFFFF, 1));
}

TEST_F(IgnoreRangesTest, ClearedRangesTouchNothing) {
    IgnoreRanges ranges;
    ranges.Add(10, 1, 0);
    ranges.Clear();
    EXPECT_EQ(ranges.Count(), 0u);
    EXPECT_FALSE(ranges.Touches(10, 1));
}

} // namespace
