/*
 * Turns a scenario's JSON into the settings of one chip. read starts from the defaults in the
 * struct and replaces them field by field, with helpers for bytes, refused requests and times.
 * Times are given in milliseconds and kept in microseconds. commitWaitFor combines the optional
 * commit wait with a default for each memory type.
 */
#include "sim/chips/avnera/AvneraChipSettings.h"

#include "sim/scenario/JsonFields.h"

#include <QStringList>

#include <cmath>

namespace sim {
namespace {

// In the order of AvneraRequest.
const QStringList requestNames{QStringLiteral("exit"),        QStringLiteral("reset"),
                               QStringLiteral("readRequest"), QStringLiteral("response"),
                               QStringLiteral("write"),       QStringLiteral("commit"),
                               QStringLiteral("erase"),       QStringLiteral("packet")};

std::uint8_t byteField(const QJsonObject& config, const char* key, std::uint8_t fallback) {
    return static_cast<std::uint8_t>(
        json::unsignedValue(config, QLatin1String(key), fallback, 0xFF));
}

// The position of a name becomes the enum value: "write" is at index 4, which is MemoryWrite. Both
// lists must therefore change together. A name given twice has no further effect.
std::set<AvneraRequest> refusedRequests(const QJsonObject& config) {
    std::set<AvneraRequest> refused;
    for (const auto& entry : json::array(config, QStringLiteral("refuse"))) {
        const auto index = requestNames.indexOf(entry.toString());
        // This has to come before the cast, since -1 stands for no request. An entry that is not a
        // string converts to an empty one and is not found either.
        if (index < 0)
            json::refuse(QStringLiteral("refuse"), entry,
                         QStringLiteral("not one of ") + requestNames.join(QStringLiteral(", ")));
        refused.insert(static_cast<AvneraRequest>(index));
    }
    return refused;
}

// Fractions are allowed: 0.5 ms becomes 500 us. The fallback is converted to milliseconds first,
// so that it takes the same path as a given value.
std::chrono::microseconds duration(const QJsonObject& config, const char* key,
                                   std::chrono::microseconds fallback) {
    const double ms = json::number(config, QLatin1String(key), double(fallback.count()) / 1000);
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // check precedes llround, which needs a value that fits.
    if (!(ms >= 0 && ms <= 1e6))
        json::refuse(QLatin1String(key), config.value(QLatin1String(key)),
                     QStringLiteral("not 0 to 1000000 milliseconds"));
    return std::chrono::microseconds(std::llround(ms * 1000));
}

} // namespace

// A configured wait of 0 is still a value and wins over the defaults.
std::chrono::microseconds AvneraChipSettings::commitWaitFor(std::uint8_t memoryType) const {
    // The program waits 50 ms after a unit of sectored memory (type 1), 1 s after any other.
    if (commitWait)
        return *commitWait;
    return memoryType == 1 ? std::chrono::milliseconds(50) : std::chrono::milliseconds(1000);
}

AvneraChipSettings AvneraChipSettings::read(const QJsonObject& config) {
    AvneraChipSettings settings;
    settings.chipId = byteField(config, "chipId", settings.chipId);
    settings.revision = byteField(config, "revision", settings.revision);
    // The default role depends on the chip ID, which must be read first: 13 is a client, others
    // are hosts.
    const QString role = json::choice(
        config, QStringLiteral("role"), {QStringLiteral("host"), QStringLiteral("client")},
        settings.chipId == 13 ? QStringLiteral("client") : QStringLiteral("host"));
    settings.client = role == QLatin1String("client");
    settings.startInBootloader =
        json::choice(config, QStringLiteral("mode"),
                     {QStringLiteral("normal"), QStringLiteral("bootloader")},
                     QStringLiteral("normal")) == QLatin1String("bootloader");
    settings.bootloaderFields = json::object(config, QStringLiteral("bootloader"));
    settings.away = duration(config, "awayMs", settings.away);
    settings.readWait = duration(config, "readWaitMs", settings.readWait);
    settings.packetWait = duration(config, "packetWaitMs", settings.packetWait);
    // Set only when the field is present, because an empty commitWait selects the wait by memory
    // type. The zero fallback is therefore not used.
    if (config.contains(QStringLiteral("commitWaitMs")))
        settings.commitWait = duration(config, "commitWaitMs", {});
    settings.eraseWait = duration(config, "eraseWaitMs", settings.eraseWait);
    settings.noData = json::boolean(config, QStringLiteral("noData"), false);
    settings.keepLog = json::boolean(config, QStringLiteral("keepLog"), true);
    settings.refused = refusedRequests(config);
    if (config.contains(QStringLiteral("unplugAfterPackets")))
        settings.unplugAfterPackets =
            json::unsignedValue(config, QStringLiteral("unplugAfterPackets"), 0, UINT64_MAX);
    return settings;
}

} // namespace sim
