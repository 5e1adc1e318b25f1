/*
 * Answers a headset's output reports as a Conexant chip would, recording a violation for each
 * frame it refuses. `attach` must come first, since it settles the family, the description and the
 * collection that frames are accepted on. A memory frame is then parsed, checked against its
 * memory type and, for the EEPROM, against its timing and write rules before `write` and `answer`
 * touch the memories. Writes to the registers can have effects beyond the stored bytes: they may
 * start the RAM program, begin the EEPROM preparation or restart the chip. I2C frames branch off
 * before all this and go to `i2c_`.
 */
#include "sim/chips/conexant/ConexantChip.h"

#include "sim/chips/ChipPort.h"
#include "sim/chips/ConexantCollection.h"
#include "sim/chips/HexNumber.h"
#include "sim/chips/conexant/ConexantContents.h"
#include "sim/chips/conexant/ConexantFrame.h"
#include "sim/chips/conexant/Cx20562RamProgram.h"
#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"

#include <QJsonArray>

#include <vector>

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t likeCx20562Vendor = 0x0572;
constexpr std::uint16_t likeCx20562Product = 0x1410;
constexpr std::size_t eeprom = 0;
constexpr std::size_t registers = 1;

std::string describe(const ConexantFrame& frame) {
    return std::string(frame.write ? "write" : "read") + " of " + std::to_string(frame.count) +
           " bytes of memory type " + std::to_string(frame.memoryType) + " at " +
           hexNumber(frame.address, 4);
}

std::chrono::microseconds awayFrom(const QJsonObject& config) {
    const QString field = QStringLiteral("awayMs");
    const auto ms = json::unsignedValue(config, field, 500, 1'000'000);
    return std::chrono::milliseconds(ms);
}

// An I2C device configured for a family without the bus is refused, not silently ignored.
ConexantI2cBus i2cBusFrom(const ConexantFamily& family, const QJsonObject& config) {
    const QString field = QStringLiteral("i2c");
    if (config.contains(field) && !family.registers.i2cBus)
        json::refuse(field, config.value(field),
                     QStringLiteral("a device on an I2C bus that a %1 chip has not")
                         .arg(QString::fromStdString(family.kind)));
    return ConexantI2cBus::fromJson(config);
}

bool covers(const ConexantFrame& frame, std::uint32_t address) {
    // The first test keeps the unsigned subtraction from wrapping. A frame of 4 bytes at 0x1000
    // covers 0x1000 to 0x1003.
    return address >= frame.address && address - frame.address < frame.count;
}

} // namespace

// Members are initialised in the order the class declares them, and the later ones depend on the
// earlier: `family_` comes first because `family` is moved from, and `poweredOnRegisters_` copies
// the registers before a frame can change them.
ConexantChip::ConexantChip(ConexantFamily family, const QJsonObject& config)
    : family_(std::move(family))
    , memories_(conexantContents(family_, config))
    , poweredOnRegisters_(memories_[registers])
    , i2c_(i2cBusFrom(family_, config))
    , lostWrites_(LostEepromWrites::fromJson(config))
    , away_(awayFrom(config))
    , eepromHandling_(ConexantEepromHandling::atPowerOn(family_, memories_))
    , ramWritten_(memories_[registers].size(), false) {}

UsbDescription ConexantChip::attach(UsbDescription described) {
    if (family_.kind == "cx2070x" && described.vendorId == likeCx20562Vendor &&
        described.productId == likeCx20562Product) {
        // The EEPROM handling was derived from the former family and has to be worked out again.
        // The memories keep the contents the constructor gave them, while the collection below is
        // looked up with the new report lengths.
        family_ = family_.likeCx20562();
        likeCx20562_ = true;
        eepromHandling_ = ConexantEepromHandling::atPowerOn(family_, memories_);
    }
    description_ = described;
    collection_ = conexantCollection(described, family_.kind, family_.inputReportLength,
                                     family_.outputReportLength);
    return described;
}

