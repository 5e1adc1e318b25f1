/*
 * Builds S37 patch files, runs ApplyPatch's information pass over them and checks the family,
 * type, layout fields and log lines it reports. A table goes through the kinds of file: the
 * contents decide the kind unless one of the last two records holds a known device signature,
 * which overrides them. Separate tests read a firmware file from disk, follow layout fields into
 * ignore ranges, and look for magic bytes that make a file unsafe. Ranges and image bytes live in
 * process-wide state that an information pass starts afresh, so they are checked right after the
 * pass they belong to.
 */
#include "S37PatchFixture.h"

#include "cxaudio/core/StatusCode.h"
#include "tools/s37-patch/S37PatchBuilder.h"
#include "tools/s37-patch/S37RecordText.h"

#include <functional>

using namespace cxaudio;

namespace {

using S37FileTypeTest = S37PatchFixture;

// This layout counts in a firmware file or together with a known device signature. With neither,
// the file reads as a plain CX20562 one and the layout version stays 0.
const S37LayoutBlock layoutS{.signature = 'S',
                             .version = 3,
                             .vendorId = 0x0572,
                             .productId = 0x1410,
                             .revisionId = 0x0102,
                             .serialNumberAddress = 0x0120};
// This layout counts without firmware or signature, as long as its version is not 0. Its values
// differ from those of layoutS throughout, so a mix-up of the two would show.
const S37LayoutBlock layouts{.signature = 's',
                             .version = 2,
                             .vendorId = 0x3F2A,
                             .productId = 0x0A4F,
                             .revisionId = 0x0007,
                             .serialNumberAddress = 0x0140};

// Ordinary data, away from every place that identifies a file.
S37PatchBuilder plainData() {
    S37PatchBuilder builder;
    builder.data(0x200, {1, 2, 3, 4, 5, 6, 7, 8});
    return builder;
}

struct FileKind {
    const char* name;
    // Called when the case runs, so the table holds recipes and the records are built in the test
    // itself.
    std::function<std::vector<std::string>()> lines;
    PatchFileFamily family;
    // Checked beside the family because a family can have more than one type: a CX2070x file is
    // either firmware or a patch.
    PatchFileType type;
    // 0: the layout fields stay as the caller left them.
    std::uint8_t layoutVersion;
    // Text to be found inside a logged line. Where the signature is missing, unknown or one record
    // early, this is the message about the signature, and only the fields above tell the kind.
    const char* typeLog;
};

// Several cases set a signature against the contents to show which one wins. Firmware with
// signature '2' comes out as PatchTypeCx2070xPatch with layout version 3, while a RAM patch with
// the same layout and no signature reports version 0.
const FileKind kinds[] = {
    {"plain data", [] { return plainData().lines(); }, PatchFamilyCx20562, PatchTypeCx20562, 0,
     "ApplyPatch::S37File.FileType: CX20562 (Default)"},
    {"CX2070x firmware with a layout",
     [] { return plainData().firmware(2, 10).layout(layoutS).lines(); }, PatchFamilyCx2070x,
     PatchTypeCx2070xFirmware, 3, "ApplyPatch::S37File.FileType: CX2070x (FW)"},
    {"CX2070x firmware without a layout", [] { return plainData().firmware(1, 5).lines(); },
     PatchFamilyCx2070x, PatchTypeCx2070xFirmware, 0, "ApplyPatch::S37File.FileType: CX2070x (FW)"},
    {"CX2070x RAM patch: its layout does not count",
     [] { return plainData().ramPatch().layout(layoutS).lines(); }, PatchFamilyCx2070x,
     PatchTypeCx2070xPatch, 0, "ApplyPatch::S37File.FileType: CX2070x (Patch)"},
    {"CX20562 patch with an 's' layout", [] { return plainData().layout(layouts).lines(); },
     PatchFamilyCx20562, PatchTypeCx20562, 2, "ApplyPatch::S37File.FileType: CX20562 (Patch)"},
    {"'s' layout of version 0",
     [] {
         // Only the version changes, and that alone drops the layout: the log says Default where
         // version 2 gives Patch.
         S37LayoutBlock block = layouts;
         block.version = 0;
         return plainData().layout(block).lines();
     },
     PatchFamilyCx20562, PatchTypeCx20562, 0, "ApplyPatch::S37File.FileType: CX20562 (Default)"},
    {"'S' layout without firmware", [] { return plainData().layout(layoutS).lines(); },
     PatchFamilyCx20562, PatchTypeCx20562, 0, "ApplyPatch::S37File.FileType: CX20562 (Default)"},
    // A signature overrides what the contents show, and brings the layout in.
    {"signature 1", [] { return plainData().layout(layoutS).deviceSignature('1').lines(); },
     PatchFamilyCx20562, PatchTypeCx20562, 3,
     "ApplyPatch::S37File.FileType: CX20562 (Overwritten by signature)"},
    {"signature 2 over a firmware file",
     [] { return plainData().firmware(1, 0).layout(layoutS).deviceSignature('2').lines(); },
     PatchFamilyCx2070x, PatchTypeCx2070xPatch, 3,
     "ApplyPatch::S37File.FileType: CX2070x (Overwritten by signature)"},
    {"signature 3", [] { return plainData().layout(layoutS).deviceSignature('3').lines(); },
     PatchFamilyCx2077x, PatchTypeCx2077x, 3,
     "ApplyPatch::S37File.FileType: CX2077x (Overwritten by signature)"},
    {"signature 4 over a RAM patch",
     [] { return plainData().ramPatch().layout(layoutS).deviceSignature('4').lines(); },
     PatchFamilyCx2070x, PatchTypeCx2070xPatch, 3,
     "ApplyPatch::S37File.FileType: CX2070x (Overwritten by signature)"},
    {"signature 5", [] { return plainData().layout(layoutS).deviceSignature('5').lines(); },
     PatchFamilyCx2076x, PatchTypeCx2076x, 3,
     "ApplyPatch::S37File.FileType: CX2076x (Overwritten by signature)"},
    {"signature 6", [] { return plainData().layout(layoutS).deviceSignature('6').lines(); },
     PatchFamilyCx2070x, PatchTypeCx2070xPatch, 3,
     "ApplyPatch::S37File.FileType: CX2070x (Overwritten by signature)"},
    {"signature 7", [] { return plainData().layout(layoutS).deviceSignature('7').lines(); },
     PatchFamilyCx2085x, PatchTypeCx2085x, 3,
     "ApplyPatch::S37File.FileType: CX2085x (Overwritten by signature)"},
    {"signature 8", [] { return plainData().layout(layoutS).deviceSignature('8').lines(); },
     PatchFamilyCx2089x, PatchTypeCx2089x, 3,
     "ApplyPatch::S37File.FileType: CX2089x (Overwritten by signature)"},
    {"signature without a layout", [] { return plainData().deviceSignature('7').lines(); },
     PatchFamilyCx2085x, PatchTypeCx2085x, 0,
     "ApplyPatch::S37File.FileType: CX2085x (Overwritten by signature)"},
    {"signature in the record before the last",
     [] {
         // The extra record makes the signature second from last, which is still looked at. With
         // two records after it, as in a later case, it is not found.
         return plainData().layout(layoutS).deviceSignature('3').data(0x300, {9, 9}).lines();
     },
     PatchFamilyCx2077x, PatchTypeCx2077x, 3,
     "ApplyPatch::S37File.DeviceType signature suspected in pre-last record"},
    {"unknown signature keeps the contents' kind",
     [] { return plainData().firmware(1, 0).deviceSignature('9').lines(); }, PatchFamilyCx2070x,
     PatchTypeCx2070xFirmware, 0,
     "ApplyPatch::S37File.DeviceType signature contains unknown device"},
    {"signature byte 0xFF is none",
     [] { return plainData().deviceSignature(static_cast<char>(0xFF)).lines(); },
     PatchFamilyCx20562, PatchTypeCx20562, 0, "ApplyPatch::S37File.DeviceType signature not found"},
    {"signature two records back is none",
     [] { return plainData().deviceSignature('3').data(0x300, {9}).data(0x301, {9}).lines(); },
     PatchFamilyCx20562, PatchTypeCx20562, 0, "ApplyPatch::S37File.DeviceType signature not found"},
    // A last record of "CX" alone has no device byte to read.
    {"\"CX\" without a device byte",
     [] {
         // The record ends right after the two letters, so a device byte would have to come from
         // beyond its data.
         return plainData().data(0x300, {'C', 'X'}).lines();
     },
     PatchFamilyCx20562, PatchTypeCx20562, 0, "ApplyPatch::S37File.DeviceType signature not found"},
};

TEST_F(S37FileTypeTest, BuiltFilesReadBackAsTheirKind) {
    for (const FileKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Without this, a line logged for an earlier kind could satisfy the check for this one.
        logSink.lines.clear();
        const Pass pass = inform(kind.lines());
        ASSERT_EQ(pass.status, StatusOk);
        EXPECT_EQ(pass.info.fileFamily, kind.family);
        EXPECT_EQ(pass.info.fileType, kind.type);
        EXPECT_EQ(pass.info.layoutVersion, kind.layoutVersion);
        EXPECT_TRUE(logged(kind.typeLog));
    }
}

TEST_F(S37FileTypeTest, FirmwareFileRoundTrip) {
    S37PatchBuilder builder;
    // The serial number has to sit at the address named in layoutS, 0x120, for the layout to point
    // at it.
    builder.firmware(2, 7).layout(layoutS).serialNumber(0x120, "SN0042");
    const Pass pass = informFromFile(builder.text());
    ASSERT_EQ(pass.status, StatusOk);
    EXPECT_EQ(pass.info.size, sizeof(PatchFileInfo));
    // The builder's lines include one end record, which is counted apart from the data records.
    EXPECT_EQ(pass.info.dataRecordCount, builder.lines().size() - 1);
    EXPECT_EQ(pass.info.endRecordCount, 1u);
    // 55 bytes in all. The 14 are the serial number: 2 bytes and then 2 for each of its six
    // characters, 2 + 2 * 6.
    EXPECT_EQ(pass.info.dataByteCount, 13u + 2u + 26u + 14u);
    // The serial number ends at 0x120 + 13 = 301, so the highest address comes from another
    // record.
    EXPECT_EQ(pass.info.highestAddress, 1042u);
    EXPECT_EQ(pass.info.layoutSignature, 'S');
    EXPECT_EQ(pass.info.vendorId, 0x0572);
    EXPECT_EQ(pass.info.productId, 0x1410);
    EXPECT_EQ(pass.info.revisionId, 0x0102);
    EXPECT_EQ(pass.info.serialNumberAddress, 0x120);
    EXPECT_EQ(pass.info.serialNumberLength, 14);
    EXPECT_EQ(pass.info.firmwareMajor, 2);
    EXPECT_EQ(pass.info.firmwareMinor, 7);
    EXPECT_EQ(pass.info.magicByteCount, 0u);
}

// A file whose layout comes from a signature keeps the serial number and what points to it.
TEST_F(S37FileTypeTest, LayoutFieldsBecomeIgnoreRanges) {
    const Pass pass = inform(
        S37PatchBuilder().layout(layoutS).serialNumber(0x120, "AB12").deviceSignature('7').lines());
    ASSERT_EQ(pass.status, StatusOk);
    // One range each for the application status, the field that points to the serial number, and
    // the serial number itself.
    EXPECT_EQ(ProcessPatchState().ignoreRanges.Count(), 3u);
    // Four characters take 2 + 2 * 4 = 10 bytes, 0xA, so the range ends at 0x120 + 10 - 1 = 0x129.
    // Both ends belong to it.
    EXPECT_TRUE(logged("ApplyPatch::IgnoreRange: 0xA [0x120 (288) => 0x129 (297)]"));
    // The probes sit on either side of the ranges' edges. A run touches a range when any of its
    // bytes lies inside: 44 with length 12 ends at 55 and misses, while 55 with length 2 reaches
    // 56 and hits.
    const struct {
        std::uint32_t first;
        std::uint32_t length;
        bool touches;
    } probes[] = {{42, 1, false}, {43, 1, true},     {44, 12, false},  {55, 2, true},
                  {58, 1, false}, {0x11F, 1, false}, {0x129, 1, true}, {0x12A, 100, false}};
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.first);
        EXPECT_EQ(TouchesIgnoreRange(probe.first, probe.length), probe.touches);
    }
}

