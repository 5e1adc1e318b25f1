/*
 * Checks what AutoConfigure concludes from the first bytes of an EEPROM and from the chip's own
 * registers. A test opens a simulated chip with given contents, runs AutoConfigure, then reads the
 * conclusions through the getters and the log; before that run the sizes and flags are not yet
 * known. The table covers the first bytes on the default chip, and the single tests cover the
 * CX20562, the write test, the configuration block, the patch version and a chip that does not
 * answer.
 */
#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ConfigurableChip.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cxaudio;

namespace {

// The CX2070x's register that holds the EEPROM size code as the chip knows it.
const char* const sizeCodeRegister = "0x1293";

struct ConfigurationCase {
    const char* name;
    // From EEPROM address 0: magic byte, size code, then bytes 2 to 6 with the storage size at 5.
    const char* eeprom;
    // The size code the chip holds.
    const char* chipSizeCode;
    // Whether an EEPROM was found at all. It can be found without being valid, as with the first
    // bytes 12 07.
    std::int32_t detected;
    // Is 1 in the rows whose first byte is 4C, even where the size code gives no usable size.
    std::int32_t valid;
    // A size code n stands for 2^(n + 8) bytes: code 7 gives 2^15 = 32768. An EEPROM that is not
    // valid leaves -1, and a code too large for the type gives 0.
    std::int32_t eepromSize;
    // Read from bytes 5 and 6, low byte first: 00 10 is 0x1000 = 4096.
    std::int32_t storageSize;
    // The storage area ends 4 bytes before the end of the EEPROM: 32768 - 4096 - 4 = 28668. The
    // bytes FD 7F ask for 32765, which with those 4 bytes is one more than 32768, so the size
    // becomes 0 and the address stays -1.
    std::int32_t storageAddress;
    // In these rows it is 1 exactly where byte 1 of the EEPROM equals the size code held by the
    // chip.
    std::int32_t payloadUsable;
    // A line that tells the outcome.
    const char* line;
};

const ConfigurationCase configurationCases[] = {
    {"BlankEepromTakesTheTestByte", "FFFF", "00", 1, 0, -1, -1, -1, 0,
     "Base::AutoConfigure: No EEPROM: FF FF"},
    {"FfThen00", "FF00", "00", 0, 0, -1, -1, -1, 1, "Base::AutoConfigure: No EEPROM: FF 00"},
    {"Both00", "0000", "00", 0, 0, -1, -1, -1, 1, "Base::AutoConfigure: No EEPROM: 00 00"},
    {"DetectedButNotValid", "1207", "07", 1, 0, -1, -1, -1, 1,
     "Base::AutoConfigure: EEPROM is detected"},
    {"ValidWithSizeCode7", "4C07 FFFF FF0010", "07", 1, 1, 32768, 4096, 28668, 1,
     "Base::AutoConfigure: EEPROM storage address: 0x6FFC (28668)"},
    {"SizeCodeAbove23", "4C18 FFFF FF0010", "18", 1, 1, 0, 0, -1, 1,
     "Base::AutoConfigure: EEPROM size: 0x0 (0)"},
    // 2^31 bytes do not fit the size.
    {"SizeCode23", "4C17 FFFF FF0010", "17", 1, 1, 0, 0, -1, 1,
     "Base::AutoConfigure: EEPROM size: 0x0 (0)"},
    {"StorageAreaBeyondTheEeprom", "4C07 FFFF FFFD7F", "07", 1, 1, 32768, 0, -1, 1,
     "Base::AutoConfigure: EEPROM storage size: 0x0 (0)"},
    {"ChipUnawareOfTheEepromSize", "4C07 FFFF FF0010", "06", 1, 1, 32768, 4096, 28668, 0,
     "Changing EEPROM payload size to 1 (device is unaware about EEPROM size)"},
};

// The TEST_F tests below share this fixture but have no parameter, so they must not call GetParam.
class EepromConfiguration : public ConfigurableChip,
                            public testing::WithParamInterface<ConfigurationCase> {
protected:
    bool logged(const std::string& text) const {
        return std::any_of(
            logSink.lines.begin(), logSink.lines.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST_P(EepromConfiguration, ClassifiesTheEepromByItsFirstBytes) {
    const ConfigurationCase& configuration = GetParam();
    open(configuration.eeprom, {{sizeCodeRegister, configuration.chipSizeCode}});
    // A failure ends the test here, because the getters below would then report values from before
    // the configuration.
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    EXPECT_EQ(device->GetChipParameter(ParamEepromDetected), configuration.detected);
    EXPECT_EQ(device->GetChipParameter(ParamEepromValid), configuration.valid);
    EXPECT_EQ(device->GetEepromSize(), configuration.eepromSize);
    EXPECT_EQ(device->GetStorageSize(), configuration.storageSize);
    EXPECT_EQ(device->GetStorageAddress(), configuration.storageAddress);
    EXPECT_EQ(device->GetChipParameter(ParamEepromPayloadUsable), configuration.payloadUsable);
    EXPECT_TRUE(logged(configuration.line)) << configuration.line;
}

INSTANTIATE_TEST_SUITE_P(Cases, EepromConfiguration, testing::ValuesIn(configurationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The CX20562's EEPROM takes no writes and has no storage area.
TEST_F(EepromConfiguration, Cx20562) {
    open("FFFF", {}, cx20562Chip);
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    // On the other chip the bytes FF FF lead to a write test that finds the EEPROM. Without that
    // test a blank EEPROM counts as not detected.
    EXPECT_FALSE(logged("Writing to EEPROM"));
    EXPECT_EQ(device->GetChipParameter(ParamEepromDetected), 0);

    open("4C05 FFFF FF0010", {}, cx20562Chip);
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    // Size code 5 gives 2^13 = 8192 bytes. Bytes 5 and 6 ask for 4096 bytes of storage, yet the
    // storage size stays 0 on this chip.
    EXPECT_EQ(device->GetEepromSize(), 8192);
    EXPECT_EQ(device->GetStorageSize(), 0);
    // No size code register to tell the chip's view.
    EXPECT_EQ(device->GetChipParameter(ParamEepromPayloadUsable), 1);
}

TEST_F(EepromConfiguration, WriteTestOnABlankEepromLeavesItBlank) {
    open("FFFF");
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    EXPECT_TRUE(logged("Base::AutoConfigure:Writing to EEPROM[0]"));
    EXPECT_TRUE(logged("Base::AutoConfigure: EEPROM test succeeded"));
    EXPECT_TRUE(logged("Base::AutoConfigure:Writing back to EEPROM[0]"));
    BYTE bytes[44] = {};
    // Reads through the device after the test byte was written back. A byte 0 that kept its test
    // value would fail the check below.
    ASSERT_EQ(device->EepromRead(0, sizeof bytes, bytes, sizeof bytes, nullptr), StatusOk);
    EXPECT_TRUE(std::all_of(std::begin(bytes), std::end(bytes), [](BYTE b) { return b == 0xFF; }));
}

TEST_F(EepromConfiguration, ValidEepromGivesItsConfigurationBlock) {
    open(QJsonObject{
        {"0", QJsonObject{{"size", 32768},
                          {"blocks", QJsonArray{QJsonObject{{"address", "0"}, {"hex", "4C07"}},
                                                QJsonObject{{"address", "32"},
                                                            {"hex", "0102030405060708095303"}},
                                                QJsonObject{{"address", "57"}, {"hex", "A5"}}}}}},
        {"1", QJsonObject{{"fill", 7}}}});
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    CxEepromConfig config;
    ASSERT_EQ(device->GetEepromConfig(&config), StatusOk);
    // The block starts at EEPROM address 32, so address 57 is index 57 - 32 = 25. The ten bytes
    // from 32 on put 0x53, the letter S, at index 9, and the 3 follows at index 10.
    EXPECT_EQ(config.block[0], 0x01);
    EXPECT_EQ(config.block[9], 'S');
    EXPECT_EQ(config.block[10], 3);
    EXPECT_EQ(config.block[25], 0xA5);
    EXPECT_EQ(config.magicByte, 0x4C);
    EXPECT_EQ(config.sizeCode, 7);
    EXPECT_EQ(device->GetEepromConfig(nullptr), StatusNullBuffer);
}

TEST_F(EepromConfiguration, PatchVersionInTheRegistersIsNoted) {
    // The CX2070x's patch version registers.
    open("4C07", {{sizeCodeRegister, "07"}, {"0x1584", "010203"}});
    // The flag is still 0 although the registers already hold the version: AutoConfigure is what
    // reads them.
    EXPECT_EQ(device->GetChipParameter(ParamPatchVersionPresent), 0);
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    EXPECT_EQ(device->GetChipParameter(ParamPatchVersionPresent), 1);
    CxPatchVersion version;
    ASSERT_EQ(device->GetPatchVersion(&version), StatusOk);
    // Three registers are given as 01 02 03, and the fourth number is expected to be 0.
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(version.numbers), std::end(version.numbers)),
              (std::vector<std::uint32_t>{1, 2, 3, 0}));
}

TEST_F(EepromConfiguration, ChipThatDoesNotAnswerEndsIt) {
    open("4C07");
    // Unplugged after open, so the device object exists and its first request fails.
    machine->unplug("headset");
    EXPECT_EQ(device->AutoConfigure(), StatusDeviceWriteError);
    // The size keeps the value that stands for unknown.
    EXPECT_EQ(device->GetEepromSize(), -1);
}

} // namespace
