/*
 * Tests the CX20805 driver from the bottom up: commands and their replies, flash transfers through
 * the tunnel, erase and protection, the flash size, the SFS header, and the versions and features
 * reported to callers. Tests describe a chip in JSON, often with command faults built in, connect
 * to it, and compare statuses, log lines and the chip's final state. Those that write or erase
 * flash data call resetStreamer() after connect() and before the first such call. Loops connect
 * afresh for each case and count log lines per connection, which relies on connect() starting with
 * an empty log.
 */
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/cx20805/CxAudioHidDev20805.h"
#include "testsupport/cases/CaseName.h"
#include "testsupport/conexant/ConnectedCx20805.h"
#include "testsupport/machine/FinalState.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace cxaudio;

namespace {

TEST_F(Cx20805, SendCommandWaitsForTheReadyBitAndWarnsOfManyPolls) {
    // The count in the warning includes the poll that finds the chip ready, so 30 polls in vain
    // are logged as 31. Nine stay below the point where a warning is given.
    for (const int polls : {9, 30}) {
        SCOPED_TRACE(polls);
        connect({{"pollsBeforeReady", polls}, {"firmwareVersion", QJsonArray{3, 1, 4, 1}}});
        // Starting from 99 shows that a successful command stores 0 and does not just leave the
        // variable alone.
        std::int32_t chipError = 99;
        EXPECT_EQ(version(&chipError), StatusOk);
        EXPECT_EQ(chipError, 0);
        EXPECT_EQ(reply_.WordCount(), 4u);
        EXPECT_EQ(std::vector<std::uint32_t>(reply_.data, reply_.data + 4),
                  (std::vector<std::uint32_t>{3, 1, 4, 1}));
        const std::string warning = "WARN:CxAudioHidDev20805::SendCommand(nTries): 0x1F (31)\r\n";
        EXPECT_EQ(std::ranges::count(logSink.lines, warning), polls == 30 ? 1 : 0);
        // Matches a warning with whatever count, so with 9 polls there must be none at all, not
        // merely none saying 31.
        EXPECT_EQ(logLines("SendCommand(nTries)"), polls == 30 ? 1u : 0u);
    }
}

TEST_F(Cx20805, AChipErrorIsPassedOutWith47AndLogged) {
    connect({{"commandFaults", fault(0x103, {{"error", -1234}})}});
    std::int32_t chipError = 0;
    EXPECT_EQ(version(&chipError), StatusCapeCommandFailed);
    EXPECT_EQ(chipError, -1234);
    EXPECT_EQ(errorLines("SendCommand(response.command_id): 0x103 (259)"), 1u);
    EXPECT_EQ(errorLines("SendCommand(response.app_module_id): 0xB32D2300"), 1u);
    // A failed reply carries its error in the word count field: 0xFFFFFB2E read as a signed number
    // is -1234.
    EXPECT_EQ(errorLines("SendCommand(response.num_32b_words): 0xFFFFFB2E (-1234)"), 1u);
    // Nothing of the failed reply reaches the caller's record.
    EXPECT_EQ(reply_.header, 0u);
}

TEST_F(Cx20805, ACommandThatNeverGetsItsReplyEndsAfterAThousandPolls) {
    connect({{"commandFaults", fault(0x103, {{"effect", "noReply"}})}});
    const int commandsBefore = finalState().chip("headset")["commands"].toInt();
    EXPECT_EQ(version(nullptr), StatusDeviceReadError);
    EXPECT_EQ(errorLines("CxAudioHidDev20805::SendCommand(no reply)"), 1u);
    // One more command, not more: the driver polls for the missing reply but does not send the
    // request again.
    EXPECT_EQ(finalState().chip("headset")["commands"].toInt(), commandsBefore + 1);
    // The channel serves the next command.
    EXPECT_EQ(version(nullptr), StatusOk);
}

TEST_F(Cx20805, SendCommandWithoutRequestIsAnInvalidParameter) {
    connect();
    // The chip error is set to 0 even though nothing could be sent, so a stale 5 must not survive.
    std::int32_t chipError = 5;
    EXPECT_EQ(chip_->SendCommand(nullptr, nullptr, &chipError), StatusInvalidParameter);
    EXPECT_EQ(chipError, 0);
}

TEST_F(Cx20805, RawReadChecksItsBufferBeforeAsking) {
    connect();
    BYTE buffer[60] = {};
    // 60 bytes is the least RawRead accepts, and 59 is already refused. With a null buffer the
    // size is valid, so the null check alone decides.
    EXPECT_EQ(chip_->RawRead(nullptr, 60), StatusNullBuffer);
    EXPECT_EQ(chip_->RawRead(buffer, 0), StatusZeroBufferSize);
    EXPECT_EQ(chip_->RawRead(buffer, 59), StatusBufferTooSmall);
    EXPECT_EQ(violations(), QStringList());
}

// One run of SpimemOpen: largest is what the chip accepts, asked and step are the caller's
// arguments, tried lists the sizes expected in the log in order, and opened is the size handed
// back, 0 when none was accepted.
struct TunnelCase {
    std::uint32_t largest;
    std::uint32_t asked;
    std::uint32_t step;
    std::vector<std::int32_t> tried;
    std::int32_t status;
    std::uint32_t opened;
};

TEST_F(Cx20805, SpimemOpenStepsDownWhileTheChipFindsTheBufferTooLarge) {
    // A step of 0 goes down by 1024, as the second case shows: 4096 and 3072 exceed 3000, and 2048
    // fits. In the third, 1024 is still above 1000 and the next step would reach 0, so the search
    // ends in failure. In the fourth, the step of 5000 is cut to 256, which also leaves 0 after a
    // single try.
    const TunnelCase cases[]{
        {1024, 4096, 1024, {4096, 3072, 2048, 1024}, StatusOk, 1024},
        {3000, 4096, 0, {4096, 3072, 2048}, StatusOk, 2048},
        {1000, 2048, 1024, {2048, 1024}, StatusCapeCommandFailed, 0},
        // A step larger than the size is limited to it.
        {64, 256, 5000, {256}, StatusCapeCommandFailed, 0},
        {64, 3, 0, {3}, StatusOk, 3},
    };
    for (const TunnelCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.largest) + " " + std::to_string(c.asked));
        // QJsonValue has no constructor for unsigned numbers, so the cast picks one and avoids an
        // ambiguous call.
        connect({{"largestTunnelBuffer", qint64(c.largest)}});
        // The size goes in as the wish and comes out as the result, so it needs its own variable
        // for each case.
        std::uint32_t size = c.asked;
        EXPECT_EQ(chip_->SpimemOpen(&size, c.step), c.status);
        EXPECT_EQ(size, c.opened);
        std::vector<std::int32_t> tried;
        for (const std::string& line : logSink.lines) {
            const std::string label = "SFS:CxAudioHidDev20805::SpimemOpen(bufferSize): ";
            // The log gives the size in hex and then in decimal in parentheses. The search for the
            // parenthesis starts behind the label, which contains one itself, and stoi stops at
            // the closing one.
            if (line.starts_with(label))
                tried.push_back(std::stoi(line.substr(line.find('(', label.size()) + 1)));
        }
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(finalState().chip("headset")["tunnelBuffer"].toInt(), int(c.opened));
    }
}