TEST_F(S37FileTypeTest, LayoutWithoutSerialNumberProtectsOnlyTheApplicationStatus) {
    S37LayoutBlock block = layouts;
    // Address 0 means that there is no serial number, so neither the string nor the field pointing
    // to it gets a range, and one range is left of three.
    block.serialNumberAddress = 0;
    ASSERT_EQ(inform(S37PatchBuilder().layout(block).lines()).status, StatusOk);
    EXPECT_EQ(ProcessPatchState().ignoreRanges.Count(), 1u);
    EXPECT_FALSE(logged("ApplyPatch(Ignore serial number string)"));
}

// Each information pass starts afresh: ranges and image bytes of the last file do not carry
// over, and a file that failed adds no ranges.
TEST_F(S37FileTypeTest, FailedPassAddsNoIgnoreRanges) {
    // Succeeds and leaves ranges in the process-wide state, which the failing pass below has to
    // clear.
    ASSERT_EQ(inform(S37PatchBuilder().layout(layouts).lines()).status, StatusOk);
    std::vector<std::string> lines = S37PatchBuilder().layout(layouts).lines();
    // Added behind the complete file, so the layout has already been read when the pass fails.
    // Ranges made while reading, rather than after success, would show up in the count.
    lines.push_back("S0");
    const Pass pass = inform(lines);
    EXPECT_EQ(pass.status, StatusInvalidPatchFile);
    EXPECT_EQ(ProcessPatchState().ignoreRanges.Count(), 0u);
    // What was read is still identified.
    EXPECT_EQ(pass.info.layoutVersion, 2);
}

