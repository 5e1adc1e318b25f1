/*
 * Checks the file interface to the SFS file system in flash: opening, creating, writing and
 * closing files, and the status returned when a call cannot be carried out. connectWith() places
 * an image at the start of an otherwise erased flash, resets the streamer and obtains files,
 * through which the tests work. Several tests build the flash they expect from the same image with
 * putHeader() and retag() and compare it whole, so a stray byte anywhere shows. Lengths in file
 * headers count 4096-byte blocks and include the header block itself.
 */
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/interfaces/ICxAudioHidDevSfs.h"
#include "testsupport/conexant/ConnectedCx20805.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

using namespace cxaudio;

namespace {

constexpr std::size_t blockSize = 4096;
// 4 MiB is 1024 blocks, far more than the 80 the standard file system spans; the rest stays
// erased.
constexpr std::size_t defaultFlashSize = 0x400000;

// Uses the image builder's own packing, so an ID asked for here equals the one stored in the
// image.
std::uint32_t idOf(std::string_view name) {
    return SfsImageBuilder::packedFileId(name);
}

// Eight files of three blocks in the files area; in the storage a protected file of three blocks,
// the END block at 69, and erased blocks from 70 up to the file system's end at 80.
Bytes standardImage() {
    return buildStandardSfsImage({.filesPerPartition = 8, .fileBlocks = 3, .blocks = 80}).bytes;
}

// Stores the low count bytes of value, lowest first: 0x1234 with count 2 becomes 34 12. The count
// may be at most 4, since a shift by 32 or more is undefined for this type.
void put(Bytes& bytes, std::size_t at, std::uint32_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        bytes[at + i] = BYTE(value >> (8 * i));
}

std::uint32_t wordAt(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{bytes[at + i]} << (8 * i);
    return value;
}

// The block of the image's FILE of that name.
std::size_t fileBlock(const Bytes& image, std::string_view name) {
    // Looks only at block starts and only for the tag SFSF, so a file already retagged, or one
    // just created with SFSN, is not found. Call it on the image as built. When nothing matches,
    // the test is marked failed but goes on with block 0.
    for (std::size_t block = 0; block < image.size() / blockSize; ++block) {
        const std::size_t at = block * blockSize;
        if (std::memcmp(&image[at], "SFSF", 4) == 0 && wordAt(image, at + 8) == idOf(name))
            return block;
    }
    ADD_FAILURE() << "no FILE " << name;
    return 0;
}

// The image has to fit into size, as the copy does not check for room.
Bytes flashHolding(const Bytes& image, std::size_t size = defaultFlashSize) {
    Bytes flash(size, 0xFF);
    std::ranges::copy(image, flash.begin());
    return flash;
}

// Fills in the tag at 0, the length in blocks at 4 and the ID at 8. Bytes 6 and 7 are left alone,
// so in an erased block they stay 0xFF.
void putHeader(Bytes& flash, std::size_t block, const char* tag, std::uint16_t length,
               std::string_view name) {
    std::copy_n(tag, 4, flash.begin() + std::ptrdiff_t(block * blockSize));
    put(flash, block * blockSize + 4, length, 2);
    put(flash, block * blockSize + 8, idOf(name), 4);
}

// Changes the four tag bytes and nothing else. Going from SFSF or SFSN to SFS@ only clears bits in
// the last byte (0x46 or 0x4E to 0x40), which flash can take without an erase.
void retag(Bytes& flash, std::size_t block, const char* tag) {
    std::copy_n(tag, 4, flash.begin() + std::ptrdiff_t(block * blockSize));
}

class Cx20805Files : public Cx20805 {
protected:
    void connectWith(const Bytes& image, QJsonObject chip = {},
                     std::size_t flashSize = defaultFlashSize) {
        chip.insert("flash", testsupport::flashContents(flashSize, {{0, image}}));
        connect(chip);
        resetStreamer();
        // The interface is asked for anew on each connection, because the pointer belongs to the
        // device connected just now.
        files = static_cast<ICxAudioHidDevSfs*>(device->QueryInterface("icxaudiohiddevsfs"));
        ASSERT_NE(files, nullptr);
        // The device's own reference keeps all its interfaces.
        files->Release();
    }

    std::uint32_t open(std::string_view name, std::uint32_t mode) {
        std::uint32_t handle = 0;
        EXPECT_EQ(files->SfsOpenFile(idOf(name), mode, &handle), StatusOk) << name;
        return handle;
    }

