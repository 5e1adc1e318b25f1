/*
 * Checks how a new serial number is written over the template in the EEPROM, a USB string
 * descriptor whose length the new text must match exactly. Each test opens a device with a
 * prepared EEPROM image, calls SetSerialNumber and compares the whole EEPROM with an expected
 * image, so stray writes are caught as well as missing ones. Further tests record the order of the
 * writes, break the template or the layout that points to it, and take the template from a patch
 * file instead. In that last case the information must first be gathered with ApplyPatch and then
 * passed to SetSerialNumber.
 */
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "cxaudio/s37/PatchFileInfo.h"
#include "testsupport/conexant/ConfigurableChip.h"
#include "testsupport/conexant/EepromImage.h"
#include "tools/s37-patch/S37PatchBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace cxaudio;

namespace {

// The layout stores this address as a little-endian word at 56, and the application status as the
// byte at 43. The tests below rely on both places.
constexpr std::uint16_t templateAddress = 0x200;
// Bit 1 is some other flag of the application, which stays as it is.
constexpr std::uint8_t applicationStatus = 0x03;

// A template of 14 characters, length byte 30.
EepromImage withTemplate() {
    return EepromImage(EepromImage::sizeCode32KiB)
        .layout('S', 1, applicationStatus, templateAddress)
        .descriptor(templateAddress, "OLD-SERIAL-001");
}

// Two bytes of header and two for each character, so 14 characters give 30.
std::uint32_t descriptorLength(const std::wstring& text) {
    return static_cast<std::uint32_t>(2 + 2 * text.size());
}

struct SerialNumberCase {
    const char* name;
    std::wstring text;
    std::int32_t status;
};

// The template has 14 characters, so 13 are too short and 15 too long. 127 characters would need 2
// + 254 = 256 bytes, one more than the length byte of a descriptor can hold, and are refused as
// invalid rather than too long.
const SerialNumberCase serialNumberCases[] = {
    {"FillsTheTemplate", L"SN-2026-000042", StatusOk},
    {"OneShort", L"SN-2026-00004", StatusSerialNumberTooShort},
    {"OneTooMany", L"SN-2026-0000042", StatusSerialNumberTooLong},
    {"Comma", L"SN-2026,000042", StatusInvalidSerialNumber},
    {"ControlCharacter", L"SN-2026\t000042", StatusInvalidSerialNumber},
    {"BeyondAscii", L"SN-2026\u00e9000042", StatusInvalidSerialNumber},
    {"LongerThanADescriptorHolds", std::wstring(127, L'7'), StatusInvalidSerialNumber},
};

class SerialNumberWrite : public ConfigurableChip,
                          public testing::WithParamInterface<SerialNumberCase> {};

TEST_P(SerialNumberWrite, FillsTheTemplateExactlyOrLeavesTheEepromAlone) {
    const SerialNumberCase& tested = GetParam();
    openConfigured(withTemplate().bytes());

    EXPECT_EQ(device->SetSerialNumber(tested.text.c_str(), descriptorLength(tested.text), nullptr),
              tested.status);

    // Starts from the image the device was opened with, and for a refused text stays that way. On
    // success only the characters differ: the status byte ends as the 0x03 it began with, and the
    // address word is still 0x200.
    std::vector<std::uint8_t> expected = withTemplate().bytes();
    if (tested.status == StatusOk) {
        for (std::size_t i = 0; i < tested.text.size(); ++i) {
            // The characters start after the two header bytes, low byte first. The accepted text
            // is plain ASCII, so the high byte is zero and the cast loses nothing.
            expected[templateAddress + 2 + 2 * i] = static_cast<std::uint8_t>(tested.text[i]);
            expected[templateAddress + 3 + 2 * i] = 0;
        }
    }
    EXPECT_EQ(eeprom(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialNumberWrite, testing::ValuesIn(serialNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialNumberWrite, IsReadBackAsTheSerialNumber) {
    openConfigured(withTemplate().bytes());
    ASSERT_EQ(device->SetSerialNumber(L"SN-2026-000042", 30, nullptr), StatusOk);
    WCHAR buffer[16] = {};
    // The size is given in bytes. The 16 characters have room for the 14 of the text and its
    // ending zero.
    ASSERT_EQ(device->GetSerialNumber(buffer, sizeof buffer), StatusOk);
    EXPECT_EQ(std::wstring(buffer), L"SN-2026-000042");
}

// What the library wrote to the EEPROM, chunk by chunk: the address and the bytes.
using Writes = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;

// Transfer callback whose context is the Writes list to fill. It keeps only writes (direction 1)
// to the EEPROM (memory type 0), since reads are reported here too, and copies the bytes so that
// the list does not depend on the chunk's buffer later. The transfers go on after its return value
// of 0.
int recordWrite(void* context, std::uint32_t /*transferred*/, CxTransferResult* result) {
    if (result->direction == 1 && result->memoryType == 0)
        static_cast<Writes*>(context)->emplace_back(
            result->firstAddress,
            std::vector<std::uint8_t>(result->lastChunkData,
                                      result->lastChunkData + result->lastChunkCount));
    return 0;
}

TEST_F(SerialNumberWrite, HoldsTheSerialNumberInvalidWhileItsCharactersChange) {
    openConfigured(withTemplate().bytes());
    Writes writes;
    // The callback keeps a pointer to the local list, so the list has to outlive every transfer
    // made in this test.
    device->SetTransferCallback(&writes, recordWrite);
    const std::wstring text = L"SN-2026-000042";

    ASSERT_EQ(device->SetSerialNumber(text.c_str(), 30, nullptr), StatusOk);

    std::vector<std::uint8_t> characters;
    for (wchar_t c : text)
        characters.insert(characters.end(), {static_cast<std::uint8_t>(c), 0});
    // The order matters. Bit 0 of the status byte is cleared first (03 to 02) and set again last,
    // so a write broken off in between leaves a serial number marked invalid, not a half-written
    // one marked valid. Between them the 28 bytes of characters are filled with FF, then written,
    // and the address word 0x200 follows, low byte first.
    const Writes expected{{43, {0x02}},
                          {templateAddress + 2, std::vector<std::uint8_t>(28, 0xFF)},
                          {templateAddress + 2, characters},
                          {56, {0x00, 0x02}},
                          {43, {0x03}}};
    EXPECT_EQ(writes, expected);
}

TEST_F(SerialNumberWrite, MarksTheSerialNumberValidEvenWhenItWasNot) {
    // The second layout call replaces the first. The status starts as 02, with the valid bit off
    // and the other flag on, and must end as 03.
    openConfigured(withTemplate().layout('S', 1, 0x02, templateAddress).bytes());
    ASSERT_EQ(device->SetSerialNumber(L"SN-2026-000042", 30, nullptr), StatusOk);
    EXPECT_EQ(eeprom()[43], 0x03);
}

TEST_F(SerialNumberWrite, LengthMustDescribeTheText) {
    openConfigured(withTemplate().bytes());
    // The text has 13 characters, whose descriptor would be 28 bytes long. The length of 30 would
    // fit the template, so it is the mismatch with the text that is refused.
    EXPECT_EQ(device->SetSerialNumber(L"SN-2026-00004", 30, nullptr), StatusInvalidSerialNumber);
    EXPECT_EQ(device->SetSerialNumber(nullptr, 30, nullptr), StatusInvalidSerialNumber);
    EXPECT_EQ(eeprom(), withTemplate().bytes());
}

// The image serves twice: the device is opened with it, and it is what the EEPROM must still hold
// after the refusal.
struct TemplateCase {
    const char* name;
    EepromImage eeprom;
    std::int32_t status;
};

// The first two images do contain a descriptor at 0x200, but nothing points to it: one has no
// layout, the other an address of 0. This shows that the template is found through the layout, not
// by a search.
const TemplateCase templateCases[] = {
    {"NoLayout",
     EepromImage(EepromImage::sizeCode32KiB).descriptor(templateAddress, "OLD-SERIAL-001"),
     StatusSerialNumberNotSupported},
    {"NoTemplateAddress",
     EepromImage(EepromImage::sizeCode32KiB)
         .layout('s', 1, 1, 0)
         .descriptor(templateAddress, "OLD-SERIAL-001"),
     StatusSerialNumberTemplateUndefined},
    // 0x7FF0 + 30 runs past the 32 KiB, where the EEPROM would wrap onto its header.
    {"TemplateRunsPastTheEeprom",
     EepromImage(EepromImage::sizeCode32KiB).layout('S', 1, 1, 0x7FF0).place(0x7FF0, {30, 3}),
     StatusInvalidMemoryAddress},
};

class SerialNumberTemplate : public ConfigurableChip,
                             public testing::WithParamInterface<TemplateCase> {};

TEST_P(SerialNumberTemplate, ThatIsMissingOrMisplacedStopsTheWrite) {
    openConfigured(GetParam().eeprom.bytes());
    EXPECT_EQ(device->SetSerialNumber(L"SN-2026-000042", 30, nullptr), GetParam().status);
    EXPECT_EQ(eeprom(), GetParam().eeprom.bytes());
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialNumberTemplate, testing::ValuesIn(templateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialNumberTemplate, NeedsAValidEeprom) {
    // The device is opened without an EEPROM image. AutoConfigure succeeds even so, and the
    // missing EEPROM is reported only when the serial number is to be written.
    open("1207");
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    EXPECT_EQ(device->SetSerialNumber(L"SN-2026-000042", 30, nullptr), StatusEepromNotDetected);
}

// The template of a patch file: its information pass leaves the patch image and the record.
class PatchFileTemplate : public ConfigurableChip {
protected:
    // Builds the lines of a patch with a layout and a serial number at the given address, and runs
    // ApplyPatch over them to fill the information that SetSerialNumber takes as its last
    // argument.
    PatchFileInfo inform(std::uint16_t serialNumberAddress, const char* serialNumber) {
        // A CX20562 patch: its layout is read from the file as it is.
        S37LayoutBlock layout;
        layout.signature = 's';
        layout.serialNumberAddress = serialNumberAddress;
        const std::vector<std::string> lines = S37PatchBuilder()
                                                   .layout(layout)
                                                   .serialNumber(serialNumberAddress, serialNumber)
                                                   .lines();
        // These pointers lead into the strings of lines, which must stay unchanged until
        // ApplyPatch has returned.
        std::vector<const char*> pointers;
        for (const std::string& line : lines)
            pointers.push_back(line.c_str());
        PatchFileInfo info;
        EXPECT_EQ(ApplyPatch(0, 0, nullptr, pointers.data(),
                             static_cast<std::uint32_t>(pointers.size()), &info, nullptr),
                  StatusOk);
        return info;
    }
};

TEST_F(PatchFileTemplate, GetsTheNewTextAndTheSerialNumberPointsAtIt) {
    // The EEPROM's own serial number lies elsewhere; the patch has moved it to 0x300.
    const EepromImage before = withTemplate().descriptor(0x300, "PATCH-SERIAL-0");
    openConfigured(before.bytes());
    const PatchFileInfo info = inform(0x300, "PATCH-SERIAL-0");

    ASSERT_EQ(device->SetSerialNumber(L"SN-2026-000042", 30, &info), StatusOk);

    // Two things change: the text at 0x300, and the address word at 56, which moves from 0x200 to
    // 0x300. The old descriptor at 0x200 stays as it was, and the read below has to follow the new
    // address to find the new text.
    std::vector<std::uint8_t> expected =
        EepromImage(before).descriptor(0x300, "SN-2026-000042").word(56, 0x300).bytes();
    EXPECT_EQ(eeprom(), expected);
    WCHAR buffer[16] = {};
    ASSERT_EQ(device->GetSerialNumber(buffer, sizeof buffer), StatusOk);
    EXPECT_EQ(std::wstring(buffer), L"SN-2026-000042");
}

TEST_F(PatchFileTemplate, OfAnotherLengthIsRefused) {
    openConfigured(withTemplate().bytes());
    // This template has 12 characters, so the new 14 are too long. They would fit the EEPROM's own
    // template, which shows that the one from the patch file decides.
    const PatchFileInfo info = inform(0x300, "PATCH-SERIAL");
    EXPECT_EQ(device->SetSerialNumber(L"SN-2026-000042", 30, &info), StatusSerialNumberTooLong);
    EXPECT_EQ(eeprom(), withTemplate().bytes());
}

TEST_F(PatchFileTemplate, WithoutLayoutIsNone) {
    openConfigured(withTemplate().bytes());
    // Information that was never filled has no layout. It is refused, although the EEPROM has a
    // usable template: that one is used only when the pointer is null.
    PatchFileInfo info;
    EXPECT_EQ(device->SetSerialNumber(L"SN-2026-000042", 30, &info),
              StatusSerialNumberNotSupported);
}

} // namespace
