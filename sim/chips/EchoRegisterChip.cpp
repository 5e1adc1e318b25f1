/*
 * Implements a test chip with two independent paths. Output reports go straight back through the
 * port, while feature writes change a memory that feature and input report requests read back. The
 * two sides share the read address: a successful write sets it, and reads leave it where it is. A
 * refused request is recorded as a violation and returns false, which stalls it.
 */
#include "sim/chips/EchoRegisterChip.h"

#include "sim/chips/ChipPort.h"
#include "sim/scenario/JsonFields.h"

#include <algorithm>
#include <vector>

namespace sim {
namespace {

constexpr std::size_t writeHeader = 4;

Memory memoryFrom(const QJsonObject& config) {
    // An empty description gives 256 zero bytes, but a non-empty one without a fill gets the 0xFF
    // of Memory::fromJson.
    const QJsonObject description = json::object(config, QStringLiteral("memory"));
    return description.isEmpty() ? Memory(256, 0) : Memory::fromJson(description);
}

} // namespace

EchoRegisterChip::EchoRegisterChip(const QJsonObject& config)
    : echo_(json::boolean(config, QStringLiteral("echo"), true))
    , memory_(memoryFrom(config)) {}

void EchoRegisterChip::outputReport(ChipPort& port, std::size_t collection,
                                    std::span<const std::uint8_t> report) {
    if (echo_)
        port.sendInputReport(collection, {report.begin(), report.end()});
}

bool EchoRegisterChip::setFeature(ChipPort& port, std::size_t,
                                  std::span<const std::uint8_t> report) {
    if (report.size() < writeHeader) {
        port.violation("register write shorter than its header");
        return false;
    }
    // Low byte first: 0x34 then 0x12 give 0x1234.
    const std::size_t address = report[1] | report[2] << 8;
    const std::size_t count = report[3];
    // The size check above keeps this subtraction from wrapping; an 8-byte report leaves room for
    // at most 4 data bytes.
    if (count > report.size() - writeHeader || !memory_.contains(address, count)) {
        port.violation("register write of " + std::to_string(count) + " bytes at " +
                       std::to_string(address) + " outside the report or the memory");
        return false;
    }
    memory_.write(address, report.subspan(writeHeader, count));
    // Moves only after an accepted write. A count of 0 therefore selects a read address without
    // changing the memory.
    readAddress_ = address;
    return true;
}

bool EchoRegisterChip::getFeature(ChipPort& port, std::size_t, std::span<std::uint8_t> report) {
    return readRegisters(port, report);
}

bool EchoRegisterChip::getInputReport(ChipPort& port, std::size_t, std::span<std::uint8_t> report) {
    return readRegisters(port, report);
}

QJsonObject EchoRegisterChip::state() const {
    return {{QStringLiteral("memory"), memory_.toJson()}};
}

bool EchoRegisterChip::readRegisters(ChipPort& port, std::span<std::uint8_t> report) const {
    if (report.empty()) {
        port.violation("register read without a report ID");
        return false;
    }
    const auto payload = report.subspan(1);
    std::ranges::fill(payload, 0);
    // Limits the read to what the memory still holds, so it isn't refused: with 256 bytes and read
    // address 250, a 16-byte payload gets 6 bytes and keeps 10 zeros.
    const std::size_t available = memory_.size() - std::min(readAddress_, memory_.size());
    memory_.read(readAddress_, payload.first(std::min(payload.size(), available)));
    return true;
}

} // namespace sim
