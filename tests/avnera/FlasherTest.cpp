/*
 * Runs the Flasher against a simulated headset chip in its bootloader and compares what it emits
 * with what the chip went through. The fixture plugs in the chip, hands the opened device to a
 * Flasher and collects its signals while operate() runs on the test's own thread. Afterwards the
 * machine's final state gives the chip's memory, log, mode and packet count. The cases cover
 * complete runs, runs refused before anything is written, steps the chip refuses, a removal in the
 * middle and a reset that fails.
 */
#include "avnera/Flasher.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/HidAccess.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <utility>
#include <vector>

namespace {

using namespace avnera;
using namespace hid;

using testsupport::avneraBootloaderVendorId;
using testsupport::FinalState;
using testsupport::waitForHidPath;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t memorySize = 131072;
// Memory geometry header: size code 11 (128 KiB, the chip's default memory), page code 3.
constexpr std::uint8_t fullMemory = 0x3B;
constexpr int otherMemory = 2;
constexpr int sectoredMemory = 1;
// Contains the device text that operate() passes to the Flasher. The tests search for the whole
// sentence, so the two must change together.
constexpr const char* replugNotice =
    "The device VID 0x3F2A, PID 0x0A4F is left in its bootloader: unplug it and plug it in again.";

// Test firmware with the two header bytes set; `size` must be at least 1.
Bytes image(std::size_t size, std::uint8_t byte0 = fullMemory, std::uint8_t byte1 = 0x00) {
    Bytes bytes(size);
    // 256 * 13 is a multiple of 256, so without the second term each block of 256 bytes would be
    // the same. With it byte 256 is 1 where byte 0 would be 0, and a block written to the wrong
    // place shows in the memory.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    bytes[0] = byte0;
    if (size > 1)
        bytes[1] = byte1;
    return bytes;
}

// The chip's memory after programming `programmed` over memory filled with `fill`.
QString memoryWith(const Bytes& programmed, std::uint8_t fill = 0xFF) {
    // The whole memory is compared, so a write past the end of the image shows too. `programmed`
    // must not be larger than memorySize, as the copy does not check it.
    QByteArray memory(memorySize, char(fill));
    std::copy(programmed.begin(), programmed.end(), memory.begin());
    return QString::fromLatin1(memory.toHex());
}

// Everything a run emitted.
struct Signals {
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> values;
    std::vector<int> errors;
    // A count, so that finishing twice would show.
    int finished = 0;
};

// Values 1 to `last`, one step each.
std::vector<int> steps(int last) {
    // A negative `last` gives an empty list instead of a huge unsigned size.
    std::vector<int> values(std::size_t(std::max(last, 0)));
    std::iota(values.begin(), values.end(), 1);
    return values;
}

// A test calls plugBootloader() first, then operate(), and then reads the final state of
// `machine`. The device is used up by operate(), so each run needs a chip plugged in anew.
class FlasherRun : public testing::Test {
protected:
    // The headset's chip in its bootloader, with `fields` added to its config, opened as the
    // updater opens it.
    void plugBootloader(const QJsonObject& fields = {}, int chipId = 12) {
        QJsonObject config = fields;
        // Inserted after the copy, so mode and chip ID replace any of the same name in `fields`.
        config.insert("mode", "bootloader");
        config.insert("chipId", chipId);
        machine = testsupport::installAvneraHeadset(config);
        // Chip 13 has a product ID of its own. The other IDs, the unknown 14 included, appear
        // under 0x0100.
        const std::uint16_t product = chipId == 13 ? 0x0101 : 0x0100;
        auto opened =
            testsupport::openHidDevice(waitForHidPath(*machine, avneraBootloaderVendorId, product));
        ASSERT_TRUE(opened);
        opened->setUseWorkerThread(false);
        device = std::move(opened);
    }

    // Runs the Flasher on this thread; `onProgress` sees each progress value as it is emitted.
    Signals operate(const Bytes& firmware, int nvmemType = otherMemory,
                    const std::function<void(Flasher&, int)>& onProgress = {}) {
        Signals emitted;
        // The fixture gives up its pointer here, so it does not keep the device open beyond the
        // Flasher's run.
        Flasher flasher(std::exchange(device, nullptr), "VID 0x3F2A, PID 0x0A4F");
        QObject::connect(&flasher, &Flasher::progressRangeChanged,
                         [&](int min, int max) { emitted.ranges.emplace_back(min, max); });
        // Called directly from within the Flasher's emit, so the run goes on only when
        // `onProgress` has returned. What that does to the Flasher or the machine is in place
        // before the next step.
        QObject::connect(&flasher, &Flasher::progressValueChanged, [&](int value) {
            emitted.values.push_back(value);
            if (onProgress)
                onProgress(flasher, value);
        });
        QObject::connect(&flasher, &Flasher::flashingError,
                         [&](int code) { emitted.errors.push_back(code); });
        QObject::connect(&flasher, &Flasher::flashingFinished, [&] { ++emitted.finished; });
        // The run is over when this returns, so `emitted` is complete. An empty image may have a
        // null data pointer, which QByteArray takes as an empty array.
        flasher.operate(
            QByteArray(reinterpret_cast<const char*>(firmware.data()), qsizetype(firmware.size())),
            nvmemType);
        return emitted;
    }

