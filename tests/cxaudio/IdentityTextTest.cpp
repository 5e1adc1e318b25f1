/*
 * Checks how a device presents its chip code and version as text, and what the common device class
 * answers when no family overrides it. KnownChip stands in for a family: it returns a fixed code,
 * version and suffix, so the text functions run without asking hardware. The tests vary the buffer
 * size around the exact need and look at the status, the buffer content and the recorded errors.
 */
#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/device/CxAudioHidDevice.h"
#include "testsupport/cxaudio/RecordingSinks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace cxaudio;

namespace {

// A family that knows its chip without asking it, as the families do once they have looked.
class KnownChip : public CxAudioHidDevice {
public:
    // The main interface record is needed while the base class is being built, before any member
    // of KnownChip exists, so mainInterface has to be static.
    KnownChip(std::int32_t code, BYTE version, const char* suffix)
        : CxAudioHidDevice(*ChipFamilyOfType(DeviceType2070x), 0, mainInterface())
        , code_(code)
        , version_(version)
        , suffix_(suffix) {}

    std::int32_t GetChipCode(std::int32_t* code) override {
        *code = code_;
        return StatusOk;
    }
    std::int32_t GetChipVersion(BYTE* version) override {
        *version = version_;
        return StatusOk;
    }
    using CxAudioHidDevice::CopyDeviceString;

protected:
    // A null suffix means none, and the text then has no dash either.
    const char* ChipCodeSuffix() const override { return suffix_; }

private:
    static CxHidInterface mainInterface() {
        CxHidInterface record;
        record.usagePage = 0x0C;
        record.usage = 1;
        return record;
    }

    std::int32_t code_;
    BYTE version_;
    const char* suffix_;
};

// Devices are reference counted, so the smart pointer gives its reference back through Release
// instead of deleting the object.
struct Released {
    void operator()(KnownChip* chip) const { chip->Release(); }
};
using KnownChipReference = std::unique_ptr<KnownChip, Released>;

// The size is the one told to the call, and text is what the buffer must hold afterwards.
// "untouched" is the initial content, so those rows demand that a refused call writes nothing.
struct ChipCodeCase {
    const char* name;
    std::int32_t code;
    const char* suffix;
    std::uint32_t size;
    std::int32_t status;
    const char* text;
};

// "CX", five digits and the terminator need 8 bytes; a dash and "21Z" raise that to 12. The code
// 123456 needs 9 bytes but passes the check for 8, so it fails later in the copy, which leaves an
// empty text.
const ChipCodeCase chipCodeCases[] = {
    {"Plain", 20562, nullptr, 8, StatusOk, "CX20562"},
    {"PlainBufferTooSmall", 20562, nullptr, 7, StatusBufferTooSmall, "untouched"},
    {"WithSuffix", 20709, "21Z", 12, StatusOk, "CX20709-21Z"},
    {"WithSuffixBufferTooSmall", 20709, "21Z", 11, StatusBufferTooSmall, "untouched"},
    {"PaddedToFiveDigits", 42, nullptr, 8, StatusOk, "CX00042"},
    // More digits than the buffer was measured for.
    {"CodeTooLong", 123456, nullptr, 8, StatusSystemError, ""},
};

class ChipCodeText : public RecordingSinks, public testing::WithParamInterface<ChipCodeCase> {};

TEST_P(ChipCodeText, ShowsTheCodeAndTheFamilySuffix) {
    const ChipCodeCase& chipCode = GetParam();
    const KnownChipReference chip(new KnownChip(chipCode.code, 0, chipCode.suffix));
    // At 16 bytes the real buffer is larger than any size in the table.
    char text[16] = "untouched";
    EXPECT_EQ(chip->DeviceGetChipCodeString(text, chipCode.size), chipCode.status);
    EXPECT_STREQ(text, chipCode.text);
    // Only the failed copy logs an error; a buffer that is too small is reported by the status
    // alone.
    EXPECT_EQ(errorSink.lines.size(), chipCode.status == StatusSystemError ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChipCodeText, testing::ValuesIn(chipCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two digits and the terminator need 3 bytes, so a size of 2 is refused.
TEST(ChipVersionText, IsTwoHexDigits) {
    const KnownChipReference chip(new KnownChip(0, 0xB0, nullptr));
    char text[3];
    ASSERT_EQ(chip->DeviceGetChipVersionString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "B0");
    EXPECT_EQ(chip->DeviceGetChipVersionString(text, 2), StatusBufferTooSmall);
}

class FixedText : public RecordingSinks {};

// The seven characters need 8 bytes with their terminator. With 7 the copy leaves an empty text,
// not a shortened one, and logs one error containing the function name passed as the first
// argument.
TEST_F(FixedText, IsCopiedWholeOrNotAtAll) {
    char text[8] = "#######";
    EXPECT_EQ(KnownChip::CopyDeviceString("DeviceGetChipCodeString", "CX20562", text, 8), StatusOk);
    EXPECT_STREQ(text, "CX20562");
    EXPECT_EQ(KnownChip::CopyDeviceString("DeviceGetChipCodeString", "CX20562", text, 7),
              StatusSystemError);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(errorSink.lines.size(), 1u);
    EXPECT_NE(errorSink.lines[0].find("DeviceCopyString(strncpy_s): DeviceGetChipCodeString"),
              std::string::npos);
}

TEST(CommonChipIdentity, IsLeftToTheFamilies) {
    CxHidInterface record;
    record.usagePage = 0x0C;
    record.usage = 1;
    auto* device = new CxAudioHidDevice(*ChipFamilyOfType(DeviceType2070x), 0, record);
    std::int32_t code = 0;
    BYTE version = 0;
    EXPECT_EQ(device->GetChipCode(&code), StatusFeatureNotImplemented);
    EXPECT_EQ(device->GetChipVersion(&version), StatusFeatureNotImplemented);
    // The null check comes before the answer that the feature is not implemented.
    EXPECT_EQ(device->GetChipCode(nullptr), StatusInvalidPointer);
    EXPECT_EQ(device->RestartDevice(), StatusFeatureNotImplemented);
    EXPECT_EQ(device->EepromPrepareForPatch(), StatusOk);
    EXPECT_EQ(device->HasCompanionChip(), 0);
    EXPECT_EQ(device->IsRestartRequired(), 0);
    EXPECT_EQ(device->GetEepromSize(), -1);
    EXPECT_EQ(device->IsMemoryTypeWritable(0), 1);
    EXPECT_EQ(device->IsMemoryTypeWritable(2), 0);
    // A memory type such as 5 answers 0, the same as the read-only type 2, not an error status.
    EXPECT_EQ(device->IsMemoryTypeWritable(5), 0);
    // The raw pointer is released by hand. The checks above are all EXPECT, so a failing one still
    // reaches this line.
    device->Release();
}

} // namespace
