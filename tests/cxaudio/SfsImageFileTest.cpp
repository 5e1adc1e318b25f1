/*
 * Checks the reading of SFS image files, from the size test down to the header layout.
 * SfsImageBuilder makes the images, which go into temporary files and, where a case needs it, have
 * bytes overwritten first. HandleImageFile is followed through its stages: size, the two header
 * blocks, then file entries, with the recorded logs showing how far it got. ReadImageFileBlock and
 * DetectSfsLayout are also called directly, the latter on bare header bytes without a file.
 */
#include "cxaudio/sfs/SfsImageFile.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/SfsHeaderInfo.h"
#include "platform/RuntimeFiles.h"
#include "testsupport/cxaudio/RecordingSinks.h"
#include "testsupport/files/TemporaryFile.h"
#include "tools/sfs-image/SfsImageBuilder.h"

#include <algorithm>
#include <array>
#include <string_view>

using namespace cxaudio;

namespace {

using SfsImageFileTest = RecordingSinks;

constexpr std::size_t block = SfsImageBuilder::blockSize;

bool logged(const std::vector<std::string>& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != line.npos; });
}

// Stores the lowest byte first. The vector must already reach four bytes past the offset, as
// nothing here checks it.
void put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST_F(SfsImageFileTest, AFileOfNoWholeBlocksOrTooManyIsRefusedBeforeItIsOpened) {
    // Beside the empty file, these are one byte less and one byte more than a block, two blocks
    // and a part, and whole blocks but one too many.
    for (const std::size_t size : {std::size_t{0}, block - 1, block + 1, 2 * block + 100,
                                   (SfsImageBuilder::maxBlocks + 1) * block}) {
        SCOPED_TRACE(size);
        const TemporaryFile file(std::vector<std::uint8_t>(size, 0));
        SfsImageInfo info;
        // A marker that the call has to replace: a version of 0 afterwards shows that the record
        // was written.
        info.version = 0xDEAD;
        EXPECT_EQ(HandleImageFile(file.widePath(), &info), StatusSizeConflict);
        EXPECT_FALSE(logged(logSink.lines, "opening file"));
        EXPECT_EQ(info.version, 0u) << "the record is written on failure too";
        // Keeps the search for "opening file" to the log of one size at a time.
        logSink.lines.clear();
    }
}

TEST_F(SfsImageFileTest, AMissingFileHasNoSizeAndIsNoImage) {
    const std::wstring missing =
        (std::filesystem::temp_directory_path() / L"sonoflash-none.bin").wstring();
    EXPECT_EQ(GetFileSize(missing.c_str()), 0u);
    EXPECT_EQ(GetFileSize(nullptr), 0u);
    EXPECT_EQ(HandleImageFile(missing.c_str(), nullptr), StatusSizeConflict);
}

TEST_F(SfsImageFileTest, GetFileSizeTellsTheBytes) {
    // The seven odd bytes show that the size is neither rounded nor tied to whole blocks, unlike
    // the check in HandleImageFile.
    const TemporaryFile file(std::vector<std::uint8_t>(3 * block + 7, 0));
    EXPECT_EQ(GetFileSize(file.widePath()), 3 * block + 7);
}

// One whole block passes the size check, so the failure comes later: reading block 1 starts at the
// end of the file and gets 0 bytes.
TEST_F(SfsImageFileTest, AOneBlockImageFailsReadingItsSecondHeaderBlock) {
    const SfsBuiltImage image = SfsImageBuilder(SfsLayout::Reno, 0x20000).build(1);
    const TemporaryFile file(image.bytes);
    EXPECT_EQ(HandleImageFile(file.widePath(), nullptr), StatusFileReadError);
    EXPECT_TRUE(logged(errorSink.lines, "ReadImageFileBlock::fread bytes read: 0x0 (0)"));
}

TEST_F(SfsImageFileTest, Block0MustBeAHeaderEvenWhenBlock1IsOne) {
    SfsBuiltImage image = SfsImageBuilder(SfsLayout::Reno, 0x30000)
                              .addSecondHeader()
                              .setPartitionedArea(2, 9)
                              .build(10);
    // Erases the tag of block 0 and leaves block 1 a good header. The header count is then 1 and
    // the bytes of block 1 are in partitions[1], so both blocks are read before the image is
    // refused.
    std::fill_n(image.bytes.begin(), 4, 0xFF);
    const TemporaryFile file(image.bytes);
    SfsImageInfo info;
    EXPECT_EQ(HandleImageFile(file.widePath(), &info), StatusInvalidFirmwareImage);
    EXPECT_EQ(info.headerCount, 1u);
    EXPECT_TRUE(std::equal(info.partitions[1].header, info.partitions[1].header + sfsHeaderSize,
                           image.bytes.begin() + block));
}

TEST_F(SfsImageFileTest, AFileIdIsFourSixBitCharactersFromTheBlank) {
    SfsBuiltImage image = SfsImageBuilder(SfsLayout::Hudson, 0x20000).addFile("????", 1).build(3);
    // Each character is stored as its code minus that of the blank: 'A' is 0x41 - 0x20 = 0x21. The
    // four take six bits each from bit 8 up, the last one bits 26 to 31, and the u suffix keeps
    // that shift out of the sign bit of an int.
    const std::uint32_t abcd = 0x21 << 8 | 0x22 << 14 | 0x23 << 20 | 0x24u << 26;
    // Overwrites the builder's placeholder with the word worked out by hand, so the reader is
    // checked apart from packedFileId, which is compared at the end.
    put32(image.bytes, 2 * block + 8, abcd);
    const TemporaryFile file(image.bytes);
    EXPECT_EQ(HandleImageFile(file.widePath(), nullptr), StatusOk);
    EXPECT_TRUE(logged(logSink.lines, "SFS:  HandleImageFile: FILE ID: ABCD\r\n"));
    EXPECT_EQ(SfsImageBuilder::packedFileId("ABCD"), abcd);
}