    std::uint32_t write(std::uint32_t handle, const BYTE* data, std::uint32_t count,
                        std::int32_t status = StatusOk) {
        // The odd starting value reveals a call that leaves the count untouched: tests of failing
        // writes expect a 0 to be stored.
        std::uint32_t written = 0xDEAD;
        EXPECT_EQ(files->SfsWriteFile(handle, data, count, &written), status);
        return written;
    }

    bool flashIsProtected() const { return finalState().chip("headset")["protected"].toBool(); }

    ICxAudioHidDevSfs* files = nullptr;
};

TEST_F(Cx20805Files, EachOperationRefusesWhatItCannotUseAndLeavesTheFlashAlone) {
    const Bytes image = standardImage();
    connectWith(image);
    std::vector<std::uint32_t> handles;
    for (const char* name : {"F100", "F101", "F102", "F103", "F104", "F105", "F106", "F107"})
        handles.push_back(open(name, SfsFilesArea));
    const std::uint32_t last = handles.back();
    std::uint32_t handle = 0;
    std::uint32_t done = 0;
    BYTE byte = 0;

    struct Case {
        const char* what;
        std::function<std::int32_t()> call;
        std::int32_t status;
    };
    // The cases run in this order and depend on it. With eight files open, the checks of area, ID,
    // handle pointer and already open ID all answer before the limit's 59. Closing the last file
    // then frees a place, so the later opens get as far as the search and fail with 57. Mode
    // SfsStorageArea | 4 also gives 57, so the extra bit is not refused as a bad area.
    const Case cases[] = {
        {"open, no area", [&] { return files->SfsOpenFile(idOf("P100"), 0, &handle); }, 52},
        {"open, both areas", [&] { return files->SfsOpenFile(idOf("P100"), 3, &handle); }, 52},
        {"open, ID 0", [&] { return files->SfsOpenFile(0, SfsStorageArea, &handle); }, 55},
        {"open, no handle",
         [&] { return files->SfsOpenFile(idOf("P100"), SfsStorageArea, nullptr); }, 54},
        {"open, ID already open",
         [&] { return files->SfsOpenFile(idOf("F103"), SfsStorageArea, &handle); }, 56},
        {"open, eight files open",
         [&] { return files->SfsOpenFile(idOf("P100"), SfsStorageArea, &handle); }, 59},
        {"close", [&] { return files->SfsCloseFile(last); }, 0},
        {"close, closed handle", [&] { return files->SfsCloseFile(last); }, 54},
        {"open, file of the other area",
         [&] { return files->SfsOpenFile(idOf("P100"), SfsFilesArea, &handle); }, 57},
        {"open, no such file",
         [&] { return files->SfsOpenFile(idOf("Q999"), SfsStorageArea | 4, &handle); }, 57},
        {"write, closed handle", [&] { return files->SfsWriteFile(last, &byte, 1, &done); }, 54},
        {"write, handle 0", [&] { return files->SfsWriteFile(0, &byte, 1, &done); }, 54},
        {"write, handle 9", [&] { return files->SfsWriteFile(9, &byte, 1, &done); }, 54},
        {"write, no data", [&] { return files->SfsWriteFile(handles[0], nullptr, 1, &done); }, 17},
        {"write, no bytes", [&] { return files->SfsWriteFile(handles[0], &byte, 0, &done); }, 18},
        {"write, no count out", [&] { return files->SfsWriteFile(handles[0], &byte, 1, nullptr); },
         12},
        {"read, no buffer", [&] { return files->SfsReadFile(handles[0], nullptr, 1, &done); }, 17},
        {"read", [&] { return files->SfsReadFile(handles[0], &byte, 1, &done); }, 6},
        {"seek", [&] { return files->SfsSeekFile(handles[0], 0); }, 6},
        {"delete", [&] { return files->SfsDeleteFile(idOf("F100"), SfsFilesArea); }, 6},
        {"size", [&] { return files->SfsGetFileSize(handles[0], &done); }, 6},
        {"create, no area", [&] { return files->SfsCreateFile(idOf("N100"), 0, 1); }, 52},
        {"create, ID 0", [&] { return files->SfsCreateFile(0, SfsStorageArea, 1); }, 55},
        {"create, size 0", [&] { return files->SfsCreateFile(idOf("N100"), SfsStorageArea, 0); },
         53},
        {"create, ID of a file",
         [&] { return files->SfsCreateFile(idOf("F107"), SfsFilesArea, 1); }, 55},
        {"create, no free block",
         [&] { return files->SfsCreateFile(idOf("N100"), SfsFilesArea, 1); }, 58},
    };
    // The lambdas share handle, done and byte by reference, so their values carry over from case
    // to case; only the status is compared.
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.status) << c.what;

