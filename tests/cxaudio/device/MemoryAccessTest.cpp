/*
 * Moves bytes between a caller's buffer and a chip's memories through MemoryAccess, and checks the
 * counts it reports as well as what the simulated chip then holds. Long accesses are split into
 * frames of up to 32 bytes, or of one byte for a CX20562 write, and the tests look at the seams
 * between them. Further tests cover callbacks that watch or stop an access, a chip that is
 * unplugged halfway, and stray reports that arrive before the answer. A chip has to be connected
 * or opened before the first access.
 */
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ChipMemory.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

using namespace cxaudio;
using conexant_machine::HidDevice;

namespace {

// The two numbers after the IDs are the input and output report lengths, 33 and 37 bytes; the
// short-report chip below has 3 and 6. The values are given in the order of the struct's fields,
// so that order matters.
HidDevice cx2070x() {
    return {"headset",
            0x3F2A,
            0x0A4F,
            33,
            37,
            "CHAN_2070x",
            {{"kind", "cx2070x"},
             {"memories",
              QJsonObject{{"0", QJsonObject{{"size", 65536}}}, {"1", QJsonObject{{"fill", 0}}}}}}};
}

HidDevice cx20562() {
    return {"headset",
            0x3F2A,
            0x0A4F,
            3,
            6,
            "CAT_V033",
            {{"kind", "cx20562"}, {"memories", QJsonObject{{"1", QJsonObject{{"fill", 0}}}}}}};
}

struct WriteCase {
    const char* name;
    HidDevice chip;
    std::uint32_t memoryType;
    std::uint32_t address;
    std::uint32_t count;
};

// 100 bytes go out as 32 + 32 + 32 + 4. Starting at 0x1F0, they end at 0x253 and so cross 0x200 on
// the way.
const WriteCase writeCases[] = {
    // 32-byte frames, the last one short.
    {"Cx2070xEepromOverFourFrames", cx2070x(), 0, 0x1F0, 100},
    {"Cx2070xRegisters", cx2070x(), 1, 0x1000, 40},
    // A frame per byte, each answered with the byte read back.
    {"Cx20562Ram", cx20562(), 1, 0x1A0, 7},
};

class MemoryWriteAndRead : public ChipMemory, public testing::WithParamInterface<WriteCase> {};

TEST_P(MemoryWriteAndRead, LeaveTheChipHoldingWhatWasWrittenAndReadItBack) {
    const WriteCase& access = GetParam();
    connect(access.chip);
    Bytes data(access.count);
    // Rising values from 0x41 differ from one another, as even 100 of them end at 0xA4 without
    // wrapping. A byte that is lost, doubled or misplaced therefore shows.
    std::iota(data.begin(), data.end(), std::uint8_t{0x41});
    CxTransferResult result;
    ASSERT_EQ(device->MemoryAccess(AccessWrite, access.memoryType, memoryAccessVerify,
                                   access.address, access.count, data.data(), access.count,
                                   &result),
              StatusOk);
    EXPECT_EQ(result.transferredCount, access.count);
    EXPECT_EQ(result.verified, 1u);
    EXPECT_EQ(result.mismatchCount, 0u);
    EXPECT_EQ(result.firstAddress, access.address);
    // The last address is inclusive, hence the - 1.
    EXPECT_EQ(result.lastAddress, access.address + access.count - 1);

    Bytes readBack(access.count);
    ASSERT_EQ(device->MemoryAccess(AccessRead, access.memoryType, 0, access.address, access.count,
                                   readBack.data(), access.count, nullptr),
              StatusOk);
    EXPECT_EQ(readBack, data);
    // Looks into the chip directly. A read and a write that shared the same addressing mistake
    // would agree with each other but not with this.
    EXPECT_EQ(memory(access.memoryType, access.address, access.count), data);
    EXPECT_TRUE(violations().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryWriteAndRead, testing::ValuesIn(writeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CyclicCase {
    const char* name;
    HidDevice chip;
};

const CyclicCase cyclicCases[] = {{"Cx2070x", cx2070x()}, {"Cx20562", cx20562()}};

class CyclicWrite : public ChipMemory, public testing::WithParamInterface<CyclicCase> {};

TEST_P(CyclicWrite, RepeatsAShortBufferOverTheRange) {
    connect(GetParam().chip);
    Bytes pattern{1, 2, 3, 4};
    // Ten bytes are asked for and the buffer has four, so a write starts over at the buffer's
    // beginning until the count is reached.
    ASSERT_EQ(device->MemoryAccess(AccessWrite, 1, 0, 0x100, 10, pattern.data(), 4, nullptr),
              StatusOk);
    // The range is read with one byte more on either side; the zeros at 0x0FF and 0x10A show that
    // the repetition stayed inside it.
    EXPECT_EQ(memory(1, 0x0FF, 12), (Bytes{0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 0}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CyclicWrite, testing::ValuesIn(cyclicCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipMemory, CyclicWriteRunsOnAcrossFrames) {
    connect(cx2070x());
    Bytes pattern{1, 2, 3};
    ASSERT_EQ(device->MemoryAccess(AccessWrite, 1, 0, 0x200, 40, pattern.data(), 3, nullptr),
              StatusOk);
    // The second frame starts where the first left the pattern: 32 bytes in, at its third byte.
    EXPECT_EQ(memory(1, 0x200 + 30, 4), (Bytes{1, 2, 3, 1}));
}

// A write repeats a short buffer, but a read stops at its end: 100 bytes are asked for, 40 fit,
// and the result counts 40 as requested.
TEST_F(ChipMemory, ReadIsLimitedToTheBuffer) {
    HidDevice chip = cx2070x();
    chip.chip = {{"kind", "cx2070x"},
                 {"memories", QJsonObject{{"1", QJsonObject{{"fill", "0x5A"}}}}}};
    connect(chip);
    // One byte longer than the size passed to the call; this last byte must keep its 0.
    Bytes buffer(41, 0);
    CxTransferResult result;
    ASSERT_EQ(device->MemoryAccess(AccessRead, 1, 0, 0x10, 100, buffer.data(), 40, &result),
              StatusOk);
    EXPECT_EQ(result.requestedCount, 40u);
    EXPECT_EQ(result.transferredCount, 40u);
    // 40 bytes make one frame of 32 and a last one of 8.
    EXPECT_EQ(result.lastChunkCount, 8u);
    EXPECT_EQ(result.lastAddress, 0x10u + 39);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x5A), 40);
    EXPECT_EQ(buffer[40], 0);
}

TEST_F(ChipMemory, TransferCallbackStopsTheAccess) {
    connect(cx2070x());
    Bytes data(64, 0x77);
    int calls = 0;
    // The callback returns 1 on its first call, which asks for the access to end. It runs after a
    // frame has been written, so the first 32 bytes are already in the chip.
    device->SetTransferCallback(&calls, [](void* context, std::uint32_t, CxTransferResult*) {
        return ++*static_cast<int*>(context) == 1 ? 1 : 0;
    });
    CxTransferResult result;
    EXPECT_EQ(device->MemoryAccess(AccessWrite, 1, 0, 0, 64, data.data(), 64, &result),
              StatusAborted);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result.transferredCount, 32u);
    EXPECT_EQ(result.remainingCount, 32u);
    // Address 31 is the last byte of the first frame; address 32 would have been the first of the
    // second and is still 0.
    EXPECT_EQ(memory(1, 31, 2), (Bytes{0x77, 0}));
}

// The progress callback's context is the one the transfer callback receives.
TEST_F(ChipMemory, ProgressCallbackSharesTheCallbackContext) {
    connect(cx2070x());
    int transferCalls = 0;
    int progressCalls = 0;
    device->SetTransferCallback(&transferCalls,
                                [](void* context, std::uint32_t, CxTransferResult*) {
                                    ++*static_cast<int*>(context);
                                    return 0;
                                });
    const CxProgressCallback progress = [](void*, std::uint32_t, CxTransferResult*) { return 0; };
    // Each setter call returns the callback that was stored before: none at first, then the one
    // set here. The context is shared, so this call also replaces the one given with the transfer
    // callback.
    EXPECT_EQ(device->SetProgressCallback(&progressCalls, progress), nullptr);
    // Without a context the stored one stays.
    EXPECT_EQ(device->SetProgressCallback(nullptr, nullptr), progress);
    BYTE value = 0;
    ASSERT_EQ(device->MemoryAccess(AccessRead, 1, 0, 0, 1, &value, 1, nullptr), StatusOk);
    // The transfer callback raised this counter, not the progress callback, which touches none: it
    // was called once and got the context that was set last.
    EXPECT_EQ(progressCalls, 1);
    EXPECT_EQ(transferCalls, 0);
}

// A chip that leaves mid-access ends it with a device error, and the lock is free for the next.
TEST_F(ChipMemory, DeviceLeavingEndsTheAccess) {
    // Two reports get through and then the device is gone. Whether the failure shows on a send or
    // on a receive is left open, so either status will do.
    connect(cx2070x(), [](sim::DeviceSetup& setup) { setup.unplugAfterReports = 2; });
    Bytes buffer(100);
    CxTransferResult result;
    const std::int32_t status =
        device->MemoryAccess(AccessRead, 1, 0, 0, 100, buffer.data(), 100, &result);
    EXPECT_TRUE(status == StatusDeviceReadError || status == StatusDeviceWriteError) << status;
    // Two reports carry at most 2 * 32 bytes.
    EXPECT_LE(result.transferredCount, 64u);
    // The access after the failure must return with an error of its own; if the failed one still
    // held the lock, this call could not get as far as the device.
    EXPECT_EQ(device->MemoryAccess(AccessWrite, 1, 0, 0, 1, buffer.data(), 1, nullptr),
              StatusDeviceWriteError);
}

struct UnexpectedCase {
    const char* name;
    int unexpectedReports;
    std::int32_t status;
};

// The 1001st report that is not the answer ends the read.
const UnexpectedCase unexpectedCases[] = {
    {"Three", 3, StatusOk},
    {"AThousand", 1000, StatusOk},
    {"AThousandAndOne", 1001, StatusDeviceReadError},
};

class UnexpectedReports : public ChipMemory, public testing::WithParamInterface<UnexpectedCase> {};

// The chip sends stray reports with ID 7 ahead of the answer. The reader skips and logs each one,
// up to a limit that keeps a chatty device from holding it forever.
TEST_P(UnexpectedReports, BeforeTheAnswerAreToleratedUpToAThousand) {
    const UnexpectedCase& unexpected = GetParam();
    open(cx2070x(), [&](sim::DeviceSetup& setup) {
        setup.faults = {{.effect = sim::Fault::Effect::Unexpected,
                         .requests = sim::RequestKind::Read,
                         .count = static_cast<std::uint32_t>(unexpected.unexpectedReports),
                         .reportId = 7}};
    });
    BYTE value = 0xFF;
    EXPECT_EQ(device->MemoryAccess(AccessRead, 1, 0, 0x20, 1, &value, 1, nullptr),
              unexpected.status);
    // With 1001 stray reports, the first 1000 are logged as unexpected; the last one gets the line
    // about exceeded attempts instead.
    EXPECT_EQ(errorLines("ReadInputReport: Got unexpected report: 0x7 (7)"),
              std::min(unexpected.unexpectedReports, 1000));
    EXPECT_EQ(errorLines("ReadInputReport: Exceeded allowed read attempts: 0x3E9 (1001)"),
              unexpected.status == StatusOk ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnexpectedReports, testing::ValuesIn(unexpectedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
