/*
 * Applies generated patch files to simulated chips, then compares the returned status and the
 * chip's memory with what each file should have caused. A test describes a chip as JSON and
 * connects it; the fixture then writes a builder's text to a temporary file and hands its path to
 * EepromPatch. The connection has to come first, since the patch goes through the connected
 * device. Memory 0 is the EEPROM, memory 1 the registers or RAM. The first tests follow patches
 * that are accepted, the parameterised one pairs chips with files they must refuse.
 */
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "testsupport/conexant/ChipMemory.h"
#include "testsupport/files/TemporaryFile.h"
#include "tools/s37-patch/S37PatchBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>

using namespace cxaudio;
using conexant_machine::HidDevice;

namespace {

// The refusal cases also pass one of these bits alone, so a file is checked against the chip
// whether it is to be written or just compared.
constexpr std::uint32_t patchWriteAndVerify = PatchWrite | PatchVerify;

// The cast is needed because QJsonValue has no constructor for an unsigned 32-bit integer, and the
// conversion would be ambiguous.
QJsonObject block(std::uint32_t address, const char* hex) {
    return {{"address", static_cast<qint64>(address)}, {"hex", hex}};
}

// A chip of `kind` whose EEPROM holds `eepromBlocks` and is blank elsewhere; the registers
// hold `registerBlocks` and zeros.
HidDevice chip(const char* kind, const QJsonArray& eepromBlocks,
               const QJsonArray& registerBlocks = {}) {
    HidDevice device;
    // The comparison goes through std::string, as == on two char pointers would compare addresses.
    // Report lengths include the report ID byte, so 33 leaves room for 32 bytes of data.
    const bool shortReports = std::string(kind) == "cx20562" || std::string(kind) == "cx2076x";
    device.inputReportLength = shortReports ? 3 : 33;
    device.outputReportLength = shortReports ? 6 : 37;
    const std::string kindText(kind);
    // A kind not named here falls through to "CHAN_" and, above, to the long reports; that is the
    // path cx2070x takes.
    device.signature = kindText == "cx20562"   ? "CAT_V033"
                       : kindText == "cx2076x" ? "TIKI_"
                       : kindText == "cx2077x" ? "CATP_"
                                               : "CHAN_";
    device.chip = {
        {"kind", kind},
        {"memories", QJsonObject{{"0", QJsonObject{{"blocks", eepromBlocks}}},
                                 {"1", QJsonObject{{"fill", 0}, {"blocks", registerBlocks}}}}}};
    return device;
}

class EepromPatchOnChip : public ChipMemory {
protected:
    // The file is written anew on each call, so a test can patch several times with the one file
    // the fixture owns. A null result is allowed and means that the caller wants just the status.
    std::int32_t patch(std::uint32_t options, const S37PatchBuilder& builder,
                       CxTransferResult* result = nullptr) {
        file.write(builder.text());
        return device->EepromPatch(options, file.widePath(), result);
    }

    bool noViolations() const { return violations().isEmpty(); }

