/*
 * Applies S37 patches to a simulated CX2070x and compares its EEPROM, the transfer result and the
 * log with what the patch should have done. A test connects a chip, builds a patch and hands its
 * lines to the device through the fixture, which passes them on as C strings. Options choose
 * between writing, verifying and, with neither, a pass that only gathers information. Some tests
 * apply several patches to one connected chip, because what an earlier pass found or wrote matters
 * to the next.
 */
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "cxaudio/s37/PatchFileInfo.h"
#include "testsupport/conexant/ChipMemory.h"
#include "tools/s37-patch/S37PatchBuilder.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace cxaudio;
using conexant_machine::HidDevice;

namespace {

constexpr std::uint32_t writeAndVerify = PatchWrite | PatchVerify;

QString hex(const Bytes& bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()))
            .toHex());
}

// A CX2070x whose 64 KiB EEPROM is blank but for the blocks given.
HidDevice cx2070x(const QJsonArray& eepromBlocks = {}) {
    HidDevice chip;
    // Memory 0 is the EEPROM that the patches go to. Memory 1 is filled with 0.
    chip.chip = {
        {"kind", "cx2070x"},
        {"memories", QJsonObject{{"0", QJsonObject{{"size", 65536}, {"blocks", eepromBlocks}}},
                                 {"1", QJsonObject{{"fill", 0}}}}}};
    return chip;
}

class ApplyPatchOnChip : public ChipMemory {
protected:
    std::int32_t apply(std::uint32_t options, const S37PatchBuilder& patch,
                       CxTransferResult* result = nullptr) {
        return applyLines(options, patch.lines(), result);
    }

    std::int32_t applyLines(std::uint32_t options, std::vector<std::string> recordLines,
                            CxTransferResult* result = nullptr) {
        // The lines are moved into the fixture before pointers to them are taken. Moving them
        // afterwards could leave pointers to short strings dangling, as those may be stored inside
        // the string object.
        lines = std::move(recordLines);
        std::vector<const char*> pointers;
        for (const std::string& line : lines)
            pointers.push_back(line.c_str());
        return device->ApplyPatch(0, options, nullptr, pointers.data(),
                                  static_cast<std::uint32_t>(pointers.size()), result);
    }

    Bytes eeprom(std::uint32_t address, std::size_t count) const {
        return memory(0, address, count);
    }