TEST_F(Cx20805, TransfersOfUnevenSizesRoundTripThroughTheTunnel) {
    connect({{"flashProtected", false}, {"largestTunnelBuffer", 1024}});
    resetStreamer();
    std::uint32_t size = 1024;
    ASSERT_EQ(chip_->SpimemOpen(&size, 0), StatusOk);
    Bytes expected(0x400000, 0xFF);
    // The odd start and the gap of five bytes after each run keep the addresses unaligned. The
    // last run ends at 7683, so all of them stay within block 1, and the gaps have to remain 0xFF
    // in the final comparison.
    std::uint32_t address = 0x1001;
    // 1001 bytes fit into the 1024-byte tunnel buffer, while 2500 have to be sent in several
    // pieces.
    for (const std::uint32_t count : {1u, 3u, 61u, 1001u, 2500u}) {
        SCOPED_TRACE(count);
        Bytes data = pattern(count, BYTE(count));
        CxTransferResult result;
        EXPECT_EQ(chip_->SpimemWrite(address, count, data.data(), count, &result), StatusOk);
        EXPECT_EQ(result.transferredCount, count);
        // Eight spare bytes of 0xEE make visible whether the read stores more than was asked for.
        Bytes read(count + 8, 0xEE);
        EXPECT_EQ(chip_->SpimemRead(address, count, read.data(), count, nullptr), StatusOk);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), read.begin()));
        // Nothing beyond the count the caller gave.
        EXPECT_TRUE(
            std::all_of(read.begin() + count, read.end(), [](BYTE b) { return b == 0xEE; }));
        std::copy(data.begin(), data.end(), expected.begin() + address);
        address += count + 5;
    }
    EXPECT_TRUE(finalState().flash("headset") == expected);
    EXPECT_EQ(violations(), QStringList());
}