    EXPECT_TRUE(finalState().flash("headset") == flashHolding(image));
    EXPECT_TRUE(flashIsProtected());
    EXPECT_EQ(violations(), QStringList());
}

TEST_F(Cx20805Files, WrittenBytesFillTheBlocksAfterTheHeaderWhichTheCloseTags) {
    const Bytes image = standardImage();
    connectWith(image);
    const std::size_t header = fileBlock(image, "F101");
    const std::uint32_t handle = open("F101", SfsFilesArea);
    // Inside the first block, on into the second, then past the file's two blocks.
    const Bytes data = pattern(2 * blockSize + 500, 7);
    // The three writes ask for 1000, 5000 and 2692 bytes, 8692 in all, but two blocks hold 8192.
    // The third is cut to 8192 - 6000 = 2192 bytes and still returns StatusOk; only a write
    // starting at the very end gives StatusBeyondFileEnd.
    EXPECT_EQ(write(handle, data.data(), 1000), 1000u);
    EXPECT_EQ(write(handle, data.data() + 1000, 5000), 5000u);
    EXPECT_EQ(write(handle, data.data() + 6000, 2692), 2 * blockSize - 6000);
    EXPECT_EQ(write(handle, data.data(), 1, StatusBeyondFileEnd), 0u);
    EXPECT_EQ(files->SfsCloseFile(handle), StatusOk);

    Bytes expected = flashHolding(image);
    std::copy_n(data.begin(), 2 * blockSize,
                expected.begin() + std::ptrdiff_t((header + 1) * blockSize));
    retag(expected, header, "SFS@");
    EXPECT_TRUE(finalState().flash("headset") == expected);
    EXPECT_TRUE(flashIsProtected());
    EXPECT_EQ(violations(), QStringList());

    // Found again by its ID; closed without a write, it stays as it is.
    EXPECT_EQ(files->SfsCloseFile(open("F101", SfsFilesArea)), StatusOk);
    EXPECT_TRUE(finalState().flash("headset") == expected);
}

TEST_F(Cx20805Files, ACreatedFileTakesTheFirstFreeBlocksAndOpensByItsId) {
    const Bytes image = standardImage();
    connectWith(image);
    // 5000 bytes need two data blocks, with the header three, 70 to 72. The 4096 bytes fill one,
    // so N101 takes 73 and 74 and the next free block is 75.
    EXPECT_EQ(files->SfsCreateFile(idOf("N100"), SfsStorageArea, 5000), StatusOk);
    EXPECT_EQ(files->SfsCreateFile(idOf("N101"), SfsStorageArea, 4096), StatusOk);
    Bytes expected = flashHolding(image);
    putHeader(expected, 70, "SFSN", 3, "N100");
    putHeader(expected, 73, "SFSN", 2, "N101");
    EXPECT_TRUE(finalState().flash("headset") == expected);
    EXPECT_TRUE(flashIsProtected());

    // The header of N101 is in block 73, so its data lands in block 74.
    const std::uint32_t handle = open("N101", SfsStorageArea);
    const Bytes data = pattern(blockSize, 3);
    EXPECT_EQ(write(handle, data.data(), blockSize), blockSize);
    EXPECT_EQ(files->SfsCloseFile(handle), StatusOk);
    std::ranges::copy(data, expected.begin() + 74 * blockSize);
    retag(expected, 73, "SFS@");
    EXPECT_TRUE(finalState().flash("headset") == expected);

    // Five blocks are left at 75.
    EXPECT_EQ(files->SfsCreateFile(idOf("N102"), SfsStorageArea, 5 * blockSize),
              StatusFileSystemFull);
    // The header needs a block too: five data blocks would take six of the five left, while four
    // fill 75 to 79 exactly.
    EXPECT_EQ(files->SfsCreateFile(idOf("N102"), SfsStorageArea, 4 * blockSize), StatusOk);
    putHeader(expected, 75, "SFSN", 5, "N102");
    EXPECT_TRUE(finalState().flash("headset") == expected);
    EXPECT_EQ(violations(), QStringList());
}

