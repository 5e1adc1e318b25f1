/*
 * Tests turning an S37 file into linked memory chunks in an S37ChunkBuffer. The handle helper
 * writes a built patch to the fixture's file, allocates the buffer and runs HandleS37Records; the
 * tests then look at the chunks, the raw bytes used and the log. Records whose addresses follow
 * one another join in one chunk, and a gap opens a new one. The buffer must be allocated before
 * records are handled.
 */
#include "S37PatchFixture.h"

#include "cxaudio/core/StatusCode.h"
#include "cxaudio/s37/HandleS37Records.h"
#include "tools/s37-patch/S37PatchBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace cxaudio;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives seed, seed + 3, seed + 6 and so on, modulo 256, so that misplaced or swapped bytes show
// up. For example, bytesFrom(9, 6) is 9, 12, 15, 18, 21, 24.
Bytes bytesFrom(std::uint8_t seed, std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + 3 * i);
    return bytes;
}

// Lowest byte first, as the chunk heads store their words: 0x1000 becomes 00 10 00 00.
Bytes wordBytes(std::uint32_t value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
            std::uint8_t(value >> 24)};
}

class HandleS37RecordsTest : public S37PatchFixture {
protected:
    // Allocates on each call, so one test can handle several patches in turn without chunks left
    // from the one before.
    std::int32_t handle(const S37PatchBuilder& patch) {
        writeFile(patch.text());
        EXPECT_TRUE(chunks.Allocate());
        return HandleS37Records(file.widePath(), chunks);
    }

    S37ChunkBuffer chunks;
};

TEST_F(HandleS37RecordsTest, ConsecutiveRecordsShareAChunkPaddedWithDeadBeef) {
    const Bytes first = bytesFrom(1, 21);
    const Bytes second = bytesFrom(9, 6);
    // 21 bytes in records of 8 continue one another; the next run starts elsewhere.
    ASSERT_EQ(handle(S37PatchBuilder().recordBytes(8).data(0x1000, first).data(0x2000, second)),
              StatusOk);
    const auto found = chunks.Chunks();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].address, 0x1000u);
    EXPECT_EQ(Bytes(found[0].data.begin(), found[0].data.end()), first);
    EXPECT_EQ(found[1].address, 0x2000u);
    EXPECT_EQ(Bytes(found[1].data.begin(), found[1].data.end()), second);

    // Link, address, total, data, padding: the second chunk starts at 12 + 24.
    Bytes expected = wordBytes(36);
    // The padding brings the data to a multiple of four and takes the bytes DE AD BE EF from their
    // start: 21 bytes need three of them, 6 bytes need two. A link of 0 marks the last chunk.
    for (const Bytes& part :
         {wordBytes(0x1000), wordBytes(21), first, Bytes{0xDE, 0xAD, 0xBE}, wordBytes(0),
          wordBytes(0x2000), wordBytes(6), second, Bytes{0xDE, 0xAD}})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(Bytes(chunks.Used().begin(), chunks.Used().end()), expected);
    EXPECT_TRUE(logged("HandleS37Records::Opening new memory chunk: 0x1000"));
    EXPECT_TRUE(logged("HandleS37Records::Closing memory chunk: 0x15 (21)"));
    EXPECT_TRUE(logged("HandleS37Records::Opening new memory chunk: 0x2000"));
    EXPECT_TRUE(logged("HandleS37Records::Closing final memory chunk: 0x6 (6)"));
}

// The buffer holds 256 KiB: one chunk of its 12-byte head and 262132 bytes fills it.
TEST_F(HandleS37RecordsTest, ChunksThatDoNotFitTheBufferAreRefused) {
    // 262144 - 12 = 262132, which is a multiple of four and needs no padding. One byte more no
    // longer fits.
    for (const std::size_t count : {std::size_t{262132}, std::size_t{262133}}) {
        SCOPED_TRACE(count);
        // Keeps an error of one pass from being counted for the next.
        errorSink.lines.clear();
        const bool fits = count == 262132;
        EXPECT_EQ(handle(S37PatchBuilder().recordBytes(250).data(0, Bytes(count, 0x5A))),
                  fits ? StatusOk : StatusInvalidPatchFile);
        EXPECT_EQ(loggedError("HandleS37Records(memory chunks exceed the buffer)"), !fits);
    }
    // Many small chunks run out of room for their heads as well.
    S37PatchBuilder scattered;
    // The starts lie 16 apart and each record holds one byte, so no two records join. Every chunk
    // takes 12 + 1 + 3 = 16 bytes, and 20000 of them need 320000 bytes, although the data alone
    // would fit easily.
    for (std::uint32_t i = 0; i < 20000; ++i)
        scattered.data(i * 16, {1});
    EXPECT_EQ(handle(scattered), StatusInvalidPatchFile);
}

// A buffer used for one patch and allocated again holds the next patch's chunks only.
TEST_F(HandleS37RecordsTest, AllocatingAgainEmptiesTheBuffer) {
    ASSERT_EQ(handle(S37PatchBuilder().data(0x1000, bytesFrom(1, 5)).data(0x2000, bytesFrom(2, 3))),
              StatusOk);
    ASSERT_TRUE(chunks.Allocate());
    EXPECT_TRUE(chunks.Chunks().empty());
    EXPECT_TRUE(chunks.Used().empty());

    const Bytes next = bytesFrom(7, 4);
    ASSERT_EQ(handle(S37PatchBuilder().data(0x3000, next)), StatusOk);
    const auto found = chunks.Chunks();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, 0x3000u);
    EXPECT_EQ(Bytes(found[0].data.begin(), found[0].data.end()), next);
    // A 12-byte head and 4 data bytes; four bytes need no padding.
    EXPECT_EQ(chunks.Used().size(), 16u);
}

TEST_F(HandleS37RecordsTest, LinesAreCheckedAsApplyPatchChecksThemUnderItsOwnName) {
    // The checksum of this S0 record is right: 06 + 48 + 44 + 52 = E4, whose complement is 1B. The
    // refusal is therefore about the record type.
    writeFile("S00600004844521B\r\n");
    ASSERT_TRUE(chunks.Allocate());
    EXPECT_EQ(HandleS37Records(file.widePath(), chunks), StatusInvalidPatchFile);
    EXPECT_TRUE(loggedError("HandleS37Records(invalid 'S')"));

    // The bytes add up to 06 + 10 + 01 = 17, so the checksum would have to be E8; E7 is off by
    // one.
    writeFile("S3060000100001E7\r\n");
    EXPECT_EQ(HandleS37Records(file.widePath(), chunks), StatusInvalidPatchFile);
    EXPECT_TRUE(loggedError("HandleS37Records(Bad Checksum)"));

    // Adding a suffix to the fixture's own path gives a name in the same directory at which no
    // file was written.
    const std::wstring missing = file.path().wstring() + L".missing";
    EXPECT_EQ(HandleS37Records(missing.c_str(), chunks), StatusFileOpenError);
}

} // namespace
