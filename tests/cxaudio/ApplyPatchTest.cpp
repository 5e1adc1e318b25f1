/*
 * Runs ApplyPatch over S37 records from memory lines or from a file and checks its status, its
 * log, the reported PatchFileInfo and the memory image it fills. With options 0 a pass only
 * gathers information; with PatchWrite or PatchVerify it also hands data records to a step, here a
 * RecordingStep in place of a device. The image and the ignore ranges outlive a pass, so a test
 * that runs several depends on their order. A pass ends at the first line that fails, and what it
 * counted before that stays in the result.
 */
#include "S37PatchFixture.h"

#include "cxaudio/core/StatusCode.h"
#include "tools/s37-patch/S37PatchBuilder.h"
#include "tools/s37-patch/S37RecordText.h"

#include <algorithm>
#include <cstring>

using namespace cxaudio;

namespace {

using ApplyPatchTest = S37PatchFixture;

// Keeps the address and length of each record a write or verify pass hands it, and fails at
// the record `failAt` (counted from 0) when asked to.
class RecordingStep : public S37RecordStep {
public:
    std::int32_t Process(const S37Record& record) override {
        records.push_back({record.address, record.dataLength});
        // The record is stored first, so the size is one above its index: with failAt 1 the second
        // call fails, at size 2. The default SIZE_MAX + 1 wraps to 0, a size that cannot occur
        // after a push, so such a step does not fail.
        return records.size() == failAt + 1 ? failure : StatusOk;
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> records;
    std::size_t failAt = SIZE_MAX;
    std::int32_t failure = StatusDeviceWriteError;
};

TEST_F(ApplyPatchTest, LogsItsStartOptionsAndEnd) {
    ASSERT_EQ(inform({s37EndLine()}).status, StatusOk);
    // Must stop the test here, as the lines are indexed next.
    ASSERT_GE(logSink.lines.size(), 3u);
    EXPECT_EQ(logSink.lines[0], "S37:ApplyPatch(start)\r\n");
    EXPECT_EQ(logSink.lines[1], "S37:ApplyPatch(options): 0x0 (0)\r\n");
    EXPECT_EQ(logSink.lines.back(), "S37:ApplyPatch(end)\r\n");
    EXPECT_TRUE(errorSink.lines.empty());
}

TEST_F(ApplyPatchTest, TakesExactlyOneSource) {
    const std::string line = s37EndLine();
    const char* lines[] = {line.c_str()};
    const WCHAR path[] = L"patch.s37";
    struct Sources {
        const char* name;
        const WCHAR* path;
        const char* const* lines;
        std::uint32_t count;
    };
    // A path and lines exclude each other, and lines need a count above zero. These calls must be
    // refused before any record is read.
    const Sources invalid[] = {
        {"path and lines", path, lines, 1},
        {"neither", nullptr, nullptr, 0},
        {"lines without a count", nullptr, lines, 0},
    };
    for (const Sources& sources : invalid) {
        SCOPED_TRACE(sources.name);
        PatchFileInfo info;
        EXPECT_EQ(ApplyPatch(0, 0, sources.path, sources.lines, sources.count, &info, nullptr),
                  StatusInvalidOperation);
        // Nothing was read, so nothing is reported.
        EXPECT_EQ(info.fileFamily, 0xFFFFFFFFu);
    }
}

TEST_F(ApplyPatchTest, FileAndLinesGiveTheSameInformation) {
    S37PatchBuilder builder;
    builder.firmware(1, 5).deviceSignature('3');
    const Pass fromLines = inform(builder.lines());
    const Pass fromFile = informFromFile(builder.text());
    ASSERT_EQ(fromLines.status, StatusOk);
    ASSERT_EQ(fromFile.status, StatusOk);
    // Compares the whole struct byte by byte, so a field added later is covered without a change
    // here.
    EXPECT_EQ(std::memcmp(&fromLines.info, &fromFile.info, sizeof(PatchFileInfo)), 0);
}

TEST_F(ApplyPatchTest, LastLineWithoutLineEndIsRead) {
    const Pass pass = informFromFile("S30600001000AB3E\nS30600001001CD1B");
    EXPECT_EQ(pass.status, StatusOk);
    EXPECT_EQ(pass.info.dataRecordCount, 2u);
    EXPECT_EQ(image().ByteAt(0x1001), 0xCD);
}

TEST_F(ApplyPatchTest, FileEndingInsideARecordIsInvalid) {
    // The 40 bytes do not fit one 16-byte record, and half of the text stops in the middle of a
    // line, so the payload is shorter than its count byte says.
    const std::string text = S37PatchBuilder().data(0x100, std::vector<std::uint8_t>(40, 7)).text();
    const Pass pass = informFromFile(text.substr(0, text.size() / 2));
    EXPECT_EQ(pass.status, StatusInvalidPatchFile);
    EXPECT_TRUE(loggedError("ApplyPatch(invalid Payload part)"));
}

TEST_F(ApplyPatchTest, OverlongLinesInAFileAreInvalidWhereverTheyAre) {
    const std::string record = s37DataLine(0x10, {1, 2, 3});
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"a long last line", record + "\n" + std::string(200000, '0')},
        {"a long line between records",
         record + "\n" + record + std::string(3000, '\r') + "\n" + record + "\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const Pass pass = informFromFile(file.text);
        EXPECT_EQ(pass.status, StatusInvalidPatchFile);
        EXPECT_EQ(pass.info.dataRecordCount, 1u);
    }
}

// A zero byte is a character like any other: the line that holds it is no record, wherever the
// byte sits, and is never skipped.
TEST_F(ApplyPatchTest, ZeroBytesMakeALineInvalidWhereverTheyAre) {
    const std::string record = s37DataLine(0x10, {1, 2, 3});
    // Built by count, because a string made from the literal "\0" would stop at the zero byte and
    // be empty.
    const std::string zero(1, '\0');
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"a record after a zero byte", record + "\n" + zero + record + "\n" + s37EndLine()},
        {"a zero byte alone", record + "\n" + zero + "\n" + s37EndLine()},
        {"a zero byte as the last line", record + "\n" + zero},
        {"a zero byte inside a record",
         record + "\n" + record.substr(0, 6) + zero + record.substr(6) + "\n" + s37EndLine()},
        {"a zero byte after a record", record + "\n" + record + zero + "\n" + s37EndLine()},
    };
    // Only the first record may count. A reader that treated the zero byte as the end of a string
    // would take the lone zero byte for an empty line, or accept the record in front of it.
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const Pass pass = informFromFile(file.text);
        EXPECT_EQ(pass.status, StatusInvalidPatchFile);
        EXPECT_EQ(pass.info.dataRecordCount, 1u);
    }
}

