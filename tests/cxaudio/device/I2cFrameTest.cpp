/*
 * Sends I2C reads and writes through a simulated chip to a device behind it, and checks the data,
 * the status and the chip's log of transfers. The interface is found by name on the connected
 * device, so a chip must be connected before any transfer. Options set once apply to the transfers
 * that follow. Refused calls are checked against the log or the status, and the last test covers a
 * chip whose short reports limit the length of a transfer.
 */
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/interfaces/ICxAudioHidDevI2C.h"
#include "testsupport/conexant/ConnectedChip.h"
#include "testsupport/conexant/FamilyChip.h"
#include "testsupport/machine/FinalState.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cxaudio;
using testsupport::ConexantChipSetup;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t deviceAddress = 0x1A;

// A chip of `kind` with a device at I2C address 0x1A behind it, its registers 0.
ConexantChipSetup withI2cDevice(const char* kind) {
    ConexantChipSetup setup{.kind = kind};
    // The device has registers 0x00 to 0xFF. They start at 0, so any other value read back was
    // written by the test.
    setup.i2c = {.address = deviceAddress, .memory = {.size = 0x100, .fill = 0}};
    return setup;
}

class I2cFrames : public ConnectedChip {
protected:
    // Leaves the interface in a member because ASSERT_NE can be used in a function without a
    // return value only.
    void connectChip(const ConexantChipSetup& setup,
                     std::uint16_t vendorId = testsupport::orvaneVendorId,
                     std::uint16_t productId = testsupport::headsetProductId) {
        connect(familyDevice(setup, vendorId, productId));
        i2c = static_cast<ICxAudioHidDevI2C*>(device->QueryInterface("ICxAudioHidDevI2C"));
        ASSERT_NE(i2c, nullptr);
        // The query's own reference.
        device->Release();
    }

    QJsonObject i2cState() const {
        return testsupport::FinalState(machine->finalState())
            .chip(QStringLiteral("headset"))[QStringLiteral("i2c")]
            .toObject();
    }

    QStringList violations() const {
        return testsupport::FinalState(machine->finalState()).violations(QStringLiteral("headset"));
    }

    ICxAudioHidDevI2C* i2c = nullptr;
};

TEST_F(I2cFrames, WriteAndReadReachTheDeviceBehindTheChip) {
    connectChip(withI2cDevice("cx2070x"));
    // The two options show up as bits in the log: (1, 0) is logged as 0x80, (0, 1) as 0x40. The
    // byte calls below set none and are still logged with 0x40.
    ASSERT_EQ(i2c->I2cSetOptions(1, 0), StatusOk);
    Bytes data{0xA1, 0xA2, 0xA3};
    ASSERT_EQ(i2c->I2cWrite(deviceAddress, 0x0010, data.data(), 3), StatusOk);
    ASSERT_EQ(i2c->I2cSetOptions(0, 1), StatusOk);
    // Filled with 0xEE so that the leading 0 must come from the device. The read starts at 0x0F,
    // one register before the data written at 0x10.
    Bytes read(4, 0xEE);
    ASSERT_EQ(i2c->I2cRead(deviceAddress, 0x000F, read.data(), 4), StatusOk);
    EXPECT_EQ(read, (Bytes{0, 0xA1, 0xA2, 0xA3}));
    ASSERT_EQ(i2c->I2cWriteByte(deviceAddress, 0x00FF, 0x77), StatusOk);
    BYTE value = 0;
    ASSERT_EQ(i2c->I2cReadByte(deviceAddress, 0x00FF, &value), StatusOk);
    EXPECT_EQ(value, 0x77);
    EXPECT_EQ(violations(), QStringList());
    EXPECT_EQ(i2cState()[QStringLiteral("log")].toArray(),
              QJsonArray({"write to 0x1A at 0x0010: A1A2A3 with options 0x80",
                          "read of 4 bytes from 0x1A at 0x000F with options 0x40",
                          "write to 0x1A at 0x00FF: 77 with options 0x40",
                          "read of 1 bytes from 0x1A at 0x00FF with options 0x40"}));
}

// The device sits at 0x1A, so nothing answers at 0x1B, and the caller learns of it through the
// status.
TEST_F(I2cFrames, AReadNoDeviceAnswersFails) {
    connectChip(withI2cDevice("cx2089x"));
    BYTE value = 0x5A;
    EXPECT_EQ(i2c->I2cReadByte(0x1B, 0x0010, &value), StatusDeviceReadError);
}

