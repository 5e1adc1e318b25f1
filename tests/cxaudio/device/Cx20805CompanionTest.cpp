/*
 * Exercises the companion chip reached through the I2C master of a CX20805: the search for it,
 * access to its registers, and patching it from an S37 file. Tests describe a chip in JSON,
 * connect to it, call through device or chip_, and compare the status with what finalState()
 * reports of the chip. Cx20805Companion supplies a connection with a companion at 0x54, and
 * Cx20805CompanionPatch adds patch files to that. A further connect() within a test replaces the
 * chip, so state read later belongs to the latest one.
 */
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/PlanSfsUpgrade.h"
#include "testsupport/cases/CaseName.h"
#include "testsupport/conexant/ConnectedCx20805.h"
#include "testsupport/files/TemporaryFile.h"
#include "tools/s37-patch/S37PatchBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cxaudio;

namespace {

QJsonObject companionAt(const char* address) {
    return {{"address", address}};
}

// Identity registers from 0x1000 to 0x1005.
QJsonObject companionWithIdentity(const char* address, const char* identity) {
    // Each pair of hex digits fills one register in turn: "050205000001" puts 05 at 0x1000, 02 at
    // 0x1001 and so on up to 01 at 0x1005.
    return {
        {"address", address},
        {"registers",
         QJsonObject{{"blocks", QJsonArray{QJsonObject{{"address", 0x1000}, {"hex", identity}}}}}}};
}

struct SearchCase {
    std::string name;
    QJsonObject chip;
    bool found;
};

class Cx20805CompanionSearch : public Cx20805, public testing::WithParamInterface<SearchCase> {};

TEST_P(Cx20805CompanionSearch, AcceptsACx2070xWithItsIdentityInRange) {
    const SearchCase& c = GetParam();
    connect(c.chip);
    EXPECT_EQ(device->HasCompanionChip(), c.found ? 1 : 0);
    EXPECT_EQ(violations(), QStringList());
}

// Both 0x14 and 0x54 are addresses where a companion is found, while one at 0x20 goes unnoticed.
// RegisterOutOfRange sits at 0x14, where At0x14 succeeds, so it is the identity bytes alone that
// turn it down. WithoutI2cMaster likewise differs from At0x14 only by the absent master.
const SearchCase searchCases[]{
    {"None", {}, false},
    {"At0x14", {{"companion", companionAt("0x14")}}, true},
    {"At0x54", {{"companion", companionAt("0x54")}}, true},
    {"Cx20705", {{"companion", companionWithIdentity("0x54", "050205000001")}}, true},
    {"RegisterOutOfRange", {{"companion", companionWithIdentity("0x14", "030305000009")}}, false},
    {"At0x20", {{"companion", companionAt("0x20")}}, false},
    {"WithoutI2cMaster", {{"companion", companionAt("0x14")}, {"i2cMaster", "absent"}}, false},
};

INSTANTIATE_TEST_SUITE_P(, Cx20805CompanionSearch, testing::ValuesIn(searchCases), CaseName());

class Cx20805Companion : public Cx20805 {
protected:
    // The companion is inserted last, so it replaces one the caller may have put in fields; a test
    // that needs another companion calls connect() itself.
    void connectWithCompanion(const QJsonObject& fields = {}) {
        QJsonObject chip = fields;
        chip.insert("companion", companionAt("0x54"));
        connect(chip);
        // A failed ASSERT_EQ leaves only this helper, and the calling test still runs on.
        ASSERT_EQ(device->HasCompanionChip(), 1);
    }

