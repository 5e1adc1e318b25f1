/*
 * Checks how ApplyPatch reads single S37 lines, using the fixture's in-memory information pass.
 * One record worked out by hand is matched against the builder's output and then serves as the
 * base for variants that must be accepted and for some that must be refused. A malformed line has
 * to log its own reason as well as the general failure, and the last test shows that reading stops
 * there.
 */
#include "S37PatchFixture.h"

#include "cxaudio/core/StatusCode.h"
#include "tools/s37-patch/S37RecordText.h"

using namespace cxaudio;

namespace {

using S37LineTest = S37PatchFixture;

// One byte, 0xAB at 0x1000; its sum 0x06 + 0x00 + 0x00 + 0x10 + 0x00 + 0xAB + 0x3E is 0xFF.
const std::string example = "S30600001000AB3E";

TEST_F(S37LineTest, BuilderWritesTheExampleRecord) {
    // The count 06 covers four address bytes, one data byte and the checksum. Matching a record
    // worked out by hand keeps the builder from being checked only against the reader.
    EXPECT_EQ(s37DataLine(0x1000, {0xAB}), example);
}

TEST_F(S37LineTest, ExampleRecordWritesItsByte) {
    const Pass pass = inform({example});
    ASSERT_EQ(pass.status, StatusOk);
    EXPECT_EQ(image().ByteAt(0x1000), 0xAB);
    EXPECT_EQ(pass.info.dataRecordCount, 1u);
    EXPECT_EQ(pass.info.dataByteCount, 1u);
    EXPECT_EQ(pass.info.highestAddress, 0x1000u);
}

// Forms that read as records: how they are written does not change what they hold.
TEST_F(S37LineTest, AcceptedForms) {
    struct Form {
        const char* name;
        std::string line;
        std::uint32_t dataRecords;
        std::uint32_t endRecords;
    };
    // Count 5 leaves no room for data: four address bytes and the checksum, with 05 + 10 + EA =
    // FF. It still counts as a data record.
    const Form forms[] = {
        {"count 5: address and checksum only", "S30500001000EA", 1, 0},
        {"lower-case record type", withFault(example, S37Fault::LowerCaseStart), 1, 0},
        {"lower-case hex digits", withFault(example, S37Fault::LowerCaseHex), 1, 0},
        {"CR LF line end", example + "\r\n", 1, 0},
        {"end record", s37EndLine(), 0, 1},
        // End records are only counted, whatever follows their type.
        {"end record of any content", "S7 anything", 0, 1},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const Pass pass = inform({form.line});
        EXPECT_EQ(pass.status, StatusOk);
        EXPECT_EQ(pass.info.dataRecordCount, form.dataRecords);
        EXPECT_EQ(pass.info.endRecordCount, form.endRecords);
    }
}

// A full record (250 data bytes, 514 characters) followed by characters up to `length`.
std::string fullRecordPaddedTo(std::size_t length, char padding) {
    // 250 data bytes, four address bytes and the checksum make 255, the most that two hex digits
    // of count can hold.
    std::string line = s37DataLine(0x100, std::vector<std::uint8_t>(250, 0x5A));
    // The length must be at least 514, since resize would otherwise cut the record instead of
    // padding it.
    line.resize(length, padding);
    return line;
}

TEST_F(S37LineTest, MalformedLinesAreInvalidPatchFiles) {
    struct Malformed {
        const char* name;
        std::string line;
        const char* reason;
    };
    // Counts 4 and 0 come with checksums that fit, 04 + 10 + EB = FF, so only the size is wrong.
    // Count 0F asks for 15 - 5 = 10 data bytes where two are left and fails in the payload, while
    // a count one too high takes 3E as data and then finds no checksum.
    const Malformed cases[] = {
        {"header record", "S00F000068656C6C6F202020202000003C", "ApplyPatch(invalid 'S')"},
        {"16-bit data record", "S1130000285F245F2212226A000424290008237C2A",
         "ApplyPatch(invalid 'S')"},
        {"empty line", "", "ApplyPatch(invalid 'S')"},
        {"no record type", "S", "ApplyPatch(invalid 'S')"},
        {"not a record", "Hello", "ApplyPatch(invalid 'S')"},
        {"count not hex", "S3G600001000AB3E", "ApplyPatch(invalid size part)"},
        {"count cut", "S30", "ApplyPatch(invalid size part)"},
        {"count 4", "S30400001000EB", "ApplyPatch(size is too small)"},
        {"count 0", "S30000001000EF", "ApplyPatch(size is too small)"},
        {"address not hex", "S306000010X0AB3E", "ApplyPatch(invalid Address part)"},
        {"address cut", "S3060000", "ApplyPatch(invalid Address part)"},
        {"data not hex", "S30600001000A-3E", "ApplyPatch(invalid Payload part)"},
        {"count above the data", "S30F00001000AB3E", "ApplyPatch(invalid Payload part)"},
        {"line ends before the checksum", "S30600001000AB", "ApplyPatch(invalid Checksum part)"},
        {"count one above the line", withFault(example, S37Fault::WrongCount),
         "ApplyPatch(invalid Checksum part)"},
        {"checksum not hex", "S30600001000ABZZ", "ApplyPatch(invalid Checksum part)"},
        {"wrong checksum", withFault(example, S37Fault::BadChecksum),
         "ApplyPatch(Bad Checksum): 0x3F (63) -> 0x3E (62)"},
        {"character after the checksum", withFault(example, S37Fault::Tail),
         "ApplyPatch(tail detected)"},
        {"blank after the checksum", example + " \r\n", "ApplyPatch(tail detected)"},
        // Only the length gives these away: what was kept of them is a valid record.
        {"line ends past 524 characters", fullRecordPaddedTo(530, '\r'),
         "ApplyPatch(tail detected)"},
        {"line of 100000 hex digits", fullRecordPaddedTo(100000, 'F'), "ApplyPatch(tail detected)"},
    };
    for (const Malformed& malformed : cases) {
        SCOPED_TRACE(malformed.name);
        // Keeps a reason logged for an earlier case from passing for this one.
        errorSink.lines.clear();
        EXPECT_EQ(inform({example, malformed.line, example}).status, StatusInvalidPatchFile);
        EXPECT_TRUE(loggedError(malformed.reason));
        EXPECT_TRUE(loggedError("Failed to program S37 record: 0x1E (30)"));
    }
}

TEST_F(S37LineTest, FailureLogsTheOffendingLineAndEndsTheLoop) {
    const Pass pass = inform({example, "S30400001000EB", s37DataLine(0x20, {1, 2})});
    EXPECT_EQ(pass.status, StatusInvalidPatchFile);
    EXPECT_TRUE(loggedError("S30400001000EB"));
    // The record after the failed line is not read.
    EXPECT_EQ(pass.info.dataRecordCount, 1u);
    // Had the third record been read, this byte would be 1.
    EXPECT_EQ(image().ByteAt(0x20), 0);
    // The closing line is logged even though the pass failed.
    EXPECT_EQ(logSink.lines.back(), "S37:ApplyPatch(end)\r\n");
}

} // namespace