TEST_F(Cx20805Files, TheFlashIsProtectedAgainWhenACreateOrAWriteFails) {
    const Bytes image = standardImage();
    // The fault outlasts one operation, so both the create and the write run into it. Each has to
    // restore the protection on its failure path.
    connectWith(image, {{"commandFaults", fault(0x00F, {{"effect", "error"}, {"count", 9}})}});
    EXPECT_EQ(files->SfsCreateFile(idOf("N100"), SfsStorageArea, 1), StatusCapeCommandFailed);
    EXPECT_TRUE(flashIsProtected());
    const std::uint32_t handle = open("F100", SfsFilesArea);
    BYTE byte = 0;
    EXPECT_EQ(write(handle, &byte, 1, StatusCapeCommandFailed), 0u);
    EXPECT_TRUE(flashIsProtected());
    EXPECT_TRUE(finalState().flash("headset") == flashHolding(image));
    EXPECT_EQ(violations(), QStringList());
}

TEST_F(Cx20805Files, AFileRunningPastItsAreaEndsTheWalk) {
    Bytes image = standardImage();
    // Overwrites the length of F101 with 0xFFFF blocks. F102 lies behind it and can no longer be
    // reached, so an open reports it as not found, while a create reports the file system as
    // corrupted.
    put(image, fileBlock(image, "F101") * blockSize + 4, 0xFFFF, 2);
    connectWith(image);
    std::uint32_t handle = 0;
    EXPECT_EQ(files->SfsOpenFile(idOf("F102"), SfsFilesArea, &handle), StatusFileNotFound);
    EXPECT_EQ(errorLines("SfsFile: block length beyond the area: 0xFFFF"), 1u);
    EXPECT_EQ(files->SfsCreateFile(idOf("N100"), SfsFilesArea, 1), StatusCorruptedFileSystem);
    // The walk ends at the file asked for, before the fault.
    EXPECT_EQ(files->SfsCloseFile(open("F100", SfsFilesArea)), StatusOk);
    EXPECT_EQ(violations(), QStringList());
}

TEST_F(Cx20805Files, AFileOfLengthZeroHoldsNothingAndTheWalkMovesOn) {
    Bytes image = standardImage();
    // A usual length here is 3, one header and two data blocks. With 0 there is no data block to
    // write to, and the search still has to get past this header to reach F102.
    put(image, fileBlock(image, "F101") * blockSize + 4, 0, 2);
    connectWith(image);
    BYTE byte = 0;
    EXPECT_EQ(write(open("F101", SfsFilesArea), &byte, 1, StatusBeyondFileEnd), 0u);
    EXPECT_NE(open("F102", SfsFilesArea), 0u);
    EXPECT_TRUE(finalState().flash("headset") == flashHolding(image));
}

TEST_F(Cx20805Files, AFileSystemLargerThanTheFlashIsWalkedToTheFlashsEnd) {
    constexpr std::size_t smallFlash = 0x80000;
    Bytes image = standardImage();
    // Bytes 6 and 7 of the first block give the file system's size in blocks; 0xFFFF is far beyond
    // the 128 blocks of this flash.
    put(image, 6, 0xFFFF, 2);
    connectWith(image, {{"memoryId", "0x1441F"}}, smallFlash);
    std::uint32_t handle = 0;
    EXPECT_EQ(files->SfsOpenFile(idOf("Q999"), SfsStorageArea, &handle), StatusFileNotFound);
    // From block 70 to the flash's end there are 128 - 70 = 58 blocks. Asking for 58 blocks of
    // data needs 59 with the header, so the file would fit only if the claimed size were believed.
    EXPECT_EQ(files->SfsCreateFile(idOf("N100"), SfsStorageArea,
                                   (smallFlash / blockSize - 70) * blockSize),
              StatusFileSystemFull);
    EXPECT_EQ(violations(), QStringList());
}

TEST_F(Cx20805Files, AFlashWithoutAFileSystemHasNoFiles) {
    // The empty image leaves the whole flash erased. Opening then reports a missing file, whereas
    // creating reports a corrupted file system.
    connectWith({});
    std::uint32_t handle = 0;
    EXPECT_EQ(files->SfsOpenFile(idOf("F100"), SfsFilesArea, &handle), StatusFileNotFound);
    EXPECT_EQ(files->SfsCreateFile(idOf("F100"), SfsFilesArea, 1), StatusCorruptedFileSystem);
    EXPECT_EQ(violations(), QStringList());
}

} // namespace