    // The result is indexed by register address and is a copy, so registers written later show
    // only after another call.
    std::vector<std::uint8_t> registers() const {
        return finalState().companionRegisters("headset");
    }
};

TEST_F(Cx20805Companion, TheI2cInterfaceIsThereOnlyWithTheMaster) {
    // A master that refuses its commands still counts as present, so the interface is offered for
    // it too.
    for (const char* master : {"present", "refuses", "absent"}) {
        SCOPED_TRACE(master);
        connect({{"i2cMaster", master}});
        ICxAudioBase* i2c = device->QueryInterface("icxaudiohiddevi2c");
        EXPECT_EQ(i2c != nullptr, std::string(master) != "absent");
        if (i2c)
            i2c->Release();
    }
}

TEST_F(Cx20805Companion, RegistersAreWrittenAndReadOneByteAtATime) {
    connectWithCompanion();
    // Five bytes from 0x30FE end at 0x3102, so the run crosses from page 0x30 into 0x31 and both
    // address bytes have to change.
    const Bytes data = pattern(5, 0x40);
    EXPECT_EQ(chip_->WriteRegisters(0x30FE, data.data(), 5), StatusOk);
    Bytes read(5, 0);
    EXPECT_EQ(chip_->ReadRegisters(0x30FE, read.data(), 5), StatusOk);
    EXPECT_EQ(read, data);
    BYTE value = 0;
    // The companion was given no registers of its own here; 9 is what the test chip holds at
    // 0x1005 by default.
    EXPECT_EQ(chip_->ReadRegister(0x1005, &value), StatusOk);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(chip_->WriteRegister(0x2000, 0x77), StatusOk);
    const auto stored = registers();
    EXPECT_EQ(Bytes(stored.begin() + 0x30FE, stored.begin() + 0x3103), data);
    EXPECT_EQ(stored[0x2000], 0x77);
    EXPECT_EQ(violations(), QStringList());
}

// One callback call reduced to what the test compares. The direction is 1 for a write and 0 for a
// read, and count is the transferred argument.
struct Access {
    std::uint32_t direction;
    std::uint32_t address;
    BYTE value;
    std::uint32_t count;
};

// Records each access the transfer callback is told of; stops once `stopAt` were told.
struct AccessRecord {
    std::vector<Access> accesses;
    std::size_t stopAt = 0;