TEST_F(Cx20805, AChipLeavingMidTransferFailsTheTransfer) {
    // The start-up takes fewer commands than these; the write needs many more.
    connect({{"flashProtected", false}, {"unplugAfterCommands", 20}});
    resetStreamer();
    const Bytes data = pattern(2000, 9);
    CxTransferResult result;
    // Which error comes out is left open, as it may depend on the point at which the chip
    // vanished. The count must show an unfinished transfer.
    EXPECT_NE(chip_->SpimemWrite(0, 2000, const_cast<BYTE*>(data.data()), 2000, &result), StatusOk);
    EXPECT_LT(result.transferredCount, 2000u);
    EXPECT_FALSE(finalState().device("headset")["plugged"].toBool());
}

TEST_F(Cx20805, AReadIsLimitedToTheBuffer) {
    const Bytes stored = pattern(16, 1);
    connect({{"flash", testsupport::flashContents(0x400000, {{0x100, stored}})}});
    Bytes read(8, 0);
    CxTransferResult result;
    // 16 bytes are requested but the buffer holds 8. The call succeeds with the shorter length,
    // and the result names 8, not 16, as requested.
    EXPECT_EQ(chip_->SpimemRead(0x100, 16, read.data(), 8, &result), StatusOk);
    EXPECT_EQ(read, Bytes(stored.begin(), stored.begin() + 8));
    EXPECT_EQ(result.requestedCount, 8u);
}

TEST_F(Cx20805, AnEraseAnsweredWithMinus62CountsWhenTheBlockReadsBackErased) {
    // The chip answers -62 in both rounds; carriedOut decides whether the block was erased all the
    // same. The driver reads the block back, so the first round counts as success and the second
    // returns the command's failure.
    for (const bool erased : {true, false}) {
        SCOPED_TRACE(erased);
        connect({{"flashProtected", false},
                 {"flash", testsupport::flashContents(0x400000, {{0x3000, {0x00, 0x11}}})},
                 {"commandFaults", fault(0x00F, {{"error", -62}, {"carriedOut", erased}})}});
        resetStreamer();
        EXPECT_EQ(chip_->SpimemEraseBlock(3), erased ? StatusOk : StatusCapeCommandFailed);
        EXPECT_EQ(errorLines("SpimemEraseBlock() failed, trying to recover: 0xFFFFFFC2 (-62)"), 1u);
        // 0x3001 held 0x11 before the erase and reads 0xFF only if the erase really took place.
        EXPECT_EQ(finalState().flash("headset")[0x3001], erased ? 0xFF : 0x11);
    }
}

// Programming flash can only clear bits. Over the stored 0x0F a byte such as 0xF0 would end up as
// 0x00, so the data arrives intact only if the block was erased before.
TEST_F(Cx20805, WriteBlockErasesTheBlockFirst) {
    connect({{"flashProtected", false},
             {"flash", testsupport::flashContents(0x400000, {{0x2000, Bytes(4096, 0x0F)}})}});
    resetStreamer();
    const Bytes data = pattern(4096, 7);
    EXPECT_EQ(chip_->SpimemWriteBlock(2, const_cast<BYTE*>(data.data()), 4096, nullptr), StatusOk);
    const Bytes flash = finalState().flash("headset");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 0x2000));
    EXPECT_EQ(violations(), QStringList());
    // One byte short of a block is refused: this call takes whole blocks only.
    Bytes small(4095);
    EXPECT_EQ(chip_->SpimemWriteBlock(2, small.data(), 4095, nullptr), StatusBufferTooSmall);
}