TEST_F(ApplyPatchTest, MissingFileCannotBeOpened) {
    const std::wstring missing = file.path().wstring() + L".missing";
    PatchFileInfo info;
    EXPECT_EQ(ApplyPatch(0, 0, missing.c_str(), nullptr, 0, &info, nullptr), StatusFileOpenError);
    EXPECT_TRUE(loggedError("ApplyPatch::fopen"));
    // The second message carries the returned status, 0x1A or 26, even though no record was
    // reached.
    EXPECT_TRUE(loggedError("Failed to program S37 record: 0x1A (26)"));
}

// Windows does not open a folder as a file; elsewhere it opens, and reading it fails.
TEST_F(ApplyPatchTest, FolderIsNoPatchFile) {
    PatchFileInfo info;
    const std::int32_t status = ApplyPatch(
        0, 0, std::filesystem::temp_directory_path().wstring().c_str(), nullptr, 0, &info, nullptr);
    if (status == StatusFileOpenError) {
        EXPECT_TRUE(loggedError("ApplyPatch::fopen"));
    } else {
        EXPECT_EQ(status, StatusFileReadError);
        EXPECT_TRUE(loggedError("ApplyPatch::fgets"));
    }
}

TEST_F(ApplyPatchTest, FailedLineIsLoggedWithoutItsLineEnd) {
    // The count 04 covers the address alone and leaves no room for the checksum, so the line is
    // invalid although EB is the complement of 04 + 10.
    EXPECT_EQ(informFromFile("S30400001000EB\r\n").status, StatusInvalidPatchFile);
    const auto failedLine = [](const std::string& line) {
        // The one line end expected here is the log's own. Had the failed line kept its own, two
        // would follow the record and this ending would not match.
        return line.ends_with("): S30400001000EB\r\n");
    };
    EXPECT_TRUE(std::any_of(errorSink.lines.begin(), errorSink.lines.end(), failedLine));
}

TEST_F(ApplyPatchTest, ThousandsOfRecords) {
    constexpr std::uint32_t records = 5000;
    // The builder puts 16 bytes in a record, so 80000 bytes make 5000 records and the last byte is
    // at 0x10000 + 80000 - 1 = 0x2387F.
    const std::vector<std::uint8_t> data(records * 16, 0x11);
    const Pass pass = informFromFile(S37PatchBuilder().data(0x10000, data).text());
    ASSERT_EQ(pass.status, StatusOk);
    EXPECT_EQ(pass.info.dataRecordCount, records);
    EXPECT_EQ(pass.info.dataByteCount, records * 16);
    EXPECT_EQ(pass.info.highestAddress, 0x10000u + records * 16 - 1);
}