// 0x4C where the chip takes an EEPROM's magic byte: addresses with low bits 00001, and 32.
TEST_F(S37FileTypeTest, MagicBytesMakeACx20562FileUnsafe) {
    // With 0x4C at every address from 0 to 63, the address alone decides what counts.
    const std::vector<std::uint8_t> magic(64, 0x4C);
    const Pass pass = inform(S37PatchBuilder().data(0, magic).lines());
    EXPECT_EQ(pass.status, StatusUnsafePatchFile);
    // 1, 32 and 33.
    EXPECT_EQ(pass.info.magicByteCount, 3u);
    // This is the last of the three, so the pass goes on looking after the first hit.
    EXPECT_TRUE(logged("WARN:ApplyPatch(Magic byte [0x4C]): 0x21 (33)"));
    EXPECT_TRUE(loggedError("Failed to program S37 record: 0x22 (34)"));
}

TEST_F(S37FileTypeTest, MagicBytesCountOnlyInCx20562FilesOnEeprom) {
    // Placed at 0x40, the 0x4C falls on 0x41, binary 1000001, whose low five bits are 00001. The
    // place would count, so only the kind of file in the first pass and the memory type in the
    // second keep the total at 0.
    const std::vector<std::uint8_t> magic{0, 0x4C};
    const Pass firmware = inform(S37PatchBuilder().firmware(1, 0).data(0x40, magic).lines());
    EXPECT_EQ(firmware.status, StatusOk);
    EXPECT_EQ(firmware.info.magicByteCount, 0u);

    const Pass otherMemory = inform(S37PatchBuilder().data(0x40, magic).lines(), 1);
    EXPECT_EQ(otherMemory.status, StatusOk);
    EXPECT_EQ(otherMemory.info.magicByteCount, 0u);

    // Here the place makes the difference: 0x4C stands at 0x40, 0x42 and 0x43, while 0x41, the
    // address that would count, holds 0.
    const Pass otherPlaces = inform(S37PatchBuilder().data(0x40, {0x4C, 0, 0x4C, 0x4C}).lines());
    EXPECT_EQ(otherPlaces.status, StatusOk);
}

} // namespace
