/*
 * Checks reads and writes of the storage area, a range near the end of the EEPROM whose size the
 * EEPROM itself states. Each case opens a device with a prepared image, makes one access and
 * compares the whole EEPROM with what is expected, so a refused access or a read that writes
 * anything is noticed. Offsets count from the start of the area, not of the EEPROM. The last tests
 * cover an area that does not fit and an EEPROM whose size is not known.
 */
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ConfigurableChip.h"
#include "testsupport/conexant/EepromImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cxaudio;

namespace {

// 32 KiB whose word at 5 gives a storage area of 4096 bytes, from 32768 - 4096 - 4 on.
constexpr std::uint32_t storageSize = 4096;
constexpr std::uint32_t storageAddress = 28668;

// Every byte of the storage area tells its own offset.
std::vector<std::uint8_t> storageBytes() {
    std::vector<std::uint8_t> bytes(storageSize);
    for (std::uint32_t i = 0; i < storageSize; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

EepromImage withStorageArea() {
    return EepromImage(EepromImage::sizeCode32KiB)
        .word(5, storageSize)
        .place(storageAddress, storageBytes());
}

enum class Access { Read, Write };

struct StorageCase {
    const char* name;
    Access access;
    std::uint32_t offset;
    std::uint32_t count;
    std::int32_t status;
};

// An offset at or past the end is a bad address. A good offset whose count runs over the end is a
// bad access: 4080 + 17 = 4097 is one byte more than the area has.
const StorageCase storageCases[] = {
    {"ReadAtTheStart", Access::Read, 0, 40, StatusOk},
    {"ReadTheLastByte", Access::Read, storageSize - 1, 1, StatusOk},
    {"WriteInTheMiddle", Access::Write, 1000, 70, StatusOk},
    {"WriteUpToTheEnd", Access::Write, storageSize - 16, 16, StatusOk},
    {"ReadAtTheEnd", Access::Read, storageSize, 1, StatusInvalidMemoryAddress},
    {"WriteFarBeyond", Access::Write, 0xFFFFFFFF, 1, StatusInvalidMemoryAddress},
    {"ReadOnePastTheEnd", Access::Read, storageSize - 16, 17, StatusInvalidMemoryAccess},
    // Summed in 32 bits, offset and count would come out as 0.
    {"WriteWhoseEndWraps", Access::Write, 1, 0xFFFFFFFF, StatusInvalidMemoryAccess},
};

class StorageArea : public ConfigurableChip, public testing::WithParamInterface<StorageCase> {};

TEST_P(StorageArea, IsReachedFromItsStartAndNotBeyondItsEnd) {
    const StorageCase& tested = GetParam();
    openConfigured(withStorageArea().bytes());
    ASSERT_EQ(device->GetStorageAddress(), static_cast<std::int32_t>(storageAddress));
    // The write of 70 bytes is longer than this buffer of 64 and is accepted all the same, with
    // 0xA5 expected in all 70. Reads must stay within 64, because the comparison below runs over
    // count bytes of the buffer.
    std::vector<std::uint8_t> buffer(64, 0xA5);
    std::vector<std::uint8_t> expected = withStorageArea().bytes();
    const bool read = tested.access == Access::Read;
    const auto bufferSize = static_cast<std::uint32_t>(buffer.size());
    const std::int32_t status =
        read
            ? device->StorageRead(tested.offset, tested.count, buffer.data(), bufferSize, nullptr)
            : device->StorageWrite(tested.offset, tested.count, buffer.data(), bufferSize, nullptr);
    // The offset and count are used as positions only after the call has accepted them. A refused
    // offset such as 0xFFFFFFFF would lead far outside the vectors.
    if (status == StatusOk && read) {
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + tested.count,
                               storageBytes().begin() + tested.offset));
    }
    if (status == StatusOk && !read)
        std::fill_n(expected.begin() + storageAddress + tested.offset, tested.count, 0xA5);
    EXPECT_EQ(status, tested.status);
    EXPECT_EQ(eeprom(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageArea, testing::ValuesIn(storageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageArea, ThatDoesNotFitTheEepromIsNone) {
    // With the 4 bytes kept free behind the area, 32765 + 4 = 32769 is one more than the EEPROM's
    // 32768. The largest area that fits is 32764.
    openConfigured(EepromImage(EepromImage::sizeCode32KiB).word(5, 32765).bytes());
    BYTE byte = 0;
    EXPECT_EQ(device->StorageRead(0, 1, &byte, 1, nullptr), StatusStorageNotSupported);
    EXPECT_EQ(device->StorageWrite(0, 1, &byte, 1, nullptr), StatusStorageNotSupported);
}

TEST_F(StorageArea, OfAnEepromOfUnknownSizeIsUnknown) {
    // No EEPROM image is given, so its size cannot be known. This has a status of its own, apart
    // from that of an EEPROM without a usable area.
    open("1207");
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    BYTE byte = 0;
    EXPECT_EQ(device->StorageRead(0, 1, &byte, 1, nullptr), StatusEepromSizeUnknown);
    EXPECT_EQ(device->StorageWrite(0, 1, &byte, 1, nullptr), StatusEepromSizeUnknown);
}

} // namespace
