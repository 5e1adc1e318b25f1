/*
 * Checks the header word that CxCommand uses both ways: a request packs its ID and word count into
 * it, and a reply returns a ready bit, the ID and a count or an error.
 */
#include "cxaudio/core/CxCommand.h"

#include <gtest/gtest.h>

using namespace cxaudio;

namespace {

TEST(CxCommandTest, ARequestCarriesItsIdAndWordCountInTheHeader) {
    const CxCommand command = CxCommand::Make(0x10E, {0, 0x2000, 52});
    EXPECT_EQ(command.header, 0x010E0003u);
    EXPECT_EQ(command.moduleId, CxCommand::commandModule);
    EXPECT_EQ(command.data[1], 0x2000u);
    EXPECT_FALSE(command.IsReady());
    EXPECT_EQ(CxCommand::Make(0x001, {}, CxCommand::streamerModule).moduleId, 0xB72D3300u);
}

// The chip's count sizes copies from the reply: what it claims beyond the record is not there.
TEST(CxCommandTest, AReplyNeverCountsMoreWordsThanItHolds) {
    // 0x14 claims 20 words and is held to 13. The low half of 0x810DFBE7 is negative, an error, so
    // it counts none.
    const struct {
        std::uint32_t header;
        std::uint32_t words;
    } replies[]{{0x810D000D, 13}, {0x810D0014, 13}, {0x810D7FFF, 13},
                {0x810D0000, 0},  {0x810DFBE7, 0},  {0x810D0001, 1}};
    for (const auto& reply : replies) {
        CxCommand command;
        command.header = reply.header;
        EXPECT_EQ(command.WordCount(), reply.words) << std::hex << reply.header;
        EXPECT_TRUE(command.IsReady());
        EXPECT_EQ(command.CommandId(), 0x10D);
    }
}

TEST(CxCommandTest, AnErrorIsTheNegativeLowHalfOfTheHeader) {
    CxCommand command;
    // As a signed 16-bit number 0xFFC2 is 65474 - 65536 = -62.
    command.header = 0x800F0000u | 0xFFC2u;
    EXPECT_EQ(command.Status(), -62);
    EXPECT_EQ(command.CommandId(), 0x00F);
}

} // namespace
