/*
 * Stands in for the second chip as a plain register memory with access counters. fromJson
 * completes the description with defaults before the memory is built; read and write then move one
 * byte at a time and tell by their result whether the address exists. Accesses outside the memory
 * are not counted.
 */
#include "sim/chips/cx20805/Cx2070xCompanion.h"

#include "sim/chips/HexNumber.h"
#include "sim/scenario/JsonFields.h"

#include <QJsonArray>

namespace sim {
namespace {

constexpr std::uint64_t largestBusAddress = 0x7F;

// The identity registers from 0x1000 to 0x1005 of a CX20709.
QJsonObject cx20709Registers() {
    return {{QStringLiteral("size"), static_cast<qint64>(Cx2070xCompanion::registerSpace)},
            {QStringLiteral("fill"), 0},
            {QStringLiteral("blocks"),
             QJsonArray{QJsonObject{{QStringLiteral("address"), 0x1000},
                                    {QStringLiteral("hex"), QStringLiteral("030205000009")}}}}};
}

} // namespace

Cx2070xCompanion Cx2070xCompanion::fromJson(const QJsonObject& description) {
    const auto address = static_cast<std::uint32_t>(
        json::unsignedValue(description, QStringLiteral("address"), 0x14, largestBusAddress));
    QJsonObject registers = description.contains(QStringLiteral("registers"))
                                ? json::object(description, QStringLiteral("registers"))
                                : cx20709Registers();
    // Size and fill are supplied separately, so a description may give nothing but its blocks.
    if (!registers.contains(QStringLiteral("size")))
        registers.insert(QStringLiteral("size"), static_cast<qint64>(registerSpace));
    if (!registers.contains(QStringLiteral("fill")))
        registers.insert(QStringLiteral("fill"), 0);
    std::set<std::uint32_t> stuck;
    // Each entry is wrapped in an object under the list's name, because the range check takes a
    // named field; an error then names "stuckRegisters". Duplicates collapse in the set.
    for (const auto& entry : json::array(description, QStringLiteral("stuckRegisters")))
        stuck.insert(static_cast<std::uint32_t>(
            json::unsignedValue(QJsonObject{{QStringLiteral("stuckRegisters"), entry}},
                                QStringLiteral("stuckRegisters"), 0, registerSpace - 1)));
    return Cx2070xCompanion(address, Memory::fromJson(registers), std::move(stuck));
}

Cx2070xCompanion::Cx2070xCompanion(std::uint32_t address, Memory registers,
                                   std::set<std::uint32_t> stuck)
    : address_(address)
    , registers_(std::move(registers))
    , stuck_(std::move(stuck)) {}

std::optional<std::uint8_t> Cx2070xCompanion::read(std::uint32_t address) const {
    std::uint8_t value = 0;
    if (!registers_.read(address, {&value, 1}))
        return std::nullopt;
    // The counter is mutable so that a read can stay const; only a read that found its register
    // counts.
    ++reads_;
    return value;
}

// A stuck register still returns true and counts as written, so the loss shows only when the
// register is read back. The range check comes first, so an address outside the memory fails even
// if it is listed as stuck.
bool Cx2070xCompanion::write(std::uint32_t address, std::uint8_t value) {
    if (!registers_.contains(address, 1))
        return false;
    if (!stuck_.contains(address))
        registers_.write(address, std::span<const std::uint8_t>(&value, 1));
    ++writes_;
    return true;
}

QJsonObject Cx2070xCompanion::state() const {
    return {{QStringLiteral("address"), QString::fromStdString(hexNumber(address_, 2))},
            {QStringLiteral("registers"), registers_.toJson()},
            {QStringLiteral("reads"), static_cast<qint64>(reads_)},
            {QStringLiteral("writes"), static_cast<qint64>(writes_)}};
}

} // namespace sim