// The highest address is that of the last data byte, computed without wrapping: a record
// that runs past 32 bits reports the top of the address space, so that no memory size check
// takes it for a small file. Its bytes land nowhere in the image.
TEST_F(ApplyPatchTest, RecordsNearTheTopOfTheAddressSpace) {
    // Four bytes from 0xFFFFFFFE would end at 0x100000001, which wraps to 1 in 32 bits; the report
    // must stay at 0xFFFFFFFF. 250 bytes are the most a record can hold, since 4 + 250 + 1 is the
    // largest count byte, 255.
    const struct {
        const char* name;
        std::uint32_t address;
        std::vector<std::uint8_t> data;
        std::uint32_t highest;
    } records[] = {
        {"ends below 2^32", 0xFFFFFFF0, {1, 2}, 0xFFFFFFF1},
        {"ends at 2^32 - 1", 0xFFFFFFFE, {1, 2}, 0xFFFFFFFF},
        {"runs past 2^32", 0xFFFFFFFE, {0x4C, 0x4C, 0x4C, 0x4C}, 0xFFFFFFFF},
        {"full record past 2^32", 0xFFFFFF10, std::vector<std::uint8_t>(250, 0x11), 0xFFFFFFFF},
        // Without data nothing is written: the address minus one would wrap.
        {"no data at 0", 0, {}, 0},
    };
    for (const auto& record : records) {
        SCOPED_TRACE(record.name);
        const Pass pass = inform({s37DataLine(record.address, record.data)});
        EXPECT_EQ(pass.status, StatusOk);
        EXPECT_EQ(pass.info.highestAddress, record.highest);
        EXPECT_EQ(pass.info.magicByteCount, 0u);
        // Wrapped addresses would put bytes at the bottom of the image, so that is where stray
        // writes are looked for.
        for (std::uint32_t address = 0; address < 0x40; ++address)
            EXPECT_EQ(image().ByteAt(address), 0) << address;
    }
}

TEST_F(ApplyPatchTest, HighestAddressIsTheLargestOfAnyRecord) {
    // The first record ends at 0x2000 + 3 - 1 = 0x2002. The later ones end lower, so taking the
    // last record's end would give 0x1FFF.
    const Pass pass =
        inform({s37DataLine(0x2000, {1, 2, 3}), s37DataLine(0x100, {4}), s37DataLine(0x1FFF, {5})});
    EXPECT_EQ(pass.info.highestAddress, 0x2002u);
}

// Bytes at 8192 and above are counted but not kept.
TEST_F(ApplyPatchTest, ImageKeepsTheFirst8KiB) {
    // The record straddles the limit: two bytes lie below 0x2000 and are kept, and the other two
    // only add to the count.
    const Pass pass = inform({s37DataLine(0x1FFE, {1, 2, 3, 4})});
    EXPECT_EQ(pass.info.dataByteCount, 4u);
    EXPECT_EQ(image().ByteAt(0x1FFE), 1);
    EXPECT_EQ(image().ByteAt(0x1FFF), 2);
    EXPECT_EQ(image().ByteAt(0x2000), 0);
}

// The caller's record as raw bytes, with room after it that must stay as it was.
class CallersRecord {
public:
    explicit CallersRecord(std::uint32_t declaredSize) {
        // The filler shows which words were written: a word that still reads 0xEEEEEEEE was left
        // alone. The declared size goes in afterwards, as the first word of the record, where
        // ApplyPatch looks for it.
        std::memset(bytes, 0xEE, sizeof bytes);
        std::memcpy(bytes, &declaredSize, sizeof declaredSize);
    }
    std::uint32_t word(std::size_t offset) const {
        std::uint32_t value = 0;
        // Copied byte by byte, because a byte array need not be aligned for a 32-bit read.
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }

    std::uint8_t bytes[sizeof(PatchFileInfo) + 8];
};

