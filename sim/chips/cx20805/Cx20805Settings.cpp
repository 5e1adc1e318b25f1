/*
 * Turns a scenario's JSON object into the settings of one chip and refuses values that are out of
 * range. read() starts from the defaults in the struct and passes them, or equal constants, to the
 * helpers as fallbacks. The memory ID and the flash size depend on each other, so they are
 * compared once both are in. The flash and companion objects are stored as they are; makeFlash()
 * later turns the first into a SpiFlash and relies on that comparison.
 */
#include "sim/chips/cx20805/Cx20805Settings.h"

#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"

#include <QJsonArray>

#include <cmath>

namespace sim {
namespace {

constexpr std::uint32_t largestWord = 0xFFFFFFFF;
constexpr std::uint32_t largestCommandId = 0x7FFF;

std::uint32_t word(const QJsonObject& object, const char* key, std::uint32_t fallback) {
    return static_cast<std::uint32_t>(
        json::unsignedValue(object, QLatin1String(key), fallback, largestWord));
}

// A chip error code: a negative 16-bit number.
std::int16_t errorCode(const QJsonObject& object, const char* key, std::int16_t fallback) {
    const double value = json::number(object, QLatin1String(key), fallback);
    // Written as a negated range so that a NaN, for which each comparison is false, is refused
    // too. The floor test turns away fractions such as -1.5.
    if (!(value >= -32768 && value <= -1 && value == std::floor(value)))
        json::refuse(QLatin1String(key), object.value(QLatin1String(key)),
                     QStringLiteral("not an error code -32768 to -1"));
    return static_cast<std::int16_t>(value);
}

std::array<std::uint32_t, 4> readFirmwareVersion(const QJsonObject& config,
                                                 std::array<std::uint32_t, 4> fallback) {
    const QString key = QStringLiteral("firmwareVersion");
    if (!config.contains(key))
        return fallback;
    const QJsonArray numbers = json::array(config, key);
    if (numbers.size() != 4)
        json::refuse(key, numbers, QStringLiteral("not 4 numbers"));
    std::array<std::uint32_t, 4> version{};
    // word() reads a field of an object, so each number is wrapped in one under the same key; it
    // then gets the same 32-bit check as other fields.
    for (std::size_t i = 0; i < version.size(); ++i)
        version[i] = word(QJsonObject{{key, numbers[qsizetype(i)]}}, "firmwareVersion", 0);
    return version;
}

std::map<Cx20805Settings::DwordAddress, std::uint32_t> readDwords(const QJsonObject& config) {
    std::map<Cx20805Settings::DwordAddress, std::uint32_t> dwords;
    for (const auto& entry : json::array(config, QStringLiteral("dwords"))) {
        const QJsonObject dword = entry.toObject();
        const auto space =
            static_cast<std::uint32_t>(json::unsignedValue(dword, QStringLiteral("space"), 0, 1));
        // Two entries with the same space and address leave the later value.
        dwords[{space, word(dword, "address", 0)}] = word(dword, "value", 0);
    }
    return dwords;
}

Cx20805CommandFault commandFault(const QJsonObject& entry) {
    Cx20805CommandFault fault;
    // toObject() gives an empty object for an entry of another type, so such an entry is refused
    // here as well.
    if (!entry.contains(QStringLiteral("command")))
        json::refuse(QStringLiteral("commandFaults"), entry, QStringLiteral("without a command"));
    // The limit matches the 15 bits that Cx20805Command::parse keeps for the ID; a fault above it
    // could match no command.
    fault.command = static_cast<std::uint16_t>(
        json::unsignedValue(entry, QStringLiteral("command"), 0, largestCommandId));
    fault.effect = json::choice(entry, QStringLiteral("effect"),
                                {QStringLiteral("error"), QStringLiteral("noReply")},
                                QStringLiteral("error")) == QLatin1String("noReply")
                       ? Cx20805CommandFault::Effect::NoReply
                       : Cx20805CommandFault::Effect::Error;
    // The code is checked whatever the effect, so a bad one is refused even beside noReply.
    fault.error = errorCode(entry, "error", fault.error);
    fault.carriedOut = json::boolean(entry, QStringLiteral("carriedOut"), false);
    fault.skip = word(entry, "skip", 0);
    fault.count = word(entry, "count", 1);
    return fault;
}

Cx20805Settings::I2cMaster readI2cMaster(const QJsonObject& config) {
    const QString answer = json::choice(
        config, QStringLiteral("i2cMaster"),
        {QStringLiteral("present"), QStringLiteral("refuses"), QStringLiteral("absent")},
        QStringLiteral("present"));
    if (answer == QLatin1String("refuses"))
        return Cx20805Settings::I2cMaster::Refuses;
    return answer == QLatin1String("absent") ? Cx20805Settings::I2cMaster::Absent
                                             : Cx20805Settings::I2cMaster::Present;
}

} // namespace

std::optional<std::size_t> Cx20805Settings::flashSizeOf(std::uint32_t memoryId) {
    static const std::map<std::uint32_t, std::size_t> parts{
        {0x1441F, 0x80000},   {0x1320C2, 0x80000},  {0x1440C8, 0x100000}, {0x861F, 0x200000},
        {0x4125BF, 0x200000}, {0x871F, 0x400000},   {0x1471F, 0x400000},  {0x150201, 0x400000},
        {0x1620C2, 0x400000}, {0x1640C8, 0x400000}, {0x481F, 0x800000},   {0x1720C2, 0x800000}};
    const auto part = parts.find(memoryId);
    // An unknown ID is not an error at this point: read() accepts it when the flash object has a
    // size.
    if (part == parts.end())
        return std::nullopt;
    return part->second;
}

Cx20805Settings Cx20805Settings::read(const QJsonObject& config) {
    Cx20805Settings settings;
    settings.firmwareVersion = readFirmwareVersion(config, settings.firmwareVersion);
    settings.dwords = readDwords(config);
    settings.i2cMaster = readI2cMaster(config);
    settings.spiMemory = json::boolean(config, QStringLiteral("spiMemory"), settings.spiMemory);
    settings.memoryId = word(config, "memoryId", settings.memoryId);
    settings.largestTunnelBuffer =
        word(config, "largestTunnelBuffer", settings.largestTunnelBuffer);
    settings.flashProtected =
        json::boolean(config, QStringLiteral("flashProtected"), settings.flashProtected);
    settings.pollsBeforeReady = word(config, "pollsBeforeReady", 0);
    for (const auto& entry : json::array(config, QStringLiteral("commandFaults")))
        settings.commandFaults.push_back(commandFault(entry.toObject()));
    // An absent field stays empty, which differs from a field of 0.
    if (config.contains(QStringLiteral("unplugAfterCommands")))
        settings.unplugAfterCommands =
            json::unsignedValue(config, QStringLiteral("unplugAfterCommands"), 0, UINT64_MAX);
    settings.flash = json::object(config, QStringLiteral("flash"));
    settings.companion = json::object(config, QStringLiteral("companion"));
    // This must follow the reading of memoryId and flash. The default ID 0x1640C8 gives 0x400000
    // bytes, so a scenario that names neither ID nor size passes.
    if (!settings.flash.contains(QStringLiteral("size")) && !flashSizeOf(settings.memoryId))
        json::refuse(QStringLiteral("memoryId"), config.value(QStringLiteral("memoryId")),
                     QStringLiteral("no flash part the chip knows; give the flash a size"));
    return settings;
}

SpiFlash Cx20805Settings::makeFlash() const {
    try {
        // For settings that came through read(), the 0 is used only when the flash object has a
        // size of its own.
        return SpiFlash::fromJson(flash, flashSizeOf(memoryId).value_or(0));
    } catch (const ScenarioError& e) {
        // The prefix names the outer field, since the error from fromJson arises inside the flash
        // object.
        throw ScenarioError(std::string("field \"flash\": ") + e.what());
    }
}

} // namespace sim
