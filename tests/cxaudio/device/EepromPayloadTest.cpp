/*
 * Checks how many bytes one EEPROM transfer carries on each chip family and revision, and which
 * patch version the chip reports. Setups are built up in steps, from a valid EEPROM to a chip that
 * runs a patch or reports another EEPROM size. Each one is connected and read once, and the size
 * of the last chunk shows the payload that was chosen.
 */
#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ConnectedChip.h"
#include "testsupport/conexant/FamilyChip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace cxaudio;
using testsupport::ConexantChipSetup;

namespace {

// A chip of `kind` with a valid 32 KiB EEPROM and this firmware.
ConexantChipSetup withEeprom(const char* kind, const char* firmware) {
    ConexantChipSetup setup{.kind = kind, .firmwareVersion = firmware};
    // Size code 7 stands for 256 << 7 bytes, which is 32 KiB. The chip and the EEPROM's own header
    // agree on it here.
    setup.eepromSizeCode = 7;
    setup.eepromMagic = 0x4C;
    setup.eepromHeaderSizeCode = 7;
    setup.memories[1].fill = 0;
    return setup;
}

// An A1 that runs a patch: its patch version, and "P" with a RAM patch address at EEPROM 20.
ConexantChipSetup patchedA1(std::uint16_t ramPatchAddress) {
    ConexantChipSetup setup = withEeprom("cx2077x", "00.07.01.00");
    setup.patchVersion = "01-02-03";
    // The address is stored low byte first: 0x1234 gives 'P', 0x34, 0x12. An address of 0 stands
    // for no RAM patch, and the payload then stays at 1.
    setup.memories[0].blocks = {
        {.address = 20,
         .bytes = {'P', std::uint8_t(ramPatchAddress), std::uint8_t(ramPatchAddress >> 8)}}};
    return setup;
}

ConexantChipSetup unawareOfItsEeprom(ConexantChipSetup setup) {
    // The chip now reports code 6 while the header still says 7; this disagreement alone brings
    // the payload of a B0 from 32 down to 1.
    setup.reportedEepromSizeCode = 6;
    return setup;
}

struct PayloadCase {
    std::string name;
    ConexantChipSetup chip;
    std::uint32_t payload;
    // The patch version as the family reads it.
    const char* patch;
};

const PayloadCase payloadCases[] = {
    {"Cx2077xB0", withEeprom("cx2077x", "00.15.00.00"), 32, "00-00-00"},
    {"Cx2077xB0UnawareOfItsEeprom", unawareOfItsEeprom(withEeprom("cx2077x", "00.15.00.00")), 1,
     "00-00-00"},
    // An A1 keeps its patch version at 0x153A.
    {"Cx2077xA1RunningAPatch", patchedA1(0x1234), 32, "01-02-03"},
    {"Cx2077xA1WithoutRamPatch", patchedA1(0), 1, "01-02-03"},
    {"Cx2077xA1WithoutPatch", withEeprom("cx2077x", "00.07.01.00"), 1, "00-00-00"},
    {"Cx2077xBeforeA1", withEeprom("cx2077x", "00.06.00.00"), 1, "00-00-00"},
    {"Cx2085x", withEeprom("cx2085x", "00.01.00.00"), 32, "00-00-00"},
    {"Cx2089x", withEeprom("cx2089x", "00.01.00.00"), 32, "00-00-00"},
};

class EepromPayload : public ConnectedChip, public testing::WithParamInterface<PayloadCase> {};

TEST_P(EepromPayload, FollowsTheFamilyAndItsRevision) {
    const PayloadCase& payload = GetParam();
    connect(familyDevice(payload.chip));
    BYTE bytes[64] = {};
    CxTransferResult result;
    // Reading exactly 32 bytes tells the two payloads apart: a payload of 32 takes one chunk of
    // 32, a payload of 1 takes 32 chunks, the last of them 1 byte long.
    ASSERT_EQ(device->EepromRead(0x100, 32, bytes, sizeof bytes, &result), StatusOk);
    EXPECT_EQ(result.lastChunkCount, payload.payload);
    // Eight characters, as in "01-02-03", and the terminator.
    char patch[9] = {};
    ASSERT_EQ(device->DeviceGetPatchVersionString(patch, sizeof patch), StatusOk);
    EXPECT_STREQ(patch, payload.patch);
    EXPECT_EQ(device->IsRestartRequired(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EepromPayload, testing::ValuesIn(payloadCases),
                         [](const auto& info) { return info.param.name; });

// A TEST_F may share the parameterised fixture as long as it doesn't call GetParam, which has no
// value here. The count of exactly 1 also rules out that the choice is logged again.
TEST_F(EepromPayload, Cx2077xLogsThePayloadItChose) {
    connect(familyDevice(withEeprom("cx2077x", "00.15.00.00")));
    EXPECT_EQ(std::count(logSink.lines.begin(), logSink.lines.end(),
                         "CON:CX2077x: EEPROM I/O maximal payload size: 0x20 (32)\r\n"),
              1);
}

} // namespace