TEST_F(ApplyPatchTest, ResultRecordReceivesAtMostTheSizeItDeclares) {
    const std::string line = s37DataLine(0x100, {1, 2});
    const char* lines[] = {line.c_str(), line.c_str()};
    // Twelve bytes hold the size and two counts. The end record count turns from filler to 0, so
    // it was written, while the byte count behind it must stay filler.
    CallersRecord small(12);
    ASSERT_EQ(ApplyPatch(0, 0, nullptr, lines, 2, small.bytes, nullptr), StatusOk);
    EXPECT_EQ(small.word(offsetof(PatchFileInfo, dataRecordCount)), 2u);
    EXPECT_EQ(small.word(offsetof(PatchFileInfo, endRecordCount)), 0u);
    EXPECT_EQ(small.word(offsetof(PatchFileInfo, dataByteCount)), 0xEEEEEEEEu);

    // A declared size larger than the struct must not carry the copy past the struct's end; the
    // two spare words show that.
    CallersRecord large(1000);
    ASSERT_EQ(ApplyPatch(0, 0, nullptr, lines, 2, large.bytes, nullptr), StatusOk);
    EXPECT_EQ(large.word(offsetof(PatchFileInfo, fileFamily)), PatchFamilyCx20562);
    EXPECT_EQ(large.word(sizeof(PatchFileInfo)), 0xEEEEEEEEu);
    EXPECT_EQ(large.word(sizeof(PatchFileInfo) + 4), 0xEEEEEEEEu);

    // The result record is optional: without one the pass still runs and succeeds.
    EXPECT_EQ(ApplyPatch(0, 0, nullptr, lines, 2, nullptr, nullptr), StatusOk);
}

TEST_F(ApplyPatchTest, MissingLineReadsAsAnInvalidOne) {
    // A null pointer in the array must fail the check for the leading 'S' and not be followed.
    const char* lines[] = {nullptr};
    EXPECT_EQ(ApplyPatch(0, 0, nullptr, lines, 1, nullptr, nullptr), StatusInvalidPatchFile);
    EXPECT_TRUE(loggedError("ApplyPatch(invalid 'S')"));
}

// Writing and verifying run the same loop with a step for the device's work.
TEST_F(ApplyPatchTest, WritePassHandsEachDataRecordToItsStep) {
    // The end record stands between the data records on purpose: it is not handed to the step, and
    // it does not end the pass either, so 0x20 still arrives.
    const std::vector<std::string> lines{s37DataLine(0x10, {1, 2}), s37EndLine(),
                                         s37DataLine(0x20, {3})};
    const std::vector<const char*> pointers = pointersOf(lines);
    RecordingStep step;
    EXPECT_EQ(ApplyPatch(0, PatchWrite, nullptr, pointers.data(), 3, nullptr, &step), StatusOk);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{0x10, 2}, {0x20, 1}};
    EXPECT_EQ(step.records, expected);
    EXPECT_EQ(image().ByteAt(0x20), 3);
}

TEST_F(ApplyPatchTest, FailedStepEndsThePass) {
    const std::vector<std::string> lines{s37DataLine(0x10, {1}), s37DataLine(0x20, {2}),
                                         s37DataLine(0x30, {3})};
    const std::vector<const char*> pointers = pointersOf(lines);
    RecordingStep step;
    // Fails at the second of three records. The third must not reach the step, and the step's own
    // status comes back unchanged, logged as 0x19 or 25 beside the failed line.
    step.failAt = 1;
    EXPECT_EQ(ApplyPatch(0, PatchVerify, nullptr, pointers.data(), 3, nullptr, &step),
              StatusDeviceWriteError);
    EXPECT_EQ(step.records.size(), 2u);
    EXPECT_TRUE(loggedError(lines[1]));
    EXPECT_TRUE(loggedError("Failed to program S37 record: 0x19 (25)"));
}

TEST_F(ApplyPatchTest, WritePassKeepsTheStateUnlessToldToClearIt) {
    ASSERT_EQ(inform({s37DataLine(0x10, {1})}).status, StatusOk);
    // Adds a second kind of state beside the image byte at 0x10, so that the test covers the
    // keeping and the clearing of both.
    AddIgnoreRange(100, 1, 0);
    const std::string line = s37DataLine(0x20, {2});
    const char* lines[] = {line.c_str()};
    RecordingStep step;
    ASSERT_EQ(ApplyPatch(0, PatchWrite, nullptr, lines, 1, nullptr, &step), StatusOk);
    EXPECT_EQ(image().ByteAt(0x10), 1);
    EXPECT_TRUE(TouchesIgnoreRange(100, 1));

    ASSERT_EQ(ApplyPatch(0, PatchWrite | PatchClearState, nullptr, lines, 1, nullptr, &step),
              StatusOk);
    // The new pass writes only 0x20, so a zero here can come only from the clearing.
    EXPECT_EQ(image().ByteAt(0x10), 0);
    EXPECT_FALSE(TouchesIgnoreRange(100, 1));
}

TEST_F(ApplyPatchTest, WritingNeedsAStep) {
    const std::string line = s37DataLine(0x20, {2});
    const char* lines[] = {line.c_str()};
    // The same call with options 0 needs no step, as an information pass has no device work to do.
    EXPECT_EQ(ApplyPatch(0, PatchWrite, nullptr, lines, 1, nullptr, nullptr),
              StatusInvalidOperation);
}

} // namespace