TEST_F(Cx20805, ProtectionGuardsTheFlash) {
    connect({{"flashProtected", false}});
    EXPECT_EQ(chip_->SpimemProtect(1), StatusOk);
    EXPECT_TRUE(finalState().chip("headset")["protected"].toBool());
    EXPECT_EQ(chip_->SpimemProtect(0), StatusOk);
    EXPECT_FALSE(finalState().chip("headset")["protected"].toBool());
}

TEST_F(Cx20805, SpimemSizeMapsTheMemoryId) {
    // The sizes run from 512 KiB to 8 MiB, and GetEepromSize() has to agree with SpimemSize() for
    // each of them.
    const std::pair<const char*, std::int32_t> parts[]{{"0x1441F", 0x80000},
                                                       {"0x1440C8", 0x100000},
                                                       {"0x4125BF", 0x200000},
                                                       {"0x150201", 0x400000},
                                                       {"0x1720C2", 0x800000}};
    for (const auto& [memoryId, size] : parts) {
        SCOPED_TRACE(memoryId);
        connect({{"memoryId", memoryId}});
        EXPECT_EQ(chip_->SpimemSize(), size);
        EXPECT_EQ(chip_->GetEepromSize(), size);
    }
}

TEST_F(Cx20805, AnUnknownMemoryIdLeavesTheSizeToTheSfsHeader) {
    Bytes header(64, 0xFF);
    std::copy_n("SFSE", 4, header.begin());
    // Bytes 6 and 7 are the size in blocks, low byte first: 0x0200 blocks of 4096 bytes make
    // 0x200000. The flash contents are only 0x100000 long, so the expected size can have come from
    // nowhere but this header.
    header[6] = 0x00;
    header[7] = 0x02;
    // A header counts in block 0 or 1. In block 2 it is not looked for, and the size stays -1.
    for (const std::uint32_t block : {0u, 1u, 2u}) {
        SCOPED_TRACE(block);
        connect({{"memoryId", "0x123456"},
                 {"flash", testsupport::flashContents(0x100000, {{block * 4096, header}})}});
        EXPECT_EQ(chip_->SpimemSize(), -1);
        EXPECT_EQ(errorLines("SFS:ERROR("), 1u);
        EXPECT_EQ(errorLines("CxAudioHidDev20805::SpimemSize: unsupported flash"), 1u);
        EXPECT_EQ(chip_->GetEepromSize(), block < 2 ? 0x200000 : -1);
    }
}

TEST_F(Cx20805, TheStartUpFindsTheFeaturesTheFirmwareOffers) {
    struct Case {
        const char* i2cMaster;
        bool spiMemory;
        bool hasI2c;
    };
    // A master that refuses is still reported as present, and the cases without SPI memory must
    // lose its two interfaces and its size. The EEPROM parameter reads 1 in all three cases.
    for (const Case c :
         {Case{"present", true, true}, Case{"refuses", false, true}, Case{"absent", true, false}}) {
        SCOPED_TRACE(c.i2cMaster);
        connect({{"i2cMaster", c.i2cMaster}, {"spiMemory", c.spiMemory}});
        EXPECT_EQ(chip_->HasI2cMaster(), c.hasI2c);
        EXPECT_EQ(chip_->HasSpiMemory(), c.spiMemory);
        EXPECT_EQ(chip_->GetEepromSize(), c.spiMemory ? 0x400000 : -1);
        EXPECT_EQ(chip_->GetChipParameter(ParamEepromDetected), 1);
        // This name is in lower case and the next in mixed case; the lookup has to accept both.
        ICxAudioBase* spimem = device->QueryInterface("icxaudiohiddevspimem");
        EXPECT_EQ(spimem != nullptr, c.spiMemory);
        ICxAudioBase* files = device->QueryInterface("ICxAudioHidDevSfs");
        EXPECT_EQ(files != nullptr, c.spiMemory);
        for (const char* name : {"ICxAudioHidDevIO", "ICxAudioHidDevSendCmd"}) {
            ICxAudioBase* found = device->QueryInterface(name);
            EXPECT_NE(found, nullptr) << name;
            if (found)
                found->Release();
        }
        // Each interface obtained holds a reference that is given back here; those not offered are
        // null and skipped.
        for (ICxAudioBase* found : {spimem, files}) {
            if (found)
                found->Release();
        }
        // The null buffer tells which check comes first: without SPI memory the call is refused
        // before the buffer is looked at.
        EXPECT_EQ(chip_->SpimemRead(0, 4, nullptr, 4, nullptr),
                  c.spiMemory ? StatusNullBuffer : StatusInvalidOperation);
        // The start-up leaves the tunnel closed.
        EXPECT_EQ(finalState().chip("headset")["tunnelBuffer"].toInt(), 0);
        EXPECT_EQ(violations(), QStringList());
    }
}

