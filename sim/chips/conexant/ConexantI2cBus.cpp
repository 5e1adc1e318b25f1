/*
 * Models the I2C side of the chip: fromJson sets up the optional device, frame carries one
 * transfer through it, and state reports the result. A frame is first checked against the report
 * lengths; a misfit comes back as a violation and leaves neither a log line nor a register change.
 * A frame that passes is logged whether or not a device answers, and only then are the registers
 * touched.
 */
#include "sim/chips/conexant/ConexantI2cBus.h"

#include "sim/chips/HexNumber.h"
#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"

#include <QJsonArray>

namespace sim {
namespace {

constexpr std::size_t headerSize = 5;
constexpr std::uint8_t lengthBits = 0x3F;
constexpr std::uint8_t optionBits = 0xC0;
constexpr std::size_t largestTransfer = 32;
constexpr std::uint64_t largestI2cAddress = 0x7F;
constexpr std::size_t registerSpace = 0x10000;

// A device described without a size gets the whole 16-bit register space. Size 0 is refused here
// because frame takes register addresses modulo the size, which would divide by zero.
Memory registersFrom(const QJsonObject& device) {
    QJsonObject memory = json::object(device, QStringLiteral("memory"));
    if (!memory.contains(QStringLiteral("size")))
        memory.insert(QStringLiteral("size"), qint64(registerSpace));
    const auto size = json::unsignedValue(memory, QStringLiteral("size"), 0, registerSpace);
    if (size == 0)
        json::refuse(QStringLiteral("size"), memory.value(QStringLiteral("size")),
                     QStringLiteral("no room for a register"));
    return Memory::fromJson(memory);
}

} // namespace

ConexantI2cBus ConexantI2cBus::fromJson(const QJsonObject& config) {
    ConexantI2cBus bus;
    const QString field = QStringLiteral("i2c");
    if (!config.contains(field))
        return bus;
    try {
        const QJsonObject device = json::object(config, field);
        bus.address_ = static_cast<std::uint8_t>(
            json::unsignedValue(device, QStringLiteral("address"), 0, largestI2cAddress));
        bus.registers_ = registersFrom(device);
    } catch (const ScenarioError& e) {
        // Puts the outer field in front of the message, so that a bad "address" or "memory" is
        // reported as part of "i2c".
        throw ScenarioError("field \"i2c\": " + std::string(e.what()));
    }
    return bus;
}

ConexantI2cBus::Outcome ConexantI2cBus::frame(std::span<const std::uint8_t> report,
                                              std::size_t inputReportLength) {
    if (report.size() < headerSize)
        return {"I2C frame in a report of " + std::to_string(report.size()) + " bytes", {}};
    // The low six bits could say up to 63, so the limit of 32 has to be checked separately.
    const std::size_t length = report[1] & lengthBits;
    const bool read = (report[2] & 1) != 0;
    if (length == 0 || length > largestTransfer)
        return {"I2C frame of " + std::to_string(length) + " bytes; 1 to 32 can be moved", {}};
    // Only a write carries its data in this report; for a read, the length is held against the
    // answer below.
    if (!read && headerSize + length > report.size())
        return {"I2C write of " + std::to_string(length) + " bytes does not fit the " +
                    std::to_string(report.size()) + "-byte report",
                {}};
    // The answer's report ID takes one byte, so a 32-byte read needs an input report of at least
    // 33.
    if (read && 1 + length > inputReportLength)
        return {"I2C read of " + std::to_string(length) + " bytes does not fit the " +
                    std::to_string(inputReportLength) + "-byte answer",
                {}};
    // Bit 0 is the direction, so 0x29 is a read from device 0x14.
    const std::uint8_t address = report[2] >> 1;
    const std::size_t first = std::size_t(report[3]) << 8 | report[4];
    std::string line = read ? "read of " + std::to_string(length) + " bytes from " +
                                  hexNumber(address, 2) + " at " + hexNumber(first, 4)
                            : "write to " + hexNumber(address, 2) + " at " + hexNumber(first, 4) +
                                  ": " + hexDigits(report.subspan(headerSize, length));
    if (const std::uint8_t options = report[1] & optionBits)
        line += " with options " + hexNumber(options, 2);
    // An empty address_ equals no number, so a bus without a device answers no frame. Such a frame
    // is no violation: the outcome is empty, and a read simply gets no answer.
    const bool answered = address_ == address;
    log_.push_back(answered ? line : line + ": no device answers");
    if (!answered)
        return {};
    const std::size_t size = registers_.size();
    if (!read) {
        // Goes byte by byte so that each address wraps by itself: with 0x100 registers, four bytes
        // from 0xFE land at 0xFE, 0xFF, 0x00 and 0x01.
        for (std::size_t i = 0; i < length; ++i)
            registers_.write((first + i) % size, report.subspan(headerSize + i, 1));
        return {};
    }
    std::vector<std::uint8_t> answer(1 + length, 0);
    answer[0] = answerReportId;
    for (std::size_t i = 0; i < length; ++i)
        registers_.read((first + i) % size, std::span(answer).subspan(1 + i, 1));
    return {{}, std::move(answer)};
}

QJsonObject ConexantI2cBus::state() const {
    QJsonArray log;
    for (const auto& line : log_)
        log.append(QString::fromStdString(line));
    QJsonObject state{{QStringLiteral("log"), log}};
    if (address_) {
        state.insert(QStringLiteral("address"), *address_);
        state.insert(QStringLiteral("memory"), registers_.toJson());
    }
    return state;
}

} // namespace sim
