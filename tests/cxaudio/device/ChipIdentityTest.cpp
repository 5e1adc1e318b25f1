/*
 * Checks which chip code, name and version the library tells for simulated chips of several
 * families. Small helpers fill in a chip's registers or firmware version, and a table pairs each
 * chip with the answers expected. One parameterised test connects each chip in turn and asks for
 * all three. Further tests on the same fixture cover fixed version texts, buffer sizes and null
 * pointers.
 */
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ConnectedChip.h"
#include "testsupport/conexant/FamilyChip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace cxaudio;
using testsupport::ConexantChipSetup;

namespace {

// A simulated chip and its expected answers. The name becomes part of the test's name, so it has
// to be unique and made of letters and digits.
struct IdentityCase {
    std::string name;
    ConexantChipSetup chip;
    std::int32_t code;
    const char* codeText;
    BYTE version;
};

// Starts from the defaults of a family's chip and lets the caller change what matters. The change
// is applied before this returns, so the helpers' lambdas may capture their parameters by
// reference.
ConexantChipSetup chip(const char* kind, const std::function<void(ConexantChipSetup&)>& change) {
    ConexantChipSetup setup{.kind = kind};
    change(setup);
    return setup;
}

// A CX2070x of a current chip version (3) or an older one, with a chip code register.
ConexantChipSetup cx2070x(std::uint8_t chipVersion, std::uint8_t chipCode) {
    return chip("cx2070x", [&](auto& c) {
        c.chipVersion = chipVersion;
        c.chipCode = chipCode;
    });
}

// The firmware version matters for the CX2077x: from 00.15 on, its rows expect chip version 0xB0,
// while 00.14.FF.FF still gives 0xA1.
ConexantChipSetup withCode(const char* kind, std::uint8_t chipCode) {
    return chip(kind, [&](auto& c) {
        c.chipCode = chipCode;
        c.firmwareVersion = "00.15.00.00";
    });
}

ConexantChipSetup cx2076x(std::uint8_t chipCode, std::uint8_t variant, std::uint8_t version) {
    return chip("cx2076x", [&](auto& c) {
        c.chipCode = chipCode;
        c.chipVariant = variant;
        c.chipVersion = version;
    });
}

// The chip code stays at 1, so these rows differ only in the firmware version and all expect
// 20771.
ConexantChipSetup cx2077xFirmware(const char* firmware) {
    return chip("cx2077x", [&](auto& c) {
        c.chipCode = 1;
        c.firmwareVersion = firmware;
    });
}

const IdentityCase identityCases[] = {
    {"Cx20562", chip("cx20562", [](auto&) {}), 20562, "CX20562", 0xB0},
    // A current CX2070x carries the "-21Z" suffix; an older one (version below 3) does not.
    {"Cx2070xCode9", cx2070x(3, 9), 20709, "CX20709-21Z", 0xB0},
    {"OlderCx2070xCode9", cx2070x(2, 9), 20709, "CX20709", 0xA1},
    {"Cx2070xCode0", cx2070x(3, 0), 20700, "CX20700-21Z", 0xB0},
    {"Cx2070xCode10", cx2070x(3, 10), 20700, "CX20700-21Z", 0xB0},
    {"Cx2070xVersion1", cx2070x(1, 1), 20701, "CX20701", 0xA0},
    {"Cx2070xVersion9", cx2070x(9, 2), 20702, "CX20702-21Z", 0xB6},
    {"Cx2070xVersionAsItStands", cx2070x(0x42, 2), 20702, "CX20702-21Z", 0x42},
    {"Cx2077xCode0", withCode("cx2077x", 0), 31021, "CX31021", 0xB0},
    {"Cx2077xCode7", withCode("cx2077x", 7), 31022, "CX31022", 0xB0},
    {"Cx2077xCode8", withCode("cx2077x", 8), 20778, "CX20778", 0xB0},
    {"Cx2077xCode10", withCode("cx2077x", 10), 20770, "CX20770", 0xB0},
    // The CX2077x tells its version by its firmware version.
    {"Cx2077xA1", cx2077xFirmware("00.07.00.00"), 20771, "CX20771", 0xA1},
    {"Cx2077xBeforeA1", cx2077xFirmware("00.06.FF.FF"), 20771, "CX20771", 0},
    {"Cx2077xLastA1", cx2077xFirmware("00.14.FF.FF"), 20771, "CX20771", 0xA1},
    {"Cx2085xCode3", withCode("cx2085x", 3), 20853, "CX20853", 0xB0},
    {"Cx2089xCode150", withCode("cx2089x", 150), 20896, "CX20896", 0xB0},
    {"Cx2089xCode20", withCode("cx2089x", 20), 20614, "CX20614", 0xB0},
    {"Cx2089xCode5", withCode("cx2089x", 5), 20005, "CX20005", 0xB0},
    {"Cx2089xCode154", withCode("cx2089x", 154), 20154, "CX20154", 0xB0},
    // The CX2076x reads its code register as a signed number, and bit 0 of register 7.
    {"Cx2076xCode0", cx2076x(0, 1, 0), 20765, "CX20765", 0xA0},
    {"Cx2076xCode2", cx2076x(2, 0, 1), 20762, "CX20762", 0xB1},
    {"Cx2076xCode4Variant", cx2076x(4, 3, 2), 20763, "CX20763", 0xB2},
    {"Cx2076xCode5", cx2076x(5, 1, 3), 20760, "CX20760", 0xFF},
    {"Cx2076xNegativeCode", cx2076x(0x81, 1, 0), 20760, "CX20760", 0xA0},
};

// The parameter comes in as a second base because the connection already needs a fixture class.
// The TEST_F tests below share the class but have no parameter, so they must not call GetParam.
class ChipIdentity : public ConnectedChip, public testing::WithParamInterface<IdentityCase> {};

TEST_P(ChipIdentity, CodeTextAndVersionFollowTheFamilysRegisters) {
    const IdentityCase& identity = GetParam();
    connect(familyDevice(identity.chip));
    std::int32_t code = 0;
    ASSERT_EQ(device->GetChipCode(&code), StatusOk);
    EXPECT_EQ(code, identity.code);
    // The longest name in the table, with its suffix, needs 12 bytes including the terminator.
    char text[16] = {};
    ASSERT_EQ(device->DeviceGetChipCodeString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, identity.codeText);
    // No row expects 0x5A, so a version that was not written is noticed, even in the row that
    // expects 0.
    BYTE version = 0x5A;
    ASSERT_EQ(device->GetChipVersion(&version), StatusOk);
    EXPECT_EQ(version, identity.version);
}

// The generator replaces the running numbers in the test names, so a failure names its chip.
INSTANTIATE_TEST_SUITE_P(Cases, ChipIdentity, testing::ValuesIn(identityCases),
                         [](const auto& info) { return info.param.name; });

// No register or firmware version is set in this chip's description, and the expected texts are
// fixed ones.
TEST_F(ChipIdentity, Cx20562RunsOneFirmwareWithoutRegisters) {
    connect(familyDevice({.kind = "cx20562"}));
    char text[28] = {};
    ASSERT_EQ(device->DeviceGetFirmwareVersionString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "00.33.00.00");
    ASSERT_EQ(device->DeviceGetChipVersionString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "B0");
}

// CX20709-21Z has 11 characters and needs 12 bytes with its terminator. The name without its
// suffix would fit into 11, but the call fails and does not shorten it.
TEST_F(ChipIdentity, TheSuffixNeedsRoomInTheBuffer) {
    connect(familyDevice(cx2070x(3, 9)));
    char text[11] = {};
    EXPECT_EQ(device->DeviceGetChipCodeString(text, sizeof text), StatusBufferTooSmall);
    char exact[12] = {};
    EXPECT_EQ(device->DeviceGetChipCodeString(exact, sizeof exact), StatusOk);
    EXPECT_STREQ(exact, "CX20709-21Z");
}

// A chip is connected, so the refusal comes from the null pointer and not from a missing device.
TEST_F(ChipIdentity, NullOutValuesAreRefused) {
    connect(familyDevice(cx2070x(3, 9)));
    EXPECT_EQ(device->GetChipCode(nullptr), StatusInvalidPointer);
    EXPECT_EQ(device->GetChipVersion(nullptr), StatusInvalidPointer);
}

} // namespace