TEST_F(Cx20805, MemoryDwordsAreReadAndWrittenUnderTheirMask) {
    connect({{"dwords", QJsonArray{QJsonObject{
                            {"space", 1}, {"address", "0x3F01C"}, {"value", "0x12345678"}}}}});
    // Only bits set in the mask change. The mask 0xFF00FF00 takes 0xAA00AA00 from the new value
    // and keeps 0x00340078 of 0x12345678, which gives 0xAA34AA78.
    EXPECT_EQ(chip_->MemoryWriteDword(1, 0x3F01C, 0xAAAAAAAA, 0xFF00FF00), StatusOk);
    std::uint32_t value = 0;
    EXPECT_EQ(chip_->MemoryReadDword(1, 0x3F01C, &value), StatusOk);
    EXPECT_EQ(value, 0xAA34AA78u);
    EXPECT_EQ(logLines("CON:CxAudioHidDev20805::MemoryReadDword: 0x3F01C"), 1u);
    EXPECT_EQ(logLines("CON:CxAudioHidDev20805::MemoryWriteDword: 0x3F01C [0xAAAAAAAA"), 1u);
    // Space 0 is a valid type, but the chip holds no dword there and answers with an error. Space
    // 2 is turned down by its type.
    EXPECT_EQ(chip_->MemoryReadDword(0, 0x3F01C, &value), StatusCapeCommandFailed);
    EXPECT_EQ(chip_->MemoryReadDword(2, 0x3F01C, &value), StatusInvalidMemoryType);
    EXPECT_EQ(chip_->MemoryWriteDword(2, 0x3F01C, 0, 0), StatusInvalidMemoryType);
    EXPECT_EQ(chip_->MemoryReadDword(1, 0x3F01C, nullptr), StatusNullBuffer);
    EXPECT_EQ(violations(), QStringList());
}

// The first bytes of a Reno SFS header block: its tag, SFS size, partition flag, the layout
// words at 12 to 27, the version, and the partitioned area.
Bytes renoHeader(const char* tag, std::uint32_t version, std::uint16_t sfsSize,
                 std::uint16_t partitionFlag, std::vector<std::uint16_t> layoutWords,
                 std::uint16_t firstPartitioned, std::uint16_t lastPartitioned) {
    // Whatever is not set below stays 0xFF, as in erased flash.
    Bytes header(64, 0xFF);
    const auto put16 = [&](std::size_t offset, std::uint16_t value) {
        header[offset] = BYTE(value);
        header[offset + 1] = BYTE(value >> 8);
    };
    std::copy_n(tag, 4, header.begin());
    put16(4, 1);
    put16(6, sfsSize);
    put16(8, partitionFlag);
    // Brings the list to exactly eight words, so shorter lists are filled with 0 and the loop can
    // index all of them.
    layoutWords.resize(8, 0);
    for (std::size_t i = 0; i < 8; ++i)
        put16(12 + 2 * i, layoutWords[i]);
    // The version is stored low word first: 0x30001 puts 1 at 28 and 3 at 30.
    put16(28, std::uint16_t(version));
    put16(30, std::uint16_t(version >> 16));
    put16(32, 0);
    put16(34, 0);
    put16(44, firstPartitioned);
    put16(46, lastPartitioned);
    return header;
}

struct InfoCase {
    std::string name;
    testsupport::FlashBlocks blocks;
    SpimemInfoRecord expected;
};

// Two partitions of 0x80 blocks from block 2; the files begin after the 3-block FILE at block 5,
// the highest block the layout names.
const Bytes partitioned = renoHeader("SFSE", 0x30001, 0x200, 1, {3, 5, 0xFFFF}, 2, 0x101);
// The tag SFSF followed by the length of 3 blocks, low byte first. Found at block 5, it moves the
// start of the free space to 5 + 3 = 8.
const Bytes fileAt5 = {'S', 'F', 'S', 'F', 3, 0};

