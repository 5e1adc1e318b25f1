#include "conexant/PassProgress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ProgressCase {
    const char* name;
    std::uint32_t total;
    std::vector<std::uint32_t> reports;
    std::vector<int> percents;
};

void PrintTo(const ProgressCase& c, std::ostream* out) {
    *out << c.name;
}

class PassProgressCases : public testing::TestWithParam<ProgressCase> {};

TEST_P(PassProgressCases, GivesThePercentOfTheWholePatch) {
    const ProgressCase& c = GetParam();
    conexant::PassProgress progress(c.total);
    std::vector<int> percents;
    for (std::uint32_t reported : c.reports)
        percents.push_back(progress.percentAfter(reported));
    EXPECT_EQ(percents, c.percents);
}

INSTANTIATE_TEST_SUITE_P(
    , PassProgressCases,
    testing::Values(
        // Write, then verify: the second pass counts from zero again.
        ProgressCase{"WriteThenVerify", 16384, {4096, 8192, 4096, 8192}, {25, 50, 75, 100}},
        ProgressCase{"OnePass", 1000, {0, 333, 1000}, {0, 33, 100}},
        // A third pass goes on from the same offset: no percent past 100.
        ProgressCase{"MorePassesThanCounted", 100, {100, 50, 100, 50}, {100, 100, 100, 100}},
        // A file of no data bytes must not divide by zero.
        ProgressCase{"NoTotal", 0, {0, 10}, {0, 0}},
        // Counts near 4 GiB do not overflow on the way to percent.
        ProgressCase{"LargeCounts", 0xFFFFFFF0u, {0x7FFFFFF8u, 0xFFFFFFF0u}, {50, 100}}),
    [](const auto& info) { return info.param.name; });

} // namespace