    static int call(void* context, std::uint32_t transferred, CxTransferResult* result) {
        auto& record = *static_cast<AccessRecord*>(context);
        record.accesses.push_back(
            {result->direction, result->firstAddress, result->lastChunkData[0], transferred});
        EXPECT_EQ(result->size, 1316u);
        EXPECT_EQ(result->lastAddress, result->firstAddress);
        // The access is stored before this comparison, so the size is at least 1 and a stopAt of 0
        // never asks for a stop.
        return record.accesses.size() == record.stopAt ? 1 : 0;
    }
};

TEST_F(Cx20805Companion, EachRegisterAccessIsToldToTheTransferCallback) {
    connectWithCompanion();
    AccessRecord record;
    // The address of record becomes the callback's context, so record has to outlive the accesses
    // below. Later it is assigned a fresh value in place, which keeps that address valid.
    device->SetTransferCallback(&record, &AccessRecord::call);
    const Bytes data{0x11, 0x22};
    EXPECT_EQ(chip_->WriteRegisters(0x500, data.data(), 2), StatusOk);
    BYTE value = 0;
    EXPECT_EQ(chip_->ReadRegister(0x501, &value), StatusOk);
    ASSERT_EQ(record.accesses.size(), 3u);
    const auto same = [](const Access& a, const Access& b) {
        return a.direction == b.direction && a.address == b.address && a.value == b.value &&
               a.count == b.count;
    };
    // A count of 1 in all three shows that each byte is reported as a transfer of its own, not as
    // a running total.
    EXPECT_TRUE(same(record.accesses[0], {1, 0x500, 0x11, 1}));
    EXPECT_TRUE(same(record.accesses[1], {1, 0x501, 0x22, 1}));
    EXPECT_TRUE(same(record.accesses[2], {0, 0x501, 0x22, 1}));

    // A stop asked for after the first byte leaves the second unwritten.
    record = AccessRecord{.stopAt = 1};
    const Bytes more{0x33, 0x44};
    EXPECT_EQ(chip_->WriteRegisters(0x600, more.data(), 2), StatusAborted);
    EXPECT_EQ(record.accesses.size(), 1u);
    EXPECT_EQ(registers()[0x601], 0);
}

TEST_F(Cx20805Companion, RegisterAccessChecksItsArguments) {
    connectWithCompanion();
    BYTE value = 0;
    EXPECT_EQ(chip_->ReadRegister(0x1000, nullptr), StatusNullBuffer);
    EXPECT_EQ(chip_->ReadRegisters(0x1000, nullptr, 1), StatusNullBuffer);
    EXPECT_EQ(chip_->WriteRegisters(0x1000, &value, 0), StatusZeroBufferSize);
    // Registers are 16 bits wide on the bus.
    EXPECT_EQ(chip_->WriteRegister(0x10000, 1), StatusInvalidMemoryAddress);
    EXPECT_EQ(violations(), QStringList());

    // This chip has no companion, so even well-formed accesses end with StatusDeviceNotFound.
    connect();
    EXPECT_EQ(chip_->ReadRegister(0x1000, &value), StatusDeviceNotFound);
    EXPECT_EQ(chip_->WriteRegister(0x1000, 1), StatusDeviceNotFound);
}

TEST_F(Cx20805Companion, I2cTransfersCheckTheMasterAndTheirBuffer) {
    connect({{"i2cMaster", "absent"}});
    BYTE value = 0;
    EXPECT_EQ(chip_->I2cReadByte(0x54, 0x1000, &value), StatusFeatureNotImplemented);
    // Setting the options succeeds without a master, unlike the transfer just before it.
    EXPECT_EQ(chip_->I2cSetOptions(1, 1), StatusOk);

    connectWithCompanion();
    EXPECT_EQ(chip_->I2cRead(0x54, 0x1000, nullptr, 1), StatusNullBuffer);
    EXPECT_EQ(chip_->I2cWrite(0x54, 0x1000, &value, 0), StatusZeroBufferSize);
    // The channels follow the address asked for: nobody answers at 0x14.
    EXPECT_EQ(chip_->I2cReadByte(0x14, 0x1000, &value), StatusCapeCommandFailed);
    EXPECT_EQ(chip_->I2cWriteByte(0x54, 0x4000, 0x5A), StatusOk);
    EXPECT_EQ(chip_->I2cReadByte(0x54, 0x4000, &value), StatusOk);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(violations(), QStringList());
}

// With skip 1 the first command 0x008 passes and the following ten fail with -1058. The master is
// therefore detected, but a transfer reports StatusInvalidConfiguration and the search finds no
// companion.
TEST_F(Cx20805Companion, AMasterWhoseChannelsWereNeverConfiguredRefusesTransfers) {
    // The probe goes well; every configuration is refused.
    connect({{"commandFaults", fault(0x008, {{"error", -1058}, {"skip", 1}, {"count", 10}})}});
    BYTE value = 0;
    EXPECT_EQ(chip_->I2cReadByte(0x14, 0x1000, &value), StatusInvalidConfiguration);
    EXPECT_EQ(device->HasCompanionChip(), 0);
}

// CompanionPatch wants both flags together; either one alone, or none, gives
// StatusInvalidOperation.
constexpr std::uint32_t companionWriteAndVerify = sfsUpgradeWrite | sfsUpgradeVerify;

class Cx20805CompanionPatch : public Cx20805Companion {
protected:
    static TemporaryFile patchFile(const S37PatchBuilder& patch) {
        const std::string text = patch.text();
        return TemporaryFile(Bytes(text.begin(), text.end()));
    }
};

TEST_F(Cx20805CompanionPatch, WritesEachChunkIntoTheRegistersAndReadsItBack) {
    connectWithCompanion();
    // With recordBytes at 16 the 37 bytes do not fit one record, yet the log is expected to name a
    // single payload of 0x25 bytes: adjoining records are merged into one chunk. The second run,
    // 0x7FFE to 0x8003, crosses 0x8000.
    const Bytes first = pattern(37, 1);
    const Bytes second = pattern(6, 99);
    const TemporaryFile file =
        patchFile(S37PatchBuilder().recordBytes(16).data(0x3000, first).data(0x7FFE, second));
    EXPECT_EQ(device->CompanionPatch(companionWriteAndVerify, file.widePath(), nullptr), StatusOk);
    const auto stored = registers();
    EXPECT_EQ(Bytes(stored.begin() + 0x3000, stored.begin() + 0x3000 + 37), first);
    EXPECT_EQ(Bytes(stored.begin() + 0x7FFE, stored.begin() + 0x8004), second);
    // The first chunk ends at 0x3024, so this is the first register past it and has to keep its 0.
    EXPECT_EQ(stored[0x3025], 0);
    EXPECT_EQ(logLines("S37:RegisterMemoryPatch(Memory Address): 0x3000"), 1u);
    EXPECT_EQ(logLines("S37:Payload size(RegisterMemoryPatch): 0x25 (37)"), 1u);
    EXPECT_EQ(logLines("S37:RegisterMemoryPatch(Memory Address): 0x7FFE"), 1u);
    EXPECT_EQ(finalState().chip("headset")["streamerResets"].toInt(), 1);
    EXPECT_EQ(violations(), QStringList());
}

TEST_F(Cx20805CompanionPatch, ARegisterThatKeepsItsValueFailsTheVerification) {
    // The stuck register is the third of the eight written, 0x3000 to 0x3007, so the mismatch lies
    // inside the chunk.
    connect(
        {{"companion", QJsonObject{{"address", "0x14"}, {"stuckRegisters", QJsonArray{0x3002}}}}});
    const TemporaryFile file = patchFile(S37PatchBuilder().data(0x3000, pattern(8, 1)));
    EXPECT_EQ(device->CompanionPatch(companionWriteAndVerify, file.widePath(), nullptr),
              StatusVerificationFailed);
}

TEST_F(Cx20805CompanionPatch, ChecksItsArgumentsBeforeTouchingTheChip) {
    const TemporaryFile file = patchFile(S37PatchBuilder().data(0x3000, {1, 2}));
    connect();
    EXPECT_EQ(device->CompanionPatch(companionWriteAndVerify, file.widePath(), nullptr),
              StatusDeviceNotFound);
    connectWithCompanion();
    for (const std::uint32_t flags : {0u, sfsUpgradeWrite, sfsUpgradeVerify})
        EXPECT_EQ(device->CompanionPatch(flags, file.widePath(), nullptr), StatusInvalidOperation);
    EXPECT_EQ(device->CompanionPatch(companionWriteAndVerify, nullptr, nullptr),
              StatusInvalidPatchFile);
    // The count belongs to the chip connected second: none of the four refused calls got as far as
    // resetting its streamer.
    EXPECT_EQ(finalState().chip("headset")["streamerResets"].toInt(), 0);
}

TEST_F(Cx20805CompanionPatch, AFileTooLargeForTheChunkBufferWritesNothing) {
    connectWithCompanion();
    // 0x40001 bytes from address 0 also run past the 16-bit registers, yet the expected status is
    // StatusInvalidPatchFile. The chunk buffer's limit is thus met while the file is parsed,
    // before an address is checked or a register written.
    const TemporaryFile file =
        patchFile(S37PatchBuilder().recordBytes(250).data(0, Bytes(0x40001, 0x5A)));
    EXPECT_EQ(device->CompanionPatch(companionWriteAndVerify, file.widePath(), nullptr),
              StatusInvalidPatchFile);
    EXPECT_EQ(errorLines("HandleS37Records(memory chunks exceed the buffer)"), 1u);
    EXPECT_EQ(finalState().chip("headset")["companion"].toObject()["writes"].toInt(), 0);
}

TEST_F(Cx20805CompanionPatch, RegistersPastSixteenBitsAreRefused) {
    connectWithCompanion();
    // 0x10000 is the first address that does not fit in 16 bits.
    const TemporaryFile file = patchFile(S37PatchBuilder().data(0x10000, {1, 2}));
    EXPECT_EQ(device->CompanionPatch(companionWriteAndVerify, file.widePath(), nullptr),
              StatusInvalidMemoryAddress);
    EXPECT_EQ(violations(), QStringList());
}

} // namespace