// The cases copy partitioned and fileAt5, so they have to stay below them: objects at namespace
// scope are initialised in the order they are defined. In the first case the partitioned area ends
// at 0x101, and 0xFE is the number of blocks from 0x102 up to the size of 0x200. The word 0xFFFF
// in the layout does not count as a block, or 5 would not be the highest. BeforeVersion3 has no
// FILE at 0x40, so that block is expected unchanged.
const InfoCase infoCases[]{
    {"HeaderInBlock0",
     {{0, partitioned}, {5 * 4096, fileAt5}},
     {0x30001, 2, 2, 0x80, 0x200, 0, 2, 0xFFFF, 8, 0xFFFF, 0x101, 0xFE}},
    // A header left with its temporary tag by an update that did not end is no header.
    {"HeaderInBlock1",
     {{0, renoHeader("SFS@", 0x30001, 0x200, 1, {3, 5}, 2, 0x101)},
      {4096, partitioned},
      {5 * 4096, fileAt5}},
     {0x30001, 2, 2, 0x100, 0x200, 1, 2, 0xFFFF, 8, 0xFFFF, 0x101, 0xFE}},
    {"BeforeVersion3",
     {{0, renoHeader("SFSE", 0x20005, 0x90, 0, {0, 0x40}, 0, 0)}},
     {0x20005, 0, 1, 0x90, 0x90, 0, 2, 0xFFFF, 0x40, 0xFFFF, 0xFFFF, 0}},
};

class Cx20805Info : public Cx20805, public testing::WithParamInterface<InfoCase> {};

