/*
 * Checks how the device reports its firmware version, patch version, configuration byte and EEPROM
 * text. The fixture opens a chip whose registers hold known bytes, and the tests read them back
 * through the device as numbers and as text. Further tests set the register parameters to -1, pass
 * unusable buffers, or open a chip with EEPROM contents of their own.
 */
#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ConfigurableChip.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cxaudio;

namespace {

// The CX2070x's version registers: firmware at 0x1001, patch at 0x1584, configuration at 0x4C.
class Versions : public ConfigurableChip {
protected:
    void SetUp() override {
        ConfigurableChip::SetUp();
        open("4C07", {{"0x1001", "01020304"}, {"0x1584", "0A0B0C"}, {"0x4C", "5D"}});
    }
};

// The bytes of each pair change places: 01 02 03 04 in the register become the numbers 2, 1, 4, 3,
// and the text keeps that order with two digits to a number.
TEST_F(Versions, FirmwareVersionTakesItsRegistersInPairs) {
    CxFirmwareVersion version;
    ASSERT_EQ(device->GetFirmwareVersion(&version), StatusOk);
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(version.numbers), std::end(version.numbers)),
              (std::vector<std::uint32_t>{2, 1, 4, 3}));
    char text[28];
    ASSERT_EQ(device->DeviceGetFirmwareVersionString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "02.01.04.03");
    ASSERT_EQ(device->DeviceGetFirmwareBaseVersionString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "02.01.04.03");
}

TEST_F(Versions, PatchVersionAndConfigurationByte) {
    // An exact fit: "0A-0B-0C" has eight characters, and the ending zero makes nine.
    char text[9];
    ASSERT_EQ(device->DeviceGetPatchVersionString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "0A-0B-0C");
    BYTE config = 0;
    ASSERT_EQ(device->GetConfigByte(&config), StatusOk);
    EXPECT_EQ(config, 0x5D);
}

// The chip still holds the bytes given in SetUp, so the zeros come from the parameters being -1.
// That is no error to the caller, who still gets StatusOk.
TEST_F(Versions, UndefinedRegistersGiveZeros) {
    device->SetChipParameter(ParamFirmwareVersionRegisters, -1);
    device->SetChipParameter(ParamPatchVersionRegisters, -1);
    char text[28];
    ASSERT_EQ(device->DeviceGetFirmwareVersionString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "00.00.00.00");
    ASSERT_EQ(device->DeviceGetPatchVersionString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "00-00-00");
}

struct BufferCase {
    const char* name;
    bool buffer;
    std::uint32_t size;
    std::int32_t status;
};

// The firmware version text wants 28 bytes, the patch version text 9.
const BufferCase bufferCases[] = {
    {"Null", false, 28, StatusNullBuffer},
    {"Empty", true, 0, StatusZeroBufferSize},
    {"BelowTheMinimum", true, 27, StatusBufferTooSmall},
};

class VersionBuffers : public Versions, public testing::WithParamInterface<BufferCase> {};

TEST_P(VersionBuffers, AreCheckedBeforeTheChipIsAsked) {
    const BufferCase& buffer = GetParam();
    char text[28] = "untouched";
    EXPECT_EQ(device->DeviceGetFirmwareVersionString(buffer.buffer ? text : nullptr, buffer.size),
              buffer.status);
    EXPECT_STREQ(text, "untouched");
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionBuffers, testing::ValuesIn(bufferCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Versions, PatchVersionTextWantsNineBytes) {
    char text[9] = "untouch";
    EXPECT_EQ(device->DeviceGetPatchVersionString(text, 8), StatusBufferTooSmall);
    EXPECT_STREQ(text, "untouch");
}

TEST_F(Versions, EepromTextIsThePointedText) {
    open(QJsonObject{
        {"0", QJsonObject{{"size", 32768},
                          {"blocks", QJsonArray{QJsonObject{{"address", "0"}, {"hex", "4C07"}},
                                                QJsonObject{{"address", "0x20"}, {"hex", "4000"}},
                                                QJsonObject{{"address", "0x40"},
                                                            {"hex", "4F6E650043583230"}}}}}},
        {"1", QJsonObject{{"fill", 7}}}});
    char text[16] = "stale";
    // Before AutoConfigure the call succeeds with an empty text, which must replace the stale one.
    ASSERT_EQ(device->DeviceGetEepromText(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    ASSERT_EQ(device->DeviceGetEepromText(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "One");
    // A text longer than the buffer is cut, and still ends.
    ASSERT_EQ(device->DeviceGetEepromText(text, 3), StatusOk);
    EXPECT_STREQ(text, "On");
}

} // namespace