    // Searches all lines collected so far, not just those of the last patch, since the fixture
    // does not clear them between two calls.
    bool logged(const std::string& text) const {
        for (const std::string& line : logSink.lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<std::string> lines;
};

TEST_F(ApplyPatchOnChip, WriteAndVerifyLeaveThePatchInTheEepromAndNothingElse) {
    connect(cx2070x());
    const Bytes low = counting(300, 0x10);
    const Bytes high = counting(45, 0x80);
    S37PatchBuilder patch;
    // The 300 bytes make nine records of 32 and one of 12, the 45 bytes one of 32 and one of 13.
    // The count expected below is of bytes, 300 + 45 = 345, not of records.
    patch.recordBytes(32).data(0x100, low).data(0x8000, high);
    CxTransferResult result;
    ASSERT_EQ(apply(writeAndVerify, patch, &result), StatusOk);
    EXPECT_EQ(result.transferredCount, 345u);
    EXPECT_EQ(result.mismatchCount, 0u);
    EXPECT_EQ(result.verified, 1u);

    EXPECT_EQ(eeprom(0x100, 300), low);
    EXPECT_EQ(eeprom(0x8000, 45), high);
    // The three gaps around the patched ranges, 0 to 0xFF, 0x22C to 0x7FFF and 0x802D to 0xFFFF,
    // have to read as blank 0xFF. Together with the two ranges they cover the whole EEPROM.
    EXPECT_EQ(eeprom(0, 0x100), Bytes(0x100, 0xFF));
    EXPECT_EQ(eeprom(0x100 + 300, 0x8000 - 0x100 - 300), Bytes(0x8000 - 0x100 - 300, 0xFF));
    EXPECT_EQ(eeprom(0x8000 + 45, 0x10000 - 0x8000 - 45), Bytes(0x10000 - 0x8000 - 45, 0xFF));
    // A pass that only verifies finds the same bytes again.
    EXPECT_EQ(apply(PatchVerify, patch), StatusOk);
}

// The chip is blank but for 0xAA at 0x205. Of the sixteen 0xFF bytes expected from 0x200 on, just
// that one differs, so the list has one entry and the next one stays unmarked.
TEST_F(ApplyPatchOnChip, VerifyListsTheMismatchAndFails) {
    connect(cx2070x(QJsonArray{QJsonObject{{"address", "0x205"}, {"hex", "AA"}}}));
    S37PatchBuilder patch;
    patch.data(0x200, Bytes(16, 0xFF));
    CxTransferResult result;
    EXPECT_EQ(apply(PatchVerify, patch, &result), StatusVerificationFailed);
    EXPECT_EQ(result.mismatchCount, 1u);
    EXPECT_EQ(result.verified, 1u);
    EXPECT_EQ(result.verifiedBytes[0].mismatch, 1u);
    EXPECT_EQ(result.verifiedBytes[0].address, 0x205u);
    EXPECT_EQ(result.verifiedBytes[0].written, 0xFF);
    EXPECT_EQ(result.verifiedBytes[0].readBack, 0xAA);
    EXPECT_EQ(result.verifiedBytes[1].mismatch, 0u);
    EXPECT_TRUE(logged("ApplyPatch(verification failed - byte)"));
}

// A later record for the same address that finds its byte takes the mismatch back.
TEST_F(ApplyPatchOnChip, LaterMatchCorrectsAListedMismatch) {
    connect(cx2070x(QJsonArray{QJsonObject{{"address", "0x205"}, {"hex", "AA"}}}));
    S37PatchBuilder patch;
    patch.data(0x200, Bytes(16, 0xFF)).data(0x205, {0xAA});
    CxTransferResult result;
    EXPECT_EQ(apply(PatchVerify, patch, &result), StatusOk);
    EXPECT_EQ(result.mismatchCount, 0u);
    // The entry stays in its place in the list and only its mark is taken back, so a reader has to
    // look at the mark of each entry.
    EXPECT_EQ(result.verifiedBytes[0].mismatch, 0u);
    EXPECT_TRUE(logged("ApplyPatch(corrected - byte)"));
}

// The order matters: the pass without options finds the ranges, and the protected write on the
// same device then leaves them out. The device's serial number and the patch's SN0001 both have
// six characters, so they cover the same bytes, and a write that got through would show.
TEST_F(ApplyPatchOnChip, ProtectedSerialNumberIsNeitherWrittenNorVerified) {
    // The device's own serial number, its pointer and its application status.
    const Bytes ownSerial{14, 3, 'D', 0, 'E', 0, 'V', 0, '0', 0, '0', 0, '7', 0};
    connect(cx2070x(QJsonArray{QJsonObject{{"address", 43}, {"hex", "01"}},
                               QJsonObject{{"address", 56}, {"hex", "8001"}},
                               QJsonObject{{"address", "0x100"}, {"hex", hex(ownSerial)}}}));
    // The chip has status 1 at address 43, so the 0 given here would be seen there if it were
    // written.
    S37LayoutBlock layout;
    layout.serialNumberAddress = 0x100;
    layout.applicationStatus = 0;
    S37PatchBuilder patch;
    patch.layout(layout)
        .serialNumber(0x100, "SN0001")
        .data(0x400, counting(20, 1))
        .deviceSignature('2');
    // The information pass finds what to protect.
    ASSERT_EQ(apply(0, patch), StatusOk);

    constexpr std::uint32_t protectedWrite = writeAndVerify | PatchProtectIgnoreRanges;
    ASSERT_EQ(apply(protectedWrite, patch), StatusOk);
    EXPECT_TRUE(logged("ApplyPatch(should split)"));
    EXPECT_TRUE(logged("ApplyPatch(ignoring)"));
    // The bytes at 43, at 56 and from 0x100 on are still the device's own.
    EXPECT_EQ(eeprom(43, 1), Bytes{1});
    EXPECT_EQ(eeprom(56, 2), (Bytes{0x80, 0x01}));
    EXPECT_EQ(eeprom(0x100, ownSerial.size()), ownSerial);
    // The rest of the layout block and the data around it are the patch's.
    EXPECT_EQ(eeprom(41, 2), (Bytes{'S', 1}));
    // Addresses 44 to 55 lie between the two protected fields. They were blank 0xFF before, so
    // zeros show that the record was split around the fields and not dropped as a whole.
    EXPECT_EQ(eeprom(44, 12), Bytes(12, 0));
    EXPECT_EQ(eeprom(0x400, 20), counting(20, 1));

    // The device's own bytes still differ from the patch. With the protection option the
    // difference is logged and ignored; without it the same patch fails.
    EXPECT_EQ(apply(PatchVerify | PatchProtectIgnoreRanges, patch), StatusOk);
    EXPECT_TRUE(logged("ApplyPatch(verification failed - byte - ignored)"));
    EXPECT_EQ(apply(PatchVerify, patch), StatusVerificationFailed);
}

// What the callback was told, and at which call it is to stop the patch, counted from 1. With 0 it
// does not stop, because the count is at least 1 when the two are compared.
struct ProgressCalls {
    std::vector<std::uint32_t> processed;
    std::size_t stopAt = 0;
};

int recordProgress(void* context, std::uint32_t processed, CxTransferResult*) {
    auto* calls = static_cast<ProgressCalls*>(context);
    calls->processed.push_back(processed);
    return calls->processed.size() == calls->stopAt ? 1 : 0;
}

TEST_F(ApplyPatchOnChip, ProgressIsToldAfterEachRecordAndCanStopThePatch) {
    connect(cx2070x());
    S37PatchBuilder patch;
    // 40 bytes make records of 16, 16 and 8. The end record is left out so that the record added
    // below comes last.
    patch.recordBytes(16).data(0x300, counting(40, 1)).withoutEndRecord();
    std::vector<std::string> recordLines = patch.lines();
    // A record without data: it writes nothing, and is a record all the same.
    recordLines.push_back("S30500000500F5");
    ProgressCalls calls;
    device->SetProgressCallback(&calls, recordProgress);
    ASSERT_EQ(applyLines(writeAndVerify, recordLines), StatusOk);
    // The figure is the running total of bytes. The record without data is reported too, which
    // gives 40 a second time.
    EXPECT_EQ(calls.processed, (std::vector<std::uint32_t>{16, 32, 40, 40}));
    EXPECT_EQ(eeprom(0x300, 40), counting(40, 1));

    // The device still holds the address of this object, so it is refilled in place and the
    // callback need not be set again.
    calls = {{}, 2};
    S37PatchBuilder next;
    next.recordBytes(16).data(0x600, counting(48, 0x60));
    EXPECT_EQ(apply(PatchWrite, next), StatusAborted);
    EXPECT_EQ(calls.processed, (std::vector<std::uint32_t>{16, 32}));
    // The callback is asked after a record is written, so stopping at the second call leaves 32
    // bytes in the EEPROM. The third record, at 0x620, is not written.
    EXPECT_EQ(eeprom(0x600, 32), counting(32, 0x60));
    EXPECT_EQ(eeprom(0x620, 16), Bytes(16, 0xFF));
}

} // namespace
