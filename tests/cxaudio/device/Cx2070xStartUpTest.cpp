/*
 * Checks what a CX2070x device object decides during its start-up: the pauses around EEPROM
 * access, whether a restart is required, and the real size of the EEPROM. Chip setups made by
 * cx2070x and its variants go through build, which installs the machine and constructs the object
 * over the chip's interface. The outcome is read from the object, while the machine's final state
 * tells what the chip experienced: restarts, changed registers, plug events and violations of its
 * timing or framing. The last tests cover restarting, patch preparation and the CX20562-like
 * variant.
 */
#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/families/CxAudioHidDev2070x.h"
#include "platform/KernelObjects.h"
#include "testsupport/conexant/ConnectedChip.h"
#include "testsupport/conexant/FamilyChip.h"
#include "testsupport/machine/FinalState.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cxaudio;
using testsupport::ConexantChipSetup;
using testsupport::MemorySetup;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A CX2070x whose EEPROM layout a test can look at after its start-up.
class InspectedCx2070x : public CxAudioHidDev2070x {
public:
    using CxAudioHidDev2070x::CxAudioHidDev2070x;
    // Makes the protected memory layout readable, since the pauses chosen by the start-up are
    // stored there.
    const CxMemoryLayout& eepromLayout() const { return Memory().Layout(eepromMemoryType); }
};

// A valid EEPROM of 2^(code + 8) bytes whose configuration block carries a layout signature and
// version (EEPROM 41 and 42).
ConexantChipSetup cx2070x(std::uint8_t chipVersion, std::uint8_t sizeCode, char signature,
                          std::uint8_t layoutVersion) {
    // The one size code serves both the EEPROM itself and its header, so the two agree: 7 gives
    // 2^15 = 0x8000 bytes. sixtyFourKib sets them apart afterwards.
    ConexantChipSetup setup{.kind = "cx2070x", .chipVersion = chipVersion};
    setup.eepromSizeCode = sizeCode;
    setup.eepromMagic = 0x4C;
    setup.eepromHeaderSizeCode = sizeCode;
    setup.memories[0].blocks = {
        {.address = 41, .bytes = {static_cast<std::uint8_t>(signature), layoutVersion}}};
    // With all registers at 0, a bit set by the library is the whole value of the changed
    // register.
    setup.memories[1].fill = 0;
    return setup;
}

class Cx2070xStartUp : public ConnectedChip {
protected:
    // Builds the CX2070x over the chip's interface, which runs its start-up.
    void build(const ConexantChipSetup& setup, const testsupport::DeviceChange& change = {}) {
        const conexant_machine::HidDevice chip = familyDevice(setup);
        testsupport::MachineBuilder builder;
        sim::DeviceSetup& entry = builder.add(conexant_machine::deviceEntry(chip)).setup;
        // Has to happen before install, so that a fault is already in force when the constructor
        // sends the first request.
        if (change)
            change(entry);
        machine = builder.install();
        // `device` owns the object; `inspected` is a second pointer to it with the derived type,
        // valid only until `device` is reset.
        inspected =
            new InspectedCx2070x(0, conexant_machine::openedInterface(
                                        testsupport::hidPaths(*machine).at(0), DeviceType2070x,
                                        chip.inputReportLength, chip.outputReportLength));
        device.reset(inspected);
    }

    InspectedCx2070x* inspected = nullptr;
};

struct PauseCase {
    std::string name;
    ConexantChipSetup chip;
    // The chip's first request fails, so its version is not known.
    bool versionUnreadable;
    std::uint32_t writePauseMs;
    std::uint32_t readPauseMs;
    bool restartRequired;
};

ConexantChipSetup withPatch(ConexantChipSetup setup, const char* patch) {
    setup.patchVersion = patch;
    return setup;
}

// Signature 'S' with layout version 3 needs no pauses; a lower-case signature, an older layout or
// an unknown chip version brings 20 ms after writes and 6 ms for read requests. Patch 9 raises
// only the write pause, from 0 to 14 ms. The restart flag goes by the layout version, not by the
// signature's case: versions 2 and 3 set it, version 1 does not, and neither does a chip whose
// version could not be read.
const PauseCase pauseCases[] = {
    {"CurrentLayout", cx2070x(3, 7, 'S', 3), false, 0, 0, true},
    {"VersionUnreadable", cx2070x(3, 7, 'S', 3), true, 20, 6, false},
    {"LowerCaseSignature", cx2070x(3, 7, 's', 3), false, 20, 6, true},
    {"OldLayout", cx2070x(3, 7, 'S', 2), false, 20, 6, true},
    {"LayoutWithoutRestart", cx2070x(3, 7, 'S', 1), false, 20, 6, false},
    {"Patch9", withPatch(cx2070x(3, 7, 'S', 3), "09-00-01"), false, 14, 0, true},
    // An older chip has no patch version registers to read.
    {"OlderChipWithPatch9", withPatch(cx2070x(2, 7, 'S', 3), "09-00-01"), false, 0, 0, true},
};

