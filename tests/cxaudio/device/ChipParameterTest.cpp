/*
 * Drives a device object over a simulated chip to check how the chip code is located behind the
 * chip text in EEPROM, and how a text read answers unusable arguments. The fixture lays out a
 * pointer, a text and two register blocks, opens the device and runs AutoConfigure, and the tests
 * then ask for ParamChipCodeText. That parameter is an EEPROM address or -1, and since its first
 * answer is kept, a test has to change the conditions before the first request to affect it.
 */
#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ConfigurableChip.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace cxaudio;

namespace {

struct ChipTextCase {
    const char* name;
    // At EEPROM 0x40, where the word at 0x20 points: the chip text, its terminator, then three
    // bytes.
    const char* text;
    // Address of the digit after "CX", or -1 if the search fails. For "Headset" that is 0x40 + 7
    // characters + terminator + "CX" = 0x4A.
    std::int32_t chipCodeText;
};

const ChipTextCase chipTextCases[] = {
    // "Headset", then "CX2": the chip code's digits start 10 bytes in.
    {"ChipCodeAfterTheText", "48656164736574 00 435832", 0x40 + 7 + 3},
    {"NoDigitAfterCx", "48656164736574 00 43585A", -1},
    {"NoCxAfterTheText", "48656164736574 00 585832", -1},
};

class ChipCodeText : public ConfigurableChip, public testing::WithParamInterface<ChipTextCase> {
protected:
    // A valid EEPROM, and a patch version in the CX2070x's registers.
    void openWithChipText(const char* text) {
        // Words are stored low byte first, so "4000" at 0x20 points to 0x0040. In "4C07" the
        // second byte is the size code, 2^(7 + 8) = 32768, which agrees with the size given below.
        const QJsonArray eeprom{QJsonObject{{"address", "0"}, {"hex", "4C07"}},
                                QJsonObject{{"address", "0x20"}, {"hex", "4000"}},
                                QJsonObject{{"address", "0x40"}, {"hex", text}}};
        const QJsonArray registers{QJsonObject{{"address", "0x1293"}, {"hex", "07"}},
                                   QJsonObject{{"address", "0x1584"}, {"hex", "010000"}}};
        open(QJsonObject{{"0", QJsonObject{{"size", 32768}, {"blocks", eeprom}}},
                         {"1", QJsonObject{{"fill", 0}, {"blocks", registers}}}});
        ASSERT_EQ(device->AutoConfigure(), StatusOk);
    }
};

TEST_P(ChipCodeText, IsFoundBehindTheChipText) {
    openWithChipText(GetParam().text);
    EXPECT_EQ(device->GetChipParameter(ParamChipCodeText), GetParam().chipCodeText);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChipCodeText, testing::ValuesIn(chipTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipCodeText, IsLookedForOnceOnFirstUse) {
    openWithChipText("48656164736574 00 435832");
    ASSERT_EQ(device->GetChipParameter(ParamChipCodeText), 0x4A);
    // Address 0x49 holds the "X" of "CX2". With "CY2" there a new search would fail, so an
    // unchanged 0x4A shows that the first answer was reused.
    BYTE other = 'Y';
    ASSERT_EQ(device->EepromWrite(0x49, 1, &other, 1, nullptr), StatusOk);
    EXPECT_EQ(device->GetChipParameter(ParamChipCodeText), 0x4A);
}

TEST_F(ChipCodeText, IsNotLookedForWithoutAPatch) {
    openWithChipText("48656164736574 00 435832");
    // Has to precede the first request for the chip code, because that request settles the answer.
    device->SetChipParameter(ParamPatchVersionPresent, 0);
    EXPECT_EQ(device->GetChipParameter(ParamChipCodeText), -1);
    // The answer is kept.
    device->SetChipParameter(ParamPatchVersionPresent, 1);
    EXPECT_EQ(device->GetChipParameter(ParamChipCodeText), -1);
}

TEST_F(ChipCodeText, EepromTextNeedsAKnownSizeAndAProgrammedAddress) {
    // AutoConfigure has not run yet, so the first read below meets an unknown EEPROM size.
    open("4C07");
    char text[8] = "stale";
    EXPECT_EQ(device->EepromReadText(0x40, text, sizeof text), StatusEepromSizeUnknown);
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    EXPECT_EQ(device->EepromReadText(0x40, nullptr, sizeof text), StatusNullBuffer);
    EXPECT_EQ(device->EepromReadText(0x40, text, 0), StatusZeroBufferSize);
    // What an unprogrammed pointer holds points at no text, whatever the EEPROM holds there.
    for (const std::uint32_t unprogrammed : {0x0u, 0xFFu, 0xFFFFu}) {
        // Refilled each round, so that an empty result proves that this call wrote the terminator.
        std::strcpy(text, "stale");
        EXPECT_EQ(device->EepromReadText(unprogrammed, text, sizeof text), StatusOk);
        EXPECT_STREQ(text, "") << unprogrammed;
    }
}

} // namespace