TEST_P(Cx20805Info, ComesFromTheValidHeader) {
    connect({{"flash", testsupport::flashContents(0x400000, GetParam().blocks)}});
    SpimemInfoRecord info;
    ASSERT_EQ(chip_->SpimemInfo(&info), StatusOk);
    // Compares all fields at once, including those the message does not print, so the records must
    // match byte for byte.
    EXPECT_EQ(std::memcmp(&info, &GetParam().expected, sizeof info), 0)
        << std::hex << info.version << " " << info.partitions << " " << info.partitionCount << " "
        << info.partitionSize << " " << info.sfsSize << " " << info.activePartition << " "
        << info.populatedStart << " " << info.filesStart << " " << info.storageStart << " "
        << info.storageSize;
    EXPECT_EQ(logLines("SFS:SpimemInfo: "), 11u);
    EXPECT_EQ(finalState().chip("headset")["tunnelBuffer"].toInt(), 0);
    // Once read, the record is kept.
    const int commands = finalState().chip("headset")["commands"].toInt();
    SpimemInfoRecord again;
    EXPECT_EQ(chip_->SpimemInfo(&again), StatusOk);
    EXPECT_EQ(std::memcmp(&info, &again, sizeof info), 0);
    EXPECT_EQ(finalState().chip("headset")["commands"].toInt(), commands);
    // The second call sends no command but logs its eleven lines again, hence 22.
    EXPECT_EQ(logLines("SFS:SpimemInfo: "), 22u);
    EXPECT_EQ(violations(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(, Cx20805Info, testing::ValuesIn(infoCases), CaseName());

TEST_F(Cx20805, SpimemInfoWithoutValidHeaderIsACorruptedFileSystem) {
    connect({{"flash", testsupport::flashContents(
                           0x400000, {{0, renoHeader("SFSA", 0x30001, 0x200, 1, {}, 2, 0x101)}})}});
    SpimemInfoRecord info;
    // The marker proves that a failed call leaves the caller's record as it was.
    info.version = 77;
    EXPECT_EQ(chip_->SpimemInfo(&info), StatusCorruptedFileSystem);
    EXPECT_EQ(info.version, 77u);
    EXPECT_EQ(chip_->SpimemInfo(nullptr), StatusInvalidPointer);
    // The tunnel has to be closed on the failing path as well.
    EXPECT_EQ(finalState().chip("headset")["tunnelBuffer"].toInt(), 0);
}

struct VersionCase {
    std::vector<int> firmware;
    const char* text;
    const char* baseText;
    BYTE chipVersion;
};

TEST_F(Cx20805, VersionsComeFromTheFirmwareInDecimal) {
    const VersionCase cases[]{{{1, 2, 3, 4}, "1.2.3.4", "1.0.0.0", 0xA0},
                              {{2, 10, 0, 255}, "2.10.0.255", "2.0.0.0", 0xB0},
                              {{3, 0, 0, 1}, "3.0.0.1", "2.0.0.0", 0xA0},
                              {{4, 0, 0, 0}, "4.0.0.0", "2.0.0.0", 0}};
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.text);
        QJsonArray firmware;
        for (const int number : c.firmware)
            firmware.append(number);
        connect({{"firmwareVersion", firmware}});
        char text[28] = {};
        EXPECT_EQ(device->DeviceGetFirmwareVersionString(text, sizeof text), StatusOk);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(device->DeviceGetFirmwareBaseVersionString(text, sizeof text), StatusOk);
        EXPECT_STREQ(text, c.baseText);
        EXPECT_EQ(device->DeviceGetFirmwareBaseVersionString(text, 27), StatusBufferTooSmall);
        BYTE chipVersion = 0x55;
        EXPECT_EQ(device->GetChipVersion(&chipVersion), StatusOk);
        EXPECT_EQ(chipVersion, c.chipVersion);
    }
}

TEST_F(Cx20805, IdentifiesItselfAsTheFamilyWithoutPatchOrEepromText) {
    connect();
    std::int32_t code = 0;
    EXPECT_EQ(device->GetChipCode(&code), StatusOk);
    EXPECT_EQ(code, 20805);
    // 13 bytes is the least the text calls accept: 12 are refused below, although CX208xx with its
    // end needs only 8.
    char text[13] = {'x'};
    EXPECT_EQ(device->DeviceGetChipCodeString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "CX208xx");
    EXPECT_EQ(device->DeviceGetChipCodeString(text, 12), StatusBufferTooSmall);
    EXPECT_EQ(device->DeviceGetPatchVersionString(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "00-00-00");
    // Overwrites the first character, so that an empty text can only come from the call itself.
    text[0] = 'x';
    EXPECT_EQ(device->DeviceGetEepromText(text, sizeof text), StatusOk);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(device->SetSerialNumber(L"A1", 2, nullptr), StatusSerialNumberNotSupported);
    EXPECT_EQ(device->RestartDevice(), StatusFeatureNotImplemented);
    EXPECT_EQ(device->GetChipCode(nullptr), StatusInvalidPointer);
    EXPECT_EQ(device->GetChipVersion(nullptr), StatusInvalidPointer);
}

TEST_F(Cx20805, TheFlashStandsInForTheEeprom) {
    for (const bool spiMemory : {true, false}) {
        SCOPED_TRACE(spiMemory);
        connect({{"spiMemory", spiMemory}, {"flashProtected", false}});
        resetStreamer();
        // Memory type 0 is writable exactly when there is SPI memory, and type 1 is not writable
        // in either case.
        EXPECT_EQ(device->IsMemoryTypeWritable(0), spiMemory ? 1 : 0);
        EXPECT_EQ(device->IsMemoryTypeWritable(1), 0);
        Bytes data = pattern(100, 3);
        Bytes read(100, 0);
        EXPECT_EQ(device->EepromWrite(0x2345, 100, data.data(), 100, nullptr),
                  spiMemory ? StatusOk : StatusInvalidOperation);
        EXPECT_EQ(device->EepromRead(0x2345, 100, read.data(), 100, nullptr),
                  spiMemory ? StatusOk : StatusInvalidOperation);
        // Without SPI memory the read buffer keeps its zeros and so differs from the pattern.
        EXPECT_EQ(read == data, spiMemory);
    }
}

TEST_F(Cx20805, PreparingForAPatchResetsTheStreamer) {
    connect();
    EXPECT_EQ(device->EepromPrepareForPatch(), StatusOk);
    // Exactly one reset is expected, so the start-up itself must not have caused one that is
    // counted here.
    EXPECT_EQ(finalState().chip("headset")["streamerResets"].toInt(), 1);
    EXPECT_EQ(logLines("SFS:EepromPrepareForPatch: Reset streamer app"), 1u);
    EXPECT_EQ(violations(), QStringList());
}

} // namespace