    // The feature reports the chip handled, from the first device in the final state; the headset
    // is the one these tests install.
    qint64 reports() const {
        const QJsonObject state = machine->finalState();
        return qint64(state["devices"][0]["reports"].toDouble());
    }

    std::shared_ptr<sim::Machine> machine;
    std::shared_ptr<AbstractHidDevice> device;
};

struct Programming {
    const char* name;
    std::size_t size;
    int chipId;
    int revision;
    int progressMax;
    bool writesRevisionC0Register;
};

void PrintTo(const Programming& programming, std::ostream* out) {
    *out << programming.name;
}

class Programs : public FlasherRun, public testing::WithParamInterface<Programming> {};

// A complete run emits one range and then each value up to its maximum, without a gap or a repeat.
// The reset must be the last thing in the chip's log, after the whole image is in memory.
TEST_P(Programs, TheWholeImageIntoTheChipAndResetsIt) {
    const Programming& p = GetParam();
    plugBootloader({{"revision", p.revision}}, p.chipId);
    const Bytes firmware = image(p.size);
    const Signals emitted = operate(firmware);

    EXPECT_TRUE(emitted.errors.empty());
    EXPECT_EQ(emitted.finished, 1);
    EXPECT_EQ(emitted.ranges, (std::vector<std::pair<int, int>>{{0, p.progressMax}}));
    EXPECT_EQ(emitted.values, steps(p.progressMax));
    EXPECT_EQ(FinalState(machine->finalState()).memoryHex("headset"), memoryWith(firmware));
    const QStringList log = FinalState(machine->finalState()).chipLog("headset");
    EXPECT_EQ(log.contains(QStringLiteral("write 0xC0A7: 00")), p.writesRevisionC0Register);
    EXPECT_EQ(log.last(), QStringLiteral("reset"));
    EXPECT_EQ(FinalState(machine->finalState()).violations("headset"), QStringList());
}

// The maximum is 9 for the run, 5 for each started unit of 4096 bytes and 1 for each started
// packet of 256. 4096 bytes give 9 + 5 + 16 = 30, one byte more adds 5 + 1 for 36, and 100 bytes
// give 9 + 5 + 1 = 15. The extra register write is expected with revision 2 on both chips.
INSTANTIATE_TEST_SUITE_P(, Programs,
                         testing::Values(Programming{"OneUnit", 4096, 12, 3, 30, false},
                                         Programming{"UnitAndOneByte", 4097, 12, 3, 36, false},
                                         Programming{"OnePacket", 100, 12, 3, 15, false},
                                         Programming{"Av6x01RevisionC0", 4097, 12, 2, 36, true},
                                         Programming{"Av6x02RevisionC0", 100, 13, 2, 15, true},
                                         Programming{"Av6x02RevisionD0", 8192, 13, 3, 51, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FlasherRun, ErasesSectoredMemoryBeforeProgrammingIt) {
    // Filled with 0 instead of the default 0xFF. The memory behind the two sectors must still be 0
    // at the end.
    plugBootloader({{"memory", QJsonObject{{"size", 131072}, {"fill", 0}}}});
    // Sector code 6: sectors of 4096 bytes.
    const Bytes firmware = image(2 * 4096, fullMemory, 0x06);
    const Signals emitted = operate(firmware, sectoredMemory);

    EXPECT_EQ(emitted.finished, 1);
    // Each sector counts five steps in the range and takes four.
    EXPECT_EQ(emitted.ranges, (std::vector<std::pair<int, int>>{{0, 2 * 21 + 9 + 2 * 5}}));
    // The last value is 59 in a range up to 61, and the run still counts as finished.
    EXPECT_EQ(emitted.values, steps(2 * 21 + 9 + 2 * 4));
    EXPECT_EQ(FinalState(machine->finalState()).memoryHex("headset"), memoryWith(firmware, 0x00));
    const QStringList log = FinalState(machine->finalState()).chipLog("headset");
    EXPECT_TRUE(log.contains(QStringLiteral("erase of 1 sectors of 4096 bytes at 0x000000")));
    EXPECT_TRUE(log.contains(QStringLiteral("erase of 1 sectors of 4096 bytes at 0x001000")));
    EXPECT_EQ(FinalState(machine->finalState()).violations("headset"), QStringList());
}

// An image or chip the Flasher must turn down, with the error code it reports. `chipId` stands
// last so that a case can leave it out.
struct Refusal {
    const char* name;
    QJsonObject fields;
    Bytes firmware;
    int nvmemType;
    int code;
    // Feature reports the chip handled: 4 when both ID registers were read.
    qint64 reports;
    int chipId = 12;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class Refuses : public FlasherRun, public testing::WithParamInterface<Refusal> {};

// The chip keeps its old firmware and goes back to it: the reset is all that reaches it.
TEST_P(Refuses, WithItsCodeAndResetsTheChipUnwritten) {
    const Refusal& p = GetParam();
    plugBootloader(p.fields, p.chipId);
    testing::internal::CaptureStderr();
    const Signals emitted = operate(p.firmware, p.nvmemType);
    const std::string console = testing::internal::GetCapturedStderr();

    EXPECT_EQ(emitted.errors, std::vector<int>{p.code});
    EXPECT_EQ(emitted.finished, 0);
    // One more than the case lists, for the reset.
    EXPECT_EQ(reports(), p.reports + 1);
    EXPECT_EQ(FinalState(machine->finalState()).chipLog("headset"), QStringList{"reset"});
    EXPECT_EQ(FinalState(machine->finalState()).chip("headset")["mode"].toString(), "normal");
    EXPECT_EQ(FinalState(machine->finalState()).memoryHex("headset"), memoryWith({}));
    EXPECT_EQ(console.find(replugNotice), std::string::npos) << console;
    EXPECT_EQ(FinalState(machine->finalState()).violations("headset"), QStringList());
}

// The empty image is refused before a single report is sent. The other cases read both ID
// registers first, so even a chip whose first answer is useless has handled 4 reports. Size byte
// 0x31 keeps page code 3 but lowers the size code from 11 to 1, too small for 300 bytes. The last
// case fails because image() leaves the sector code at 0 by default.
INSTANTIATE_TEST_SUITE_P(
    , Refuses,
    testing::Values(
        Refusal{"EmptyImage", {}, {}, otherMemory, 402, 0},
        Refusal{"ChipAnswersNoData", {{"noData", true}}, image(100), otherMemory, 403, 4},
        Refusal{
            "ResponseFails", {{"refuse", QJsonArray{"response"}}}, image(100), otherMemory, 403, 4},
        Refusal{"WrongChipId", {}, image(100), otherMemory, 403, 4, 14},
        Refusal{"ImageLargerThanTheDevice", {}, image(300, 0x31), otherMemory, 404, 4},
        Refusal{"UnknownRevision", {{"revision", 1}}, image(100), otherMemory, 405, 4},
        Refusal{"SectoredMemoryWithoutSectorSize", {}, image(100), sectoredMemory, 405, 4}),
    [](const auto& info) { return info.param.name; });

// A chip that cannot be reset stays in its bootloader, and the user hears it.
TEST_F(FlasherRun, TellsTheUserWhenAnUnwrittenChipCannotBeReset) {
    // Revision 1 ends the run before any write, and the refused reset then keeps the chip in its
    // bootloader. The error stays that of the revision, 405.
    plugBootloader({{"revision", 1}, {"refuse", QJsonArray{"reset"}}});
    testing::internal::CaptureStderr();
    const Signals emitted = operate(image(100));
    const std::string console = testing::internal::GetCapturedStderr();

    EXPECT_EQ(emitted.errors, std::vector<int>{405});
    EXPECT_EQ(FinalState(machine->finalState()).chip("headset")["mode"].toString(), "bootloader");
    EXPECT_NE(console.find(replugNotice), std::string::npos) << console;
}

struct RefusedStep {
    const char* name;
    const char* refused;
    int nvmemType;
    // Nothing was erased or committed: the chip goes back to its old firmware.
    bool memoryUntouched;
};

void PrintTo(const RefusedStep& step, std::ostream* out) {
    *out << step.name;
}

class RefusedSteps : public FlasherRun, public testing::WithParamInterface<RefusedStep> {};

// No step after the refused one reaches the chip. One whose memory was not touched is reset to
// its old firmware; one whose memory may be half-written is not started, and stays in its
// bootloader with a notice to the user.
TEST_P(RefusedSteps, EndTheRunResettingOnlyAnUntouchedChip) {
    const RefusedStep& p = GetParam();
    // The image carries sector code 6 in all cases, since the erasing one needs it. The fill of 0
    // differs from the default 0xFF, so the memory check below compares with what this chip
    // started with.
    plugBootloader({{"memory", QJsonObject{{"size", 131072}, {"fill", 0}}},
                    {"refuse", QJsonArray{p.refused}}});
    testing::internal::CaptureStderr();
    const Signals emitted = operate(image(2 * 4096, fullMemory, 0x06), p.nvmemType);
    const std::string console = testing::internal::GetCapturedStderr();

    EXPECT_EQ(emitted.errors, std::vector<int>{406});
    EXPECT_EQ(emitted.finished, 0);
    const QStringList log = FinalState(machine->finalState()).chipLog("headset");
    EXPECT_EQ(log.contains(QStringLiteral("reset")), p.memoryUntouched);
    EXPECT_EQ(FinalState(machine->finalState()).chip("headset")["mode"].toString(),
              p.memoryUntouched ? "normal" : "bootloader");
    // The notice is missing exactly when the chip was reset to its old firmware.
    EXPECT_EQ(console.find(replugNotice) == std::string::npos, p.memoryUntouched) << console;
    EXPECT_FALSE(log.join(' ').contains(QStringLiteral("commit")));
    // Holds for the refused commit and erase as well, because the simulated chip did not carry
    // them out. The Flasher is still expected to treat that memory as possibly changed and leave
    // the chip in its bootloader.
    EXPECT_EQ(FinalState(machine->finalState()).memoryHex("headset"), memoryWith({}, 0x00));
    EXPECT_EQ(FinalState(machine->finalState()).violations("headset"), QStringList());
}

// Memory writes and data packets come before the first commit, so refusing them leaves the old
// firmware whole. The commit and the erase are the steps that change the memory.
INSTANTIATE_TEST_SUITE_P(, RefusedSteps,
                         testing::Values(RefusedStep{"MemoryWrite", "write", otherMemory, true},
                                         RefusedStep{"DataPacket", "packet", otherMemory, true},
                                         RefusedStep{"Commit", "commit", otherMemory, false},
                                         RefusedStep{"Erase", "erase", sectoredMemory, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FlasherRun, StopsWhenTheChipIsRemovedWhileDownloading) {
    // The image takes 48 packets, 16 for each unit of 4096 bytes. After 20 the first unit is
    // committed and the second has 4 of its packets, so just the first 4096 bytes are in memory at
    // the end.
    plugBootloader({{"unplugAfterPackets", 20}});
    const Bytes firmware = image(3 * 4096);
    // As the updater does on the removal notification.
    const Signals emitted = operate(firmware, otherMemory, [this](Flasher& flasher, int) {
        // Looked up at each progress value, so the Flasher learns of the removal at the first one
        // emitted after the chip has gone.
        if (testsupport::hidPaths(*machine).empty())
            flasher.markDeviceRemoved();
    });

    EXPECT_EQ(emitted.errors, std::vector<int>{401});
    EXPECT_EQ(emitted.finished, 0);
    // Still 20: no packet follows the removal.
    EXPECT_EQ(FinalState(machine->finalState()).chip("headset")["packets"].toInt(), 20);
    EXPECT_FALSE(
        FinalState(machine->finalState()).chipLog("headset").contains(QStringLiteral("reset")));
    EXPECT_EQ(FinalState(machine->finalState()).memoryHex("headset"),
              memoryWith(Bytes(firmware.begin(), firmware.begin() + 4096)));
    EXPECT_EQ(FinalState(machine->finalState()).violations("headset"), QStringList());
}

// The image is in memory when the reset is refused, so the run counts as finished without an
// error. The chip stays in its bootloader, and the notice on the console is what tells the user.
TEST_F(FlasherRun, FinishesWhenTheResetFailsAndTellsTheUser) {
    plugBootloader({{"refuse", QJsonArray{"reset"}}});
    const Bytes firmware = image(4097);
    testing::internal::CaptureStderr();
    const Signals emitted = operate(firmware);
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find(replugNotice), std::string::npos) << console;

    EXPECT_TRUE(emitted.errors.empty());
    EXPECT_EQ(emitted.finished, 1);
    // The full range for 4097 bytes, so the failed reset does not hold back the progress.
    EXPECT_EQ(emitted.values.back(), 36);
    EXPECT_FALSE(
        FinalState(machine->finalState()).chipLog("headset").contains(QStringLiteral("reset")));
    EXPECT_EQ(FinalState(machine->finalState()).chip("headset")["mode"].toString(),
              QStringLiteral("bootloader"));
    EXPECT_EQ(FinalState(machine->finalState()).memoryHex("headset"), memoryWith(firmware));
    EXPECT_EQ(FinalState(machine->finalState()).violations("headset"), QStringList());
}

} // namespace