class EepromPauses : public Cx2070xStartUp, public testing::WithParamInterface<PauseCase> {};

TEST_P(EepromPauses, FollowTheChipAndItsEeprom) {
    const PauseCase& pauses = GetParam();
    build(pauses.chip, [&](sim::DeviceSetup& setup) {
        if (pauses.versionUnreadable)
            setup.faults = {{.effect = sim::Fault::Effect::Refuse,
                             .requests = sim::RequestKind::Write,
                             .error = 1167}};
    });
    EXPECT_EQ(inspected->eepromLayout().writePauseMs, pauses.writePauseMs);
    EXPECT_EQ(inspected->eepromLayout().readRequestPauseMs, pauses.readPauseMs);
    EXPECT_EQ(device->IsRestartRequired(), pauses.restartRequired ? 1 : 0);
    const auto warnings = std::count(logSink.lines.begin(), logSink.lines.end(),
                                     "WARN:CxAudioHidDev2070x::AutoConfigure: forcing delay after "
                                     "write operation: 0xE (14)\r\n");
    // The warning belongs to the 14 ms that the patch version forces. The 20 ms pause comes from
    // the layout and must not log it.
    EXPECT_EQ(warnings, pauses.writePauseMs == 14 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EepromPauses, testing::ValuesIn(pauseCases),
                         [](const auto& info) { return info.param.name; });

struct MirrorCase {
    std::string name;
    ConexantChipSetup chip;
    // The size that the start-up should settle on, which can differ from the one in the header.
    std::int32_t eepromSize;
};

// An EEPROM whose header says 64 KiB (code 8) over `realSizeCode`, its upper half as given.
ConexantChipSetup sixtyFourKib(std::uint8_t chipVersion, std::uint8_t realSizeCode,
                               std::vector<MemorySetup::Block> upperHalf = {}) {
    // cx2070x writes the real size code into the header as well, so the header is overwritten
    // after it. Real code 8 gives 64 KiB, so the header tells the truth; 9 gives 2^17 = 128 KiB
    // behind a header that says 64 KiB.
    ConexantChipSetup setup = cx2070x(chipVersion, realSizeCode, 'S', 3);
    setup.eepromHeaderSizeCode = 8;
    setup.reportedEepromSizeCode = 8;
    for (auto& block : upperHalf)
        setup.memories[0].blocks.push_back(std::move(block));
    return setup;
}

// The size doubles to 0x20000 only if the upper half shows content of its own, like the 0x12 at
// 0x10010. A blank upper half counts as absent even where the EEPROM really has 128 KiB.
const MirrorCase mirrorCases[] = {
    // 64 KiB: the chip answers above 0x10000 with the lower half.
    {"UpperHalfMirrorsTheLower", sixtyFourKib(3, 8), 0x10000},
    {"UpperHalfOfItsOwn", sixtyFourKib(3, 9, {{.address = 0x10010, .bytes = {0x12}}}), 0x20000},
    {"UpperHalfBlank", sixtyFourKib(3, 9), 0x10000},
    // An older chip has 128 KiB whatever the upper half holds.
    {"OlderChip", sixtyFourKib(2, 8), 0x20000},
    {"NotSixtyFourKib", cx2070x(3, 7, 'S', 3), 0x8000},
};

class EepromSizeProbe : public Cx2070xStartUp, public testing::WithParamInterface<MirrorCase> {};

TEST_P(EepromSizeProbe, TellsAMirroredHalfFromAHalfOfItsOwn) {
    build(GetParam().chip);
    EXPECT_EQ(device->GetEepromSize(), GetParam().eepromSize);
    // The probing itself must also keep to the chip's rules, not just arrive at the right size.
    EXPECT_TRUE(testsupport::FinalState(machine->finalState())
                    .violations(QStringLiteral("headset"))
                    .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, EepromSizeProbe, testing::ValuesIn(mirrorCases),
                         [](const auto& info) { return info.param.name; });

// Polls the machine until the device has arrived `count` times, for at most an hour of its time.
bool waitForArrivals(const sim::Machine& machine, qsizetype count) {
    // The unsigned difference stays correct when the tick count wraps around to 0.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 3600 * 1000; Sleep(5)) {
        if (testsupport::FinalState(machine.finalState())
                .plugEvents(QStringLiteral("headset"))
                .count(QStringLiteral("arrived")) >= count)
            return true;
    }
    return false;
}

TEST_F(Cx2070xStartUp, RestartMakesTheDeviceLeaveTheBusAndComeBack) {
    // Layout version 2 is one of those that set the restart flag, without which RestartDevice
    // refuses.
    build(cx2070x(3, 7, 'S', 2));
    ASSERT_EQ(device->IsRestartRequired(), 1);
    EXPECT_EQ(device->RestartDevice(), StatusOk);
    // Plugging in at installation is the first arrival, so the second is the return from the
    // restart.
    ASSERT_TRUE(waitForArrivals(*machine, 2));
    const testsupport::FinalState state(machine->finalState());
    EXPECT_EQ(state.chip(QStringLiteral("headset"))[QStringLiteral("restarts")].toInt(), 1);
    EXPECT_EQ(state.plugEvents(QStringLiteral("headset")),
              QStringList({"arrived", "left", "arrived"}));
    EXPECT_TRUE(state.violations(QStringLiteral("headset")).isEmpty());
}

TEST_F(Cx2070xStartUp, RestartWithoutTheFlagIsNotImplemented) {
    build(cx2070x(3, 7, 'S', 1));
    EXPECT_EQ(device->RestartDevice(), StatusFeatureNotImplemented);
    const testsupport::FinalState state(machine->finalState());
    // The chip's own counter shows that the refusal came before a restart reached it.
    EXPECT_EQ(state.chip(QStringLiteral("headset"))[QStringLiteral("restarts")].toInt(), 0);
}

TEST_F(Cx2070xStartUp, PreparationForPatchSetsBit7AndLeavesTheChipItsTime) {
    build(cx2070x(3, 7, 'S', 3));
    ASSERT_EQ(device->EepromPrepareForPatch(), StatusOk);
    BYTE value = 0x5A;
    // Follows the preparation without a pause in the test, so the time the chip needs must be
    // waited out by the library.
    ASSERT_EQ(device->EepromWrite(0x100, 1, &value, 1, nullptr), StatusOk);
    const testsupport::FinalState state(machine->finalState());
    // Compares the whole list: register 0x1000 goes from 0 to 0x80, which is bit 7, and no other
    // register may change.
    EXPECT_EQ(state.chip(QStringLiteral("headset"))[QStringLiteral("registersChanged")].toArray(),
              QJsonArray({QJsonObject{{"address", "0x1000"}, {"hex", "80"}}}));
    // The chip records an EEPROM write sooner than 10 ms after the bit was set.
    EXPECT_TRUE(state.violations(QStringLiteral("headset")).isEmpty());
}

// The CX20562-like CX2070x: 6-byte reports with a checksum and one EEPROM byte each, under the
// CX2070x's report IDs; the simulated chip takes no other frame.
TEST_F(Cx2070xStartUp, LikeCx20562IsFramedLikeACx20562WithItsOwnReportIds) {
    ConexantChipSetup setup = cx2070x(3, 7, 'S', 3);
    setup.memories[0].blocks.push_back({.address = 0x200, .bytes = {1, 2, 3}});
    connect(
        familyDevice(setup, testsupport::likeCx20562VendorId, testsupport::likeCx20562ProductId));
    CxHidInterface main;
    ASSERT_EQ(device->GetDeviceInfo(&main), StatusOk);
    EXPECT_EQ(main.flags, std::uint32_t{DeviceCx20562LikeCx2070x});
    CxTransferResult result;
    BYTE read[3] = {};
    ASSERT_EQ(device->EepromRead(0x200, 3, read, sizeof read, &result), StatusOk);
    EXPECT_EQ(Bytes(read, read + 3), (Bytes{1, 2, 3}));
    // Three bytes are read one per report, so the last chunk holds a single byte.
    EXPECT_EQ(result.lastChunkCount, 1u);
    BYTE written[2] = {0xA5, 0x5A};
    ASSERT_EQ(device->EepromPrepareForPatch(), StatusOk);
    ASSERT_EQ(device->EepromWrite(0x300, 2, written, sizeof written, nullptr), StatusOk);
    const testsupport::FinalState state(machine->finalState());
    EXPECT_TRUE(state.violations(QStringLiteral("headset")).isEmpty())
        << state.violations(QStringLiteral("headset")).join('\n').toStdString();
    const QJsonObject chip = state.chip(QStringLiteral("headset"));
    EXPECT_TRUE(chip[QStringLiteral("likeCx20562")].toBool());
    const QString eeprom = chip[QStringLiteral("memories")]
                               .toObject()[QStringLiteral("0")]
                               .toObject()[QStringLiteral("hex")]
                               .toString();
    // The dump has two hex digits per byte: EEPROM address 0x300 starts at character 0x600, and
    // four characters cover both written bytes.
    EXPECT_EQ(eeprom.mid(0x300 * 2, 4), QStringLiteral("a55a"));
    EXPECT_EQ(device->GetEepromSize(), 0x8000);
}

} // namespace