void ConexantChip::outputReport(ChipPort& port, std::size_t collection,
                                std::span<const std::uint8_t> report) {
    // An empty `collection_` equals no number, so without a frame collection every report ends
    // here.
    if (collection != collection_) {
        port.violation("output report on collection " + std::to_string(collection) +
                       ", which carries no frames");
        return;
    }
    if (family_.registers.i2cBus && !report.empty() && report[0] == ConexantI2cBus::frameReportId) {
        i2cFrame(port, collection, report);
        return;
    }
    const ConexantFrame frame = ConexantFrame::parse(family_, report);
    if (!frame.error.empty()) {
        port.violation(frame.error);
        return;
    }
    // Comes before the EEPROM checks, so a frame with an impossible address is refused for that
    // and does not make the EEPROM busy.
    if (const std::string error = accessError(frame); !error.empty()) {
        port.violation(describe(frame) + ": " + error);
        return;
    }
    if (frame.memoryType == eeprom) {
        if (const std::string refusal = eepromRefusal(frame, port.nowUs()); !refusal.empty()) {
            port.violation(describe(frame) + ": " + refusal);
            return;
        }
        // Only an accepted frame starts a busy time; a refused one does not prolong the current
        // one. The time counts from the frame's arrival, also for a write that is then lost.
        keepEepromBusy(frame, port.nowUs());
    }
    if (frame.write && !write(port, frame))
        return;
    if (!frame.write || family_.answersWrites)
        answer(port, collection, frame);
}

bool ConexantChip::setFeature(ChipPort& port, std::size_t, std::span<const std::uint8_t>) {
    port.violation("feature report written; the chip takes output reports only");
    return false;
}

bool ConexantChip::getFeature(ChipPort& port, std::size_t, std::span<std::uint8_t>) {
    port.violation("feature report read; the chip answers with input reports only");
    return false;
}

bool ConexantChip::getInputReport(ChipPort& port, std::size_t, std::span<std::uint8_t>) {
    port.violation("input report requested; the chip sends its answers by itself");
    return false;
}

QJsonObject ConexantChip::state() const {
    QJsonObject memories;
    for (std::size_t type = 0; type < memories_.size(); ++type)
        memories.insert(QString::number(type), memories_[type].toJson());
    QJsonObject state{{QStringLiteral("kind"), QString::fromStdString(family_.kind)},
                      {QStringLiteral("likeCx20562"), likeCx20562_},
                      {QStringLiteral("memories"), memories},
                      {QStringLiteral("restarts"), static_cast<qint64>(restarts_)},
                      {QStringLiteral("registersChanged"), registersChanged()}};
    if (family_.registers.i2cBus)
        state.insert(QStringLiteral("i2c"), i2c_.state());
    if (lostWrites_)
        state.insert(QStringLiteral("lostEepromWrites"), static_cast<qint64>(lostWrites_->lost()));
    return state;
}

std::string ConexantChip::accessError(const ConexantFrame& frame) const {
    const ConexantMemoryType& type = family_.memoryTypes[frame.memoryType];
    // Compares the address of the last byte: with a highest address of 0x1FFF, 4 bytes at 0x1FFD
    // end at 0x2000 and are refused.
    if (frame.address + frame.count - 1 > type.highestAddress)
        return "beyond its highest address " + hexNumber(type.highestAddress, 4);
    const Memory& memory = memories_[frame.memoryType];
    // Addresses above an EEPROM's size wrap in `offsetOf` and need no bounds check. An empty
    // EEPROM does get the check, which stands before the division by its size there.
    const bool wraps = frame.memoryType == eeprom && memory.size() > 0;
    if (!wraps && !memory.contains(frame.address - type.lowestStart, frame.count))
        return "beyond its " + std::to_string(memory.size()) + " bytes";
    if (frame.address % type.width != 0)
        return "not on a " + std::to_string(type.width) + "-byte word";
    // A running RAM program opens the EEPROM to writes even where the family's access bits do not.
    const bool writable = (type.access & ConexantMemoryType::writable) ||
                          (frame.memoryType == eeprom && ramProgramRunning_);
    if (frame.write && !writable)
        return "the memory type takes no writes";
    return {};
}

std::string ConexantChip::eepromRefusal(const ConexantFrame& frame, std::int64_t nowUs) const {
    // Holds for reads and writes alike; a frame at the very microsecond the busy time ends is
    // accepted.
    if (nowUs < eepromBusyUntilUs_)
        return "the EEPROM is busy for another " + std::to_string(eepromBusyUntilUs_ - nowUs) +
               " us after " + eepromBusyAfter_;
    if (!frame.write)
        return {};
    if (eepromHandling_.preparationNeeded && !eepromPrepared())
        return "the EEPROM was not prepared for writing (bit 7 of register " +
               hexNumber(*family_.registers.eepromPreparation, 4) + " is clear)";
    if (frame.count > eepromHandling_.largestWrite)
        return "the chip writes at most " + std::to_string(eepromHandling_.largestWrite) +
               " bytes of its EEPROM a frame";
    return {};
}