    TemporaryFile file;
};

// In the header, 0x4C at address 0 marks the EEPROM as valid and the next byte codes its size as
// 256 << code: 8 gives 64 KiB, 5 gives 8 KiB.
TEST_F(EepromPatchOnChip, Cx2070xTakesAFirmwareFileByteForByte) {
    // A valid 64 KiB EEPROM with an old RAM patch at 20.
    connect(chip("cx2070x", {block(0, "4C08"), block(20, "500102")}));
    S37LayoutBlock layout;
    layout.version = 2;
    const Bytes code = counting(4096, 7);
    S37PatchBuilder firmware;
    firmware.recordBytes(32).firmware(1, 5).layout(layout).data(0x800, code);
    CxTransferResult result;
    ASSERT_EQ(patch(patchWriteAndVerify, firmware, &result), StatusOk);
    EXPECT_EQ(result.verified, 1u);
    EXPECT_EQ(result.mismatchCount, 0u);

    // The whole 64 KiB is predicted from a blank image, so a stray write anywhere makes the
    // comparison fail. The code block covers 0x800 to 0x17FF.
    Bytes expected(0x10000, 0xFF);
    expected[0] = 0x4C;
    expected[1] = 0x08;
    // The old RAM patch is gone.
    std::fill_n(expected.begin() + 20, 3, 0);
    // Twelve characters fill addresses 2 to 13, and the terminating zero follows at 14.
    const std::string copyright = "(C) CONEXANT";
    std::copy(copyright.begin(), copyright.end(), expected.begin() + 2);
    expected[14] = 0;
    const Bytes layoutBytes = S37PatchBuilder::layoutBytes(layout);
    std::copy(layoutBytes.begin(), layoutBytes.end(), expected.begin() + 32);
    std::copy(code.begin(), code.end(), expected.begin() + 0x800);
    // The version from firmware(1, 5) is stored with its second number first: 5 at 1041, 1 at
    // 1042.
    expected[1041] = 5;
    expected[1042] = 1;
    EXPECT_EQ(memory(0, 0, 0x10000), expected);
    // The preparation is over.
    EXPECT_EQ(memory(1, 0x1000, 1), Bytes{0});
    EXPECT_TRUE(noViolations()) << QJsonDocument(violations()).toJson().toStdString();
}

TEST_F(EepromPatchOnChip, Cx20562WritesThroughItsRamProgram) {
    connect(chip("cx20562", {}));
    // A blank EEPROM has no valid header to take a size from, hence -1. The patch writes that
    // header, so the same call gives 0x2000 afterwards.
    EXPECT_EQ(device->GetEepromSize(), -1);
    S37LayoutBlock layout;
    layout.signature = 's';
    layout.vendorId = 0x3F2A;
    const Bytes data = counting(100, 0);
    S37PatchBuilder patchFile;
    patchFile.layout(layout).data(0x300, data);
    ASSERT_EQ(patch(patchWriteAndVerify, patchFile), StatusOk);

    EXPECT_EQ(device->GetEepromSize(), 0x2000);
    EXPECT_EQ(device->IsRestartRequired(), 1);
    // Valid, 8 KiB, the layout with its application status still to be set, the data.
    EXPECT_EQ(memory(0, 0, 2), (Bytes{0x4C, 5}));
    Bytes layoutBytes = S37PatchBuilder::layoutBytes(layout);
    // The builder's layout has this byte set, while the chip still holds 0 after the patch, so the
    // expected copy is changed before comparing.
    layoutBytes[11] = 0;
    EXPECT_EQ(memory(0, 32, layoutBytes.size()), layoutBytes);
    EXPECT_EQ(memory(0, 0x300, data.size()), data);
    // The 256 bytes behind the data, from 0x364 on, must still be blank: the patch may not write
    // past its last record.
    EXPECT_EQ(memory(0, 0x300 + data.size(), 0x100), Bytes(0x100, 0xFF));
    // The program runs and has said so.
    EXPECT_EQ(memory(1, 0x1671, 1), Bytes{1});
    EXPECT_TRUE(noViolations()) << QJsonDocument(violations()).toJson().toStdString();

    // The program stays loaded: the next patch goes straight in.
    EXPECT_EQ(patch(patchWriteAndVerify, patchFile), StatusOk);
    EXPECT_TRUE(noViolations());
}

// The chip restarts before it can answer the write that restarts it: a restart it carried out
// is done, not a read error.
TEST_F(EepromPatchOnChip, Cx20562RestartIsDoneThoughTheChipCannotAnswerIt) {
    connect(chip("cx20562", {}));
    ASSERT_EQ(patch(patchWriteAndVerify, S37PatchBuilder().data(0x300, counting(100, 0))),
              StatusOk);
    ASSERT_EQ(device->IsRestartRequired(), 1);
    EXPECT_EQ(device->RestartDevice(), StatusOk);
    EXPECT_EQ(deviceState()["chip"].toObject()["restarts"].toInt(), 1);
    EXPECT_TRUE(noViolations()) << QJsonDocument(violations()).toJson().toStdString();
}

// One chip, one file it must not accept, and the status that names the reason. The name becomes
// part of the test's name, so it has to be unique and made of letters, digits or underscores.
struct RefusedPatchCase {
    const char* name;
    HidDevice device;
    S37PatchBuilder file;
    std::uint32_t options;
    std::int32_t status;
};

// The character names the chip family a file is meant for: '1' is a CX20562 file, '3' a CX2077x
// file and '7' a CX2085x file. The size cases use a character their chip accepts, so that the
// refusal comes from the size and not from the family.
S37PatchBuilder signed37(char deviceType, std::uint32_t dataAddress = 0x100) {
    S37PatchBuilder file;
    file.data(dataAddress, {1, 2, 3}).deviceSignature(deviceType);
    return file;
}

S37PatchBuilder firmwareFile() {
    S37PatchBuilder file;
    file.firmware(1, 0).data(0x100, {1, 2, 3});
    return file;
}

// These arrays must stand above refusedCases: objects of one source file are initialised in the
// order of their definitions, and the table copies them.
const QJsonArray valid64KiB{block(0, "4C08")};
const QJsonArray valid8KiB{block(0, "4C05")};
// Chip version 3 and above: a CX2070x-21Z.
const QJsonArray newerCx2070x{block(0x4B8, "03")};

// Three bytes at 0x1FFE would end at 0x2000, one past the last address of an 8 KiB EEPROM, so even
// a single byte too many is refused. A CX20562 with a blank EEPROM is refused when the patch just
// verifies, though the same chip takes a patch that also writes, because writing prepares it
// first.
const RefusedPatchCase refusedCases[] = {
    {"Cx2070xTakesNoCx2077xFile", chip("cx2070x", valid64KiB), signed37('3'), patchWriteAndVerify,
     StatusWrongDevicePatchFile},
    {"Cx2070x21ZTakesNoFirmwareFile", chip("cx2070x", valid64KiB, newerCx2070x), firmwareFile(),
     PatchVerify, StatusWrongDevicePatchFile},
    {"Cx2077xTakesNoCx2085xFile", chip("cx2077x", valid64KiB), signed37('7'), PatchWrite,
     StatusWrongDevicePatchFile},
    {"Cx2076xTakesNoCx20562File", chip("cx2076x", valid8KiB), signed37('1'), patchWriteAndVerify,
     StatusWrongDevicePatchFile},
    {"Cx2070xFileBeyondTheEeprom", chip("cx2070x", valid64KiB), signed37('2', 0x20000),
     patchWriteAndVerify, StatusSizeConflict},
    {"Cx2076xFileAtTheEepromsEnd", chip("cx2076x", valid8KiB), signed37('5', 0x1FFE),
     patchWriteAndVerify, StatusSizeConflict},
    {"Cx2076xEepromOfUnknownSize", chip("cx2076x", {}), signed37('5'), patchWriteAndVerify,
     StatusSizeConflict},
    {"Cx20562EepromNotYetPrepared", chip("cx20562", {}), signed37('1'), PatchVerify,
     StatusSizeConflict},
};

class RefusedPatch : public EepromPatchOnChip,
                     public testing::WithParamInterface<RefusedPatchCase> {};

TEST_P(RefusedPatch, LeavesTheEepromAsItWas) {
    const RefusedPatchCase& c = GetParam();
    connect(c.device);
    EXPECT_EQ(patch(c.options, c.file), c.status);
    // For the files whose data is meant for 0x100, these three bytes would be there had the patch
    // been written despite its status.
    EXPECT_NE(memory(0, 0x100, 3), (Bytes{1, 2, 3}));
    EXPECT_TRUE(noViolations());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedPatch, testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