TEST_F(I2cFrames, TheFamiliesBuiltOnTheCx2070xHaveThemAndOthersNot) {
    for (const char* kind : {"cx2077x", "cx2085x"}) {
        connect(familyDevice({.kind = kind}));
        // The name is in lower case on purpose: the lookup ignores case. Below, the exact spelling
        // is used, so a null result there can't be blamed on the spelling.
        ICxAudioBase* found = device->QueryInterface("icxaudiohiddevi2c");
        EXPECT_NE(found, nullptr) << kind;
        // A query that succeeds adds a reference, which has to be given back before the next chip
        // is connected.
        if (found)
            found->Release();
    }
    for (const char* kind : {"cx20562", "cx2076x"}) {
        connect(familyDevice({.kind = kind}));
        EXPECT_EQ(device->QueryInterface("ICxAudioHidDevI2C"), nullptr) << kind;
    }
}

// Arguments for one call, a read or a write. The buffer flag chooses between a real buffer and
// null, so that each case has one thing wrong with it.
struct ArgumentCase {
    std::string name;
    bool read;
    std::uint32_t address;
    std::uint32_t registerAddress;
    bool buffer;
    std::uint32_t length;
    std::int32_t status;
};

// Refused before anything reaches the chip.
const ArgumentCase argumentCases[] = {
    {"NullBuffer", false, deviceAddress, 0, false, 1, StatusNullBuffer},
    {"NoBytes", true, deviceAddress, 0, true, 0, StatusZeroBufferSize},
    {"MoreThan32Bytes", false, deviceAddress, 0, true, 33, StatusZeroBufferSize},
    // What the frame cannot carry would reach another device or register.
    {"AddressBeyondSevenBits", true, 0x80, 0, true, 1, StatusInvalidParameter},
    {"RegisterBeyondSixteenBits", false, deviceAddress, 0x10000, true, 1, StatusInvalidParameter},
};

class I2cArguments : public I2cFrames, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(I2cArguments, AreRefusedWithTheirStatus) {
    const ArgumentCase& arguments = GetParam();
    connectChip(withI2cDevice("cx2070x"));
    // Larger than the longest length tried, 33, so the refusal concerns the limit of 32 and not
    // the test's own memory.
    Bytes buffer(40, 0);
    BYTE* data = arguments.buffer ? buffer.data() : nullptr;
    const std::int32_t status =
        arguments.read
            ? i2c->I2cRead(arguments.address, arguments.registerAddress, data, arguments.length)
            : i2c->I2cWrite(arguments.address, arguments.registerAddress, data, arguments.length);
    EXPECT_EQ(status, arguments.status);
    // An empty log shows that the call was refused before a transfer reached the chip.
    EXPECT_EQ(i2cState()[QStringLiteral("log")].toArray(), QJsonArray());
}

INSTANTIATE_TEST_SUITE_P(Cases, I2cArguments, testing::ValuesIn(argumentCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(I2cFrames, TransfersTheLikeCx20562sReportsCannotCarryAreRefused) {
    // The chip is of the cx2070x kind but has the IDs of a device with the CX20562's short
    // reports, so the interface is there while its frames are smaller.
    connectChip(withI2cDevice("cx2070x"), testsupport::likeCx20562VendorId,
                testsupport::likeCx20562ProductId);
    Bytes data{1, 2};
    // Each refused length is one above the longest that fits: two bytes for a write, three for a
    // read.
    EXPECT_EQ(i2c->I2cWrite(deviceAddress, 0, data.data(), 2), StatusInvalidParameter);
    EXPECT_EQ(i2c->I2cRead(deviceAddress, 0, data.data(), 3), StatusInvalidParameter);
    // One byte fits its 6-byte reports, two its 3-byte answers.
    EXPECT_EQ(i2c->I2cWrite(deviceAddress, 0x20, data.data(), 1), StatusOk);
    EXPECT_EQ(i2c->I2cRead(deviceAddress, 0x20, data.data(), 2), StatusOk);
    // The read replaced both bytes: 1 is what was just written to 0x20, and 0 is the untouched
    // register 0x21, no longer the 2 the buffer started with.
    EXPECT_EQ(data, (Bytes{1, 0}));
    EXPECT_EQ(violations(), QStringList());
}

} // namespace