TEST_F(SfsImageFileTest, ReadImageFileBlockReadsOneWholeBlockOrRefuses) {
    std::vector<std::uint8_t> bytes(2 * block);
    // Makes the two blocks differ: block 0 starts with 0, block 1 with 4096 / 7 = 585, which is 73
    // in a byte. Reading the wrong block would show.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i / 7);
    const TemporaryFile image(bytes);
    FILE* file = _wfopen(image.widePath(), L"rb");
    ASSERT_NE(file, nullptr);
    std::vector<std::uint8_t> buffer(block + 1);
    const auto read = [&](std::uint32_t number, std::uint8_t* into, std::size_t size) {
        return ReadImageFileBlock(file, number, into, static_cast<std::uint32_t>(size));
    };

    EXPECT_EQ(read(1, buffer.data(), block), StatusOk);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + block, bytes.begin() + block));
    EXPECT_TRUE(logged(logSink.lines, "Reading block at offset: 0x1 (1) -> 0x1000 (4096)"));
    // The buffer is one byte larger than a block, and that is not what fails: block 2 lies past
    // the end of this two-block file. A buffer one byte too small is refused as a parameter below.
    EXPECT_EQ(read(2, buffer.data(), buffer.size()), StatusFileReadError);
    EXPECT_EQ(ReadImageFileBlock(nullptr, 0, buffer.data(), block), StatusInvalidParameter);
    EXPECT_EQ(read(0, nullptr, block), StatusInvalidParameter);
    EXPECT_EQ(read(0, buffer.data(), block - 1), StatusInvalidParameter);
    // Block numbers start at 0, so maxBlocks itself is the first one out of range.
    EXPECT_EQ(read(SfsImageBuilder::maxBlocks, buffer.data(), block), StatusInvalidParameter);
    // The checks since the file was opened are EXPECTs, which do not leave the test, so this is
    // reached after a failed one too.
    std::fclose(file);
}

// The first 64 bytes of a header block, erased but for the tag and the given words.
std::array<std::uint8_t, sfsHeaderSize>
header(std::initializer_list<std::pair<int, std::uint32_t>> words) {
    std::array<std::uint8_t, sfsHeaderSize> bytes;
    // Words that a case does not name stay 0xFFFFFFFF, which DetectSfsLayout takes as not set.
    bytes.fill(0xFF);
    const auto put = [&](int offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(0, SfsTagHeader);
    // Later words overwrite earlier ones where they overlap. A word put at 10 covers bytes 10 to
    // 13, and the one at 12 then replaces its upper half, leaving 0x2222 at 10.
    for (const auto& [offset, value] : words)
        put(offset, value);
    return bytes;
}

TEST_F(SfsImageFileTest, TheLayoutIsRenoWhenItsWordsAreSetThenHudsonThenNone) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, sfsHeaderSize> header;
        std::int32_t status;
        SfsHeaderInfo info;
    };
    // The first case also sets the words at 16 and 20 that Hudson needs, so Reno must be tried
    // first. Reno takes its version from 28 and its layout words from 12 to 27 in order. Hudson
    // takes its version from 16 and its words from 12, 10, 24 and 26, giving 3, 0x2222, 7, 8. The
    // third case sets one word of each pair and fits neither.
    const Case cases[] = {
        {"Reno wins over Hudson",
         header({{10, 0x11112222},
                 {12, 0x00040003},
                 {16, 0x00060005},
                 {20, 0},
                 {24, 0x00080007},
                 {28, 0x30000},
                 {32, 0}}),
         StatusOk,
         {.version = 0x30000,
          .layoutKind = SfsLayoutReno,
          .reno = 1,
          .layoutWords = {3, 4, 5, 6, 0, 0, 7, 8}}},
        {"Hudson",
         header({{10, 0x11112222}, {12, 0x00040003}, {16, 0x20100}, {20, 0}, {24, 0x00080007}}),
         StatusOk,
         {.version = 0x20100, .layoutKind = SfsLayoutHudson, .layoutWords = {3, 0x2222, 7, 8}}},
        {"Reno needs both words",
         header({{16, 0x20100}, {28, 0x30000}}),
         StatusInvalidFirmwareImage,
         {}},
        {"no header tag",
         [] {
             // The words of both layouts are set here, so the changed last byte of the tag is the
             // one reason to refuse.
             auto bytes = header({{16, 1}, {20, 0}, {28, 1}, {32, 0}});
             bytes[3] = 'F';
             return bytes;
         }(),
         StatusInvalidFirmwareImage,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SfsHeaderInfo info;
        EXPECT_EQ(DetectSfsLayout(c.header.data(), &info), c.status);
        // For refused headers the expected record is a default one, so these checks also show that
        // no field was filled in.
        EXPECT_EQ(info.version, c.info.version);
        EXPECT_EQ(info.layoutKind, c.info.layoutKind);
        EXPECT_EQ(info.reno, c.info.reno);
        EXPECT_TRUE(std::equal(info.layoutWords, info.layoutWords + 8, c.info.layoutWords));
    }
    SfsHeaderInfo info;
    EXPECT_EQ(DetectSfsLayout(nullptr, &info), StatusInvalidParameter);
    EXPECT_EQ(DetectSfsLayout(cases[0].header.data(), nullptr), StatusInvalidParameter);
}

} // namespace
