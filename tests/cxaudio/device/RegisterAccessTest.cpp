/*
 * Checks that bit fields, single bits, bytes and words of a chip register are read and written
 * exactly, and that bad requests are refused. The fixture opens a device whose four register bytes
 * hold a known pattern, so a test starts from the same contents whatever ran before it. The
 * table-driven test sends one request through RegisterBitField and then reads the register back
 * through the plain RegisterRead, which shows a refused request that changed something all the
 * same. The other tests use the narrower calls, and their later steps often build on what the
 * earlier ones left in the register.
 */
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ConfigurableChip.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace cxaudio;

namespace {

constexpr std::uint32_t fieldRegister = 0x100;
using RegisterBytes = std::array<BYTE, 4>;

struct BitFieldCase {
    const char* name;
    std::uint32_t direction;
    // Counted in bytes: 1, 2 and 4 are accepted below, 3 is refused. Bits are numbered from the
    // lowest bit of the little-endian value, so bits 4 to 11 of the word 0x5AA5 are 0xAA.
    std::uint32_t width;
    std::uint32_t lowBit;
    std::uint32_t highBit;
    // Written, or expected from a read.
    std::uint32_t value;
    std::int32_t status;
    // The register afterwards; it starts as A5 5A 0F F0.
    RegisterBytes after;
};

constexpr RegisterBytes unchanged = {0xA5, 0x5A, 0x0F, 0xF0};

// Writing 3 to bits 1 and 2 turns A5 (1010 0101) into A7 (1010 0111), while 4 needs a third bit
// and is refused. The top bit of a word lies in its second byte, so 5A becomes DA.
const BitFieldCase bitFieldCases[] = {
    {"ReadHighNibble", 0, 1, 4, 7, 0x0A, StatusOk, unchanged},
    {"WriteTwoBits", 1, 1, 1, 2, 3, StatusOk, {0xA7, 0x5A, 0x0F, 0xF0}},
    {"ValueTooWideForTheField", 1, 1, 1, 2, 4, StatusInvalidBitFieldValue, unchanged},
    {"ReadAcrossTheBytesOfAWord", 0, 2, 4, 11, 0xAA, StatusOk, unchanged},
    {"WriteTheTopBitOfAWord", 1, 2, 15, 15, 1, StatusOk, {0xA5, 0xDA, 0x0F, 0xF0}},
    {"ReadAWholeDoubleWord", 0, 4, 0, 31, 0xF00F5AA5, StatusOk, unchanged},
    {"WriteAWholeDoubleWord", 1, 4, 0, 31, 0x01020304, StatusOk, {0x04, 0x03, 0x02, 0x01}},
    {"UnknownDirection", 2, 1, 0, 0, 0, StatusInvalidOperation, unchanged},
    {"WidthOfThreeBytes", 0, 3, 0, 0, 0, StatusInvalidBitField, unchanged},
    {"LowBitAboveHighBit", 0, 1, 5, 4, 0, StatusInvalidBitField, unchanged},
    {"HighBitBeyondTheWidth", 1, 1, 0, 8, 0, StatusInvalidBitField, unchanged},
};

// The TEST_F tests share this parameterized fixture, and must not call GetParam, which has a value
// in TEST_P tests only.
class BitField : public ConfigurableChip, public testing::WithParamInterface<BitFieldCase> {
protected:
    void SetUp() override {
        ConfigurableChip::SetUp();
        open("4C07", {{"0x100", "A55A0FF0"}});
    }

    RegisterBytes fieldRegisterBytes() {
        RegisterBytes bytes{};
        EXPECT_EQ(device->RegisterRead(fieldRegister, 4, bytes.data(), 4, nullptr), StatusOk);
        return bytes;
    }
};

TEST_P(BitField, ReadsAndWritesTheBitsOfARegister) {
    const BitFieldCase& field = GetParam();
    // A write passes in the value to be written. The other requests start from a marker that no
    // case expects, so a refused call that stores something shows up.
    const std::uint32_t before = field.direction == 1 ? field.value : 0x12345678;
    std::uint32_t value = before;
    EXPECT_EQ(device->RegisterBitField(field.direction, fieldRegister, field.width, field.lowBit,
                                       field.highBit, &value),
              field.status);
    const bool readsTheField = field.direction == 0 && field.status == StatusOk;
    EXPECT_EQ(value, readsTheField ? field.value : before);
    EXPECT_EQ(fieldRegisterBytes(), field.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, BitField, testing::ValuesIn(bitFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The read from bit 0 to 8 has both faults, a null pointer and a bit outside the byte, and the
// status tells which check comes first.
TEST_F(BitField, NullValueIsRefusedAfterTheFieldIsChecked) {
    EXPECT_EQ(device->RegisterBitField(0, fieldRegister, 1, 0, 3, nullptr), StatusNullBuffer);
    EXPECT_EQ(device->RegisterBitField(0, fieldRegister, 1, 0, 8, nullptr), StatusInvalidBitField);
    EXPECT_EQ(device->RegisterReadBits(fieldRegister, 0, 3, nullptr), StatusNullBuffer);
}

// From A5, setting bit 1 gives A7 and clearing bit 7 gives 27. The refused write of 2 to a single
// bit changes nothing, and writing 1 to bits 4 and 5 turns their 10 into 01, which leaves 17.
TEST_F(BitField, SingleBitsOfAByteRegister) {
    BYTE bit = 0;
    ASSERT_EQ(device->RegisterReadBit(fieldRegister, 2, &bit), StatusOk);
    EXPECT_EQ(bit, 1);
    ASSERT_EQ(device->RegisterSetBit(fieldRegister, 1), StatusOk);
    ASSERT_EQ(device->RegisterClearBit(fieldRegister, 7), StatusOk);
    EXPECT_EQ(device->RegisterWriteBit(fieldRegister, 0, 2), StatusInvalidBitFieldValue);
    ASSERT_EQ(device->RegisterWriteBits(fieldRegister, 4, 5, 1), StatusOk);
    BYTE byte = 0;
    ASSERT_EQ(device->RegisterReadByte(fieldRegister, &byte), StatusOk);
    EXPECT_EQ(byte, 0x17);
}

TEST_F(BitField, WordsAreLittleEndian) {
    ASSERT_EQ(device->RegisterWriteWord(0x200, 0xBEEF), StatusOk);
    BYTE bytes[2] = {};
    ASSERT_EQ(device->RegisterRead(0x200, 2, bytes, 2, nullptr), StatusOk);
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[1], 0xBE);
    WORD word = 0;
    ASSERT_EQ(device->RegisterReadWord(fieldRegister, &word), StatusOk);
    EXPECT_EQ(word, 0x5AA5);
    // A byte write replaces the low byte only, so BEEF becomes BE11.
    ASSERT_EQ(device->RegisterWriteByte(0x200, 0x11), StatusOk);
    ASSERT_EQ(device->RegisterReadWord(0x200, &word), StatusOk);
    EXPECT_EQ(word, 0xBE11);
}

TEST_F(BitField, MemoryFillRepeatsOneByte) {
    // The two bytes filled are the middle ones of the register; the outer two must keep A5 and F0,
    // which catches a fill that starts or ends one byte off.
    ASSERT_EQ(device->MemoryFill(1, 0x101, 2, 0x77), StatusOk);
    EXPECT_EQ(fieldRegisterBytes(), (RegisterBytes{0xA5, 0x77, 0x77, 0xF0}));
    EXPECT_EQ(device->MemoryFill(2, 0x101, 2, 0x77), StatusInvalidMemoryAccess);
}

} // namespace
