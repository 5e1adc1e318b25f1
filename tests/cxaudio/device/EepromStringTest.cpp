/*
 * Reads and writes text kept in the EEPROM as string descriptors: a length byte that counts
 * itself, a type byte of 3, then two bytes per character, low byte first. Tests place descriptors
 * in an EEPROM image, open a chip on it and check status, text and the memory around the buffer. A
 * descriptor is reached by its own address, through a 16-bit pointer, or through the layout block
 * that names the serial number. The chip must be configured before the EEPROM's size is known,
 * which is why most tests open it configured.
 */
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ConfigurableChip.h"
#include "testsupport/conexant/EepromImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cxaudio;

namespace {

constexpr std::uint32_t descriptorAddress = 0x100;
// Fills the caller's buffer beyond the size it gives, so that a write past it shows.
constexpr WCHAR untouched = 0x5A5A;

// One descriptor, the room the caller offers for it, and what must come back. A status of success
// goes with the text itself; a buffer that is too small gets the needed size in its first
// character instead.
struct DescriptorCase {
    const char* name;
    // The descriptor's bytes at descriptorAddress.
    std::vector<std::uint8_t> descriptor;
    // In characters.
    std::uint32_t bufferCharacters;
    // Refusals other than a small buffer must leave an empty string, so a caller who ignores the
    // status still finds a terminated text.
    std::int32_t status;
    // The buffer's text: empty on a failure, but for the size it needs on 19.
    std::wstring text;
};

// Length 0x0A is 2 header bytes and 4 characters of 2 bytes, which takes a buffer of 5 characters.
// Lengths that are odd or below 2 are refused. 0xFF is odd as well; its buffer of 200 characters
// rules out that lack of room is the reason. The longest valid length, 0xFE, gives (254 - 2) / 2 =
// 126 characters and, with the terminator, 127.
const DescriptorCase descriptorCases[] = {
    {"GoodDescriptor", {0x0A, 0x03, 'S', 0, 'N', 0, '-', 0, '7', 0}, 5, StatusOk, L"SN-7"},
    {"EmptyText", {0x02, 0x03}, 1, StatusOk, L""},
    {"TypeTwo",
     {0x0A, 0x02, 'S', 0, 'N', 0, '-', 0, '7', 0},
     16,
     StatusInvalidStringDescriptor,
     L""},
    {"OddLength", {0x09, 0x03, 'S', 0, 'N', 0, '-', 0, '7'}, 16, StatusInvalidStringLength, L""},
    {"LengthBelowTwo", {0x01, 0x03}, 16, StatusInvalidStringLength, L""},
    {"UnprogrammedLength", {0xFF, 0x03}, 200, StatusInvalidStringLength, L""},
    // Four characters and the terminator: five.
    {"NoRoomForTheTerminator",
     {0x0A, 0x03, 'S', 0, 'N', 0, '-', 0, '7', 0},
     4,
     StatusBufferTooSmall,
     {static_cast<WCHAR>(5 * sizeof(WCHAR))}},
    {"LongestLengthInASmallBuffer",
     {0xFE, 0x03},
     2,
     StatusBufferTooSmall,
     {static_cast<WCHAR>(127 * sizeof(WCHAR))}},
};

class EepromStringDescriptor : public ConfigurableChip,
                               public testing::WithParamInterface<DescriptorCase> {};

TEST_P(EepromStringDescriptor, IsReadIntoTheBufferOrRefusedWithoutWritingPastIt) {
    const DescriptorCase& tested = GetParam();
    openConfigured(EepromImage(EepromImage::sizeCode32KiB)
                       .place(descriptorAddress, tested.descriptor)
                       .bytes());
    // Eight characters more than the call is told about: a write past the stated size lands in
    // them and not outside the vector.
    std::vector<WCHAR> buffer(tested.bufferCharacters + 8, untouched);
    // The call takes its size in bytes, while the case counts characters.
    const std::uint32_t size = tested.bufferCharacters * sizeof(WCHAR);

    EXPECT_EQ(device->EepromReadStringDescriptor(descriptorAddress, buffer.data(), size),
              tested.status);

    // The buffer starts filled with a nonzero pattern, so an empty text here proves that the call
    // itself wrote the terminator.
    EXPECT_EQ(std::wstring(buffer.data()), tested.text);
    EXPECT_TRUE(std::all_of(buffer.begin() + tested.bufferCharacters, buffer.end(),
                            [](WCHAR c) { return c == untouched; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, EepromStringDescriptor, testing::ValuesIn(descriptorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EepromStringDescriptor, ArgumentsAreCheckedBeforeTheEepromIsRead) {
    // The chip is not configured yet, so the three refusals below can't depend on what is known
    // about its EEPROM.
    open("1207");
    WCHAR buffer[8] = {};
    EXPECT_EQ(device->EepromReadStringDescriptor(descriptorAddress, nullptr, sizeof buffer),
              StatusNullBuffer);
    // One byte less than a character leaves room for no character at all, so it counts as an empty
    // buffer.
    EXPECT_EQ(device->EepromReadStringDescriptor(descriptorAddress, buffer, sizeof(WCHAR) - 1),
              StatusZeroBufferSize);
    EXPECT_EQ(device->EepromReadStringDescriptor(0, buffer, sizeof buffer),
              StatusInvalidMemoryAddress);
    // An EEPROM that is there but not valid has no known size.
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    EXPECT_EQ(device->EepromReadStringDescriptor(descriptorAddress, buffer, sizeof buffer),
              StatusEepromSizeUnknown);
}

TEST_F(EepromStringDescriptor, PointerLeadsToTheDescriptorAndZeroToNoText) {
    // The word at 0x40 points to the descriptor; the word at 0x42 is 0, which means that no text
    // is stored and is not an error.
    openConfigured(EepromImage(EepromImage::sizeCode32KiB)
                       .word(0x40, descriptorAddress)
                       .word(0x42, 0)
                       .descriptor(descriptorAddress, "Orvane")
                       .bytes());
    WCHAR buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), untouched);
    ASSERT_EQ(device->EepromReadStringAt(0x40, buffer, sizeof buffer), StatusOk);
    EXPECT_EQ(std::wstring(buffer), L"Orvane");

    // Without a new fill, the text of the first read would still be in the buffer.
    std::fill(std::begin(buffer), std::end(buffer), untouched);
    ASSERT_EQ(device->EepromReadStringAt(0x42, buffer, sizeof buffer), StatusOk);
    EXPECT_EQ(std::wstring(buffer), L"");

    EXPECT_EQ(device->EepromReadStringAt(0x40, nullptr, sizeof buffer), StatusNullBuffer);
    EXPECT_EQ(device->EepromReadStringAt(0x40, buffer, 1), StatusZeroBufferSize);
}

TEST_F(EepromStringDescriptor, WrittenDescriptorAndPointerAreInTheEeprom) {
    const EepromImage before(EepromImage::sizeCode32KiB);
    openConfigured(before.bytes());

    // Writes the descriptor at 0x1234 and its address at 0x40, where the pointer is stored low
    // byte first: 0x34, then 0x12.
    ASSERT_EQ(device->EepromWriteStringDescriptor(0x40, 0x1234, L"SN-7"), StatusOk);

    std::vector<std::uint8_t> expected = before.bytes();
    const std::uint8_t descriptor[] = {0x0A, 0x03, 'S', 0, 'N', 0, '-', 0, '7', 0};
    std::copy(std::begin(descriptor), std::end(descriptor), expected.begin() + 0x1234);
    expected[0x40] = 0x34;
    expected[0x41] = 0x12;
    // Comparing the entire EEPROM shows that nothing but the ten descriptor bytes and the two
    // pointer bytes changed.
    EXPECT_EQ(eeprom(), expected);
    WCHAR buffer[8] = {};
    ASSERT_EQ(device->EepromReadStringAt(0x40, buffer, sizeof buffer), StatusOk);
    EXPECT_EQ(std::wstring(buffer), L"SN-7");
}

TEST_F(EepromStringDescriptor, WriteThatCannotBeDescribedChangesNothing) {
    const EepromImage before(EepromImage::sizeCode32KiB);
    openConfigured(before.bytes());
    // 127 characters need 2 + 2 * 127 = 256 bytes, one more than a length byte can hold; 126 would
    // be the most.
    const std::wstring tooLong(127, L'x');

    EXPECT_EQ(device->EepromWriteStringDescriptor(0, 0x100, L"SN"), StatusInvalidMemoryAddress);
    EXPECT_EQ(device->EepromWriteStringDescriptor(0x40, 0x100, nullptr), StatusNullBuffer);
    // A pointer of 16 bits reaches neither, and 0 would be no text at all.
    EXPECT_EQ(device->EepromWriteStringDescriptor(0x40, 0, L"SN"), StatusInvalidMemoryAddress);
    EXPECT_EQ(device->EepromWriteStringDescriptor(0x40, 0x10000, L"SN"),
              StatusInvalidMemoryAddress);
    // Its length would not fit the length byte.
    EXPECT_EQ(device->EepromWriteStringDescriptor(0x40, 0x100, tooLong.c_str()),
              StatusInvalidStringLength);

    // One comparison after all the refused calls covers them together: neither a descriptor nor a
    // pointer was written by any of them.
    EXPECT_EQ(eeprom(), before.bytes());
}

// The image holds the layout block and, where the case has one, the descriptor it points to. The
// status tells a number that isn't programmed from a layout that can't name one.
struct SerialNumberCase {
    const char* name;
    EepromImage eeprom;
    std::int32_t status;
    std::wstring text;
};

// Both spellings of the signature are accepted, and version 0 is refused even though its
// descriptor is good. BadDescriptor names 0x200 but places nothing there, so the error of the
// descriptor read comes through to the caller.
const SerialNumberCase serialNumberCases[] = {
    {"Programmed",
     EepromImage(EepromImage::sizeCode32KiB).layout('S', 1, 1, 0x200).descriptor(0x200, "A1B2"),
     StatusOk, L"A1B2"},
    {"SmallSignature",
     EepromImage(EepromImage::sizeCode32KiB).layout('s', 2, 1, 0x200).descriptor(0x200, "A1B2"),
     StatusOk, L"A1B2"},
    {"NotProgrammed", EepromImage(EepromImage::sizeCode32KiB).layout('S', 1, 0, 0),
     StatusSerialNumberNotProgrammed, L""},
    {"LayoutVersionZero",
     EepromImage(EepromImage::sizeCode32KiB).layout('S', 0, 1, 0x200).descriptor(0x200, "A1B2"),
     StatusSerialNumberNotSupported, L""},
    {"NoLayout", EepromImage(EepromImage::sizeCode32KiB), StatusSerialNumberNotSupported, L""},
    {"BadDescriptor", EepromImage(EepromImage::sizeCode32KiB).layout('S', 1, 1, 0x200),
     StatusInvalidStringDescriptor, L""},
};

class SerialNumberRead : public ConfigurableChip,
                         public testing::WithParamInterface<SerialNumberCase> {};

TEST_P(SerialNumberRead, ComesFromTheDescriptorTheLayoutNames) {
    openConfigured(GetParam().eeprom.bytes());
    WCHAR buffer[16] = {};
    EXPECT_EQ(device->GetSerialNumber(buffer, sizeof buffer), GetParam().status);
    EXPECT_EQ(std::wstring(buffer), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialNumberRead, testing::ValuesIn(serialNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An EEPROM without a valid header gives the serial number's own status here, not the unknown size
// that a direct descriptor read reports.
TEST_F(SerialNumberRead, NeedsAValidEeprom) {
    open("1207");
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    WCHAR buffer[16] = {};
    EXPECT_EQ(device->GetSerialNumber(buffer, sizeof buffer), StatusSerialNumberNotSupported);
}

} // namespace