void ConexantChip::keepEepromBusy(const ConexantFrame& frame, std::int64_t nowUs) {
    const auto busy = frame.write ? eepromHandling_.busyAfterWrite : eepromHandling_.busyAfterRead;
    eepromBusyUntilUs_ = nowUs + busy.count();
    eepromBusyAfter_ = frame.write ? "a write" : "a read request";
}

bool ConexantChip::write(ChipPort& port, const ConexantFrame& frame) {
    if (frame.memoryType == eeprom) {
        // A write that comes too early is recorded but still carried out.
        checkPreparationWait(port);
        // True lets the caller go on as after a stored write. The memory is unchanged, so an
        // answer, where the family gives one, carries the old bytes.
        if (lostWrites_ && lostWrites_->loses(offsetOf(frame, 0)))
            return true;
    }
    // Byte by byte, because a frame at the EEPROM's end can wrap to its start and is then not one
    // contiguous range.
    for (std::size_t i = 0; i < frame.count; ++i)
        memories_[frame.memoryType].write(offsetOf(frame, i), frame.payload.subspan(i, 1));
    if (frame.memoryType != registers)
        return true;
    // Marked before the RAM program is considered, as its check reads these flags and this frame
    // may have written the last bytes it needs.
    for (std::size_t i = 0; i < frame.count; ++i)
        ramWritten_[offsetOf(frame, i)] = true;
    runRamProgramIfHooked(port);
    // Every write that leaves the bit set starts the preparation anew.
    const auto preparation = family_.registers.eepromPreparation;
    // Looks at the stored byte, so the frame has to cover the register and leave the bit set;
    // other register writes do not restart the wait.
    if (preparation && covers(frame, *preparation) && eepromPrepared())
        preparationStartUs_ = port.nowUs();
    // Last, because a restart discards what the steps above have just set: the written flags, the
    // running program and the preparation time.
    return !restartIfTriggered(port, frame);
}

void ConexantChip::runRamProgramIfHooked(ChipPort& port) {
    // Tried after each register write until the program runs; from then on it is not started again
    // before a restart.
    if (!family_.registers.eepromThroughRamProgram || ramProgramRunning_ ||
        !Cx20562RamProgram::Hooked(memories_[registers]))
        return;
    if (const std::string missing =
            Cx20562RamProgram::Unprepared(memories_[registers], ramWritten_);
        !missing.empty()) {
        // The hook stays in place, so each further register write reports this again until the RAM
        // is prepared.
        port.violation("RAM program hooked, but not started: " + missing);
        return;
    }
    Cx20562RamProgram::Run(memories_[registers], memories_[eeprom].size());
    ramProgramRunning_ = true;
}

bool ConexantChip::eepromPrepared() const {
    const auto address = family_.registers.eepromPreparation;
    std::uint8_t value = 0;
    // False as well for a family without a preparation register, since the missing address ends
    // the test before the read.
    return address && memories_[registers].read(*address, std::span(&value, 1)) &&
           (value & ConexantRegisters::preparationBit);
}

void ConexantChip::checkPreparationWait(ChipPort& port) const {
    // With the bit clear, an earlier start time means nothing; whether the bit was needed at all
    // is for `eepromRefusal` to say.
    if (!preparationStartUs_ || !eepromPrepared())
        return;
    const std::int64_t waitedUs = port.nowUs() - *preparationStartUs_;
    // Machine time runs in microseconds and the constant is in milliseconds. A write exactly this
    // long after the start is in time.
    const std::int64_t neededUs = std::int64_t(ConexantRegisters::preparationMs) * 1000;
    if (waitedUs < neededUs)
        port.violation("EEPROM write " + std::to_string(waitedUs) +
                       " us after its preparation began; preparing takes " +
                       std::to_string(ConexantRegisters::preparationMs) + " ms");
}

