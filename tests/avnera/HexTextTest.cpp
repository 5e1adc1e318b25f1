/*
 * Checks that a text with one hex number on each line becomes a byte array, by comparing parsed
 * images with expected ones. A table covers the accepted spellings, the skipped lines and the
 * lines that spoil the image. A last test feeds the parser the text that hexImageText writes.
 */
#include "avnera/HexText.h"
#include "testsupport/cases/CaseName.h"
#include "tools/avnera-package/HexImageText.h"

#include <gtest/gtest.h>

namespace {

struct HexTextCase {
    const char* name;
    QByteArray text;
    QByteArray image;
};

class HexText : public testing::TestWithParam<HexTextCase> {};

TEST_P(HexText, TurnsLinesIntoBytes) {
    EXPECT_EQ(avnera::parseHexText(GetParam().text).toHex(), GetParam().image.toHex());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HexText,
    testing::Values(HexTextCase{"FurtherWordsAreIgnored", "0x3b  x\n", "\x3B"},
                    HexTextCase{"PrefixIsOptional", "0X3B\n3b\n", "\x3B\x3B"},
                    HexTextCase{"CommentsAndEmptyLinesAreSkipped",
                                "// image\n\n   \n0x01\n  // 0x02\n", "\x01"},
                    HexTextCase{"LowEightBitsOfALargerNumber", "1FF\n", "\xFF"},
                    HexTextCase{"SurroundingWhitespaceAndWindowsLineEnds", "\t0x0A \r\n0x0B",
                                "\x0A\x0B"},
                    HexTextCase{"ANonHexLineEmptiesTheImage", "0x01\n3g\n0x02\n", ""},
                    HexTextCase{"ASignIsNotHex", "0x01\n-1\n", ""}, HexTextCase{"NoLines", "", ""}),
    CaseName());

// Running all 256 byte values through both functions shows that no value is lost on the way. The
// two comment words must be skipped by the parser, or the arrays would differ.
TEST(HexText, ReadsWhatTheBuilderWrites) {
    QByteArray image;
    for (int byte = 0; byte < 256; ++byte)
        image.append(char(byte));
    EXPECT_EQ(avnera::parseHexText(hexImageText(image, {"every byte", "once"})), image);
}

} // namespace