bool ConexantChip::restartIfTriggered(ChipPort& port, const ConexantFrame& frame) {
    const auto& trigger = family_.registers.restart;
    if (!trigger || !covers(frame, trigger->address))
        return false;
    std::uint8_t value = 0;
    // Reads the register back after the write, so the test sees the stored byte wherever in the
    // frame it lay.
    memories_[registers].read(trigger->address, std::span(&value, 1));
    // Bits outside the mask do not matter: with mask and value both 0x01, a stored 0x03 restarts
    // the chip and 0x02 does not.
    if ((value & trigger->mask) != trigger->value)
        return false;
    // The trigger does not survive the restart; the registers the program set otherwise do.
    std::uint8_t poweredOn = 0;
    poweredOnRegisters_.read(trigger->address, std::span(&poweredOn, 1));
    memories_[registers].write(trigger->address, std::span(&poweredOn, 1));
    preparationStartUs_.reset();
    ramProgramRunning_ = false;
    ramWritten_.assign(ramWritten_.size(), false);
    // Worked out from the memories as they stand now, so what the program wrote to the EEPROM
    // before the restart can change how it is handled afterwards.
    eepromHandling_ = ConexantEepromHandling::atPowerOn(family_, memories_);
    eepromBusyUntilUs_ = 0;
    ++restarts_;
    // The device comes back with the description that `attach` kept, after the configured time
    // away.
    port.reEnumerate(description_, away_);
    return true;
}

void ConexantChip::i2cFrame(ChipPort& port, std::size_t collection,
                            std::span<const std::uint8_t> report) {
    ConexantI2cBus::Outcome outcome = i2c_.frame(report, family_.inputReportLength);
    // A violation takes precedence over an answer; an outcome with neither sends nothing.
    if (!outcome.violation.empty())
        port.violation(outcome.violation);
    else if (outcome.answer)
        port.sendInputReport(collection, std::move(*outcome.answer));
}

QJsonArray ConexantChip::registersChanged() const {
    const auto& now = memories_[registers].bytes();
    const auto& before = poweredOnRegisters_.bytes();
    QJsonArray runs;
    // No step in the loop head, because both branches move `i` on. If the bytes at 0x10, 0x11 and
    // 0x13 differ, the result is one run of two bytes at 0x0010 and one of a single byte at
    // 0x0013. Addresses count from the start of the memory.
    for (std::size_t i = 0; i < now.size();) {
        if (now[i] == before[i]) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < now.size() && now[i] != before[i])
            ++i;
        const std::vector<std::uint8_t> run(now.begin() + std::ptrdiff_t(start),
                                            now.begin() + std::ptrdiff_t(i));
        runs.append(
            QJsonObject{{QStringLiteral("address"), QString::fromStdString(hexNumber(start, 4))},
                        {QStringLiteral("hex"), json::hexText(run)}});
    }
    return runs;
}

void ConexantChip::answer(ChipPort& port, std::size_t collection,
                          const ConexantFrame& frame) const {
    const ConexantMemoryType& type = family_.memoryTypes[frame.memoryType];
    // Always the family's full report length; bytes the payload does not fill stay 0.
    std::vector<std::uint8_t> report(family_.inputReportLength, 0);
    report[0] = type.inputReportId;
    const auto payload = std::span(report).subspan(type.inputPayloadOffset, frame.count);
    // Reads through `offsetOf` one byte at a time, so an answer wraps at the EEPROM's end just as
    // a write does.
    for (std::size_t i = 0; i < frame.count; ++i)
        memories_[frame.memoryType].read(offsetOf(frame, i), payload.subspan(i, 1));
    // The EEPROM's bytes are there once it has read them.
    const auto reading =
        frame.memoryType == eeprom && !frame.write ? eepromHandling_.busyAfterRead : 0us;
    if (reading == 0us) {
        port.sendInputReport(collection, std::move(report));
        return;
    }
    // The bytes were already copied when the request came in, and only the sending waits. `port`
    // is captured by reference and has to outlive the delay; `mutable` lets the captured report be
    // moved out.
    port.after(reading, [&port, collection, report = std::move(report)]() mutable {
        port.sendInputReport(collection, std::move(report));
    });
}

std::size_t ConexantChip::offsetOf(const ConexantFrame& frame, std::size_t index) const {
    const std::size_t offset =
        frame.address - family_.memoryTypes[frame.memoryType].lowestStart + index;
    // In a 256-byte EEPROM, 4 bytes from offset 254 land at 254, 255, 0 and 1. The size is not 0
    // here, as `accessError` has passed the frame.
    return frame.memoryType == eeprom ? offset % memories_[eeprom].size() : offset;
}

} // namespace sim
