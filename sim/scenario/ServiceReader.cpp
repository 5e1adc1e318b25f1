/*
 * Turns the service part of a scenario's JSON into a ServicesSetup, the plain data a
 * ServiceManager is built from. Control runs downwards: read takes the elevation flag and passes
 * each entry of "services" to readService, which passes each entry of "faults" to readFault.
 * Numbers are read with a fallback and an upper limit, and the narrowing casts rely on that limit.
 * Nothing is kept between calls.
 */
#include "sim/scenario/ServiceReader.h"

#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"

#include <cmath>

namespace sim {
namespace {

constexpr std::uint64_t maxU32 = 0xFFFFFFFF;

// The order matters: a name's position plus one is cast to ServiceState, so "stopped" at 0 gives
// Stopped = 1 and "running" at 3 gives Running = 4. A new state has to go to the same place in
// both.
const QStringList stateNames = {QStringLiteral("stopped"), QStringLiteral("start pending"),
                                QStringLiteral("stop pending"), QStringLiteral("running")};

// Reads milliseconds, with 0 as the fallback. The limit of 1'000'000'000 ms gives at most 10^12
// microseconds, far inside 64 bits.
std::int64_t microseconds(const QJsonObject& object, const QString& key) {
    return static_cast<std::int64_t>(json::unsignedValue(object, key, 0, 1'000'000'000)) * 1000;
}

std::vector<std::wstring> texts(const QJsonObject& object, const QString& key) {
    std::vector<std::wstring> values;
    for (const auto& value : json::array(object, key)) {
        // Without this check toString would turn a number such as 5 into an empty text.
        if (!value.isString())
            json::refuse(key, value, QStringLiteral("not a text"));
        values.push_back(value.toString().toStdWString());
    }
    return values;
}

} // namespace

ServicesSetup ServiceReader::read(const QJsonObject& scenario) {
    ServicesSetup setup;
    setup.elevated = json::boolean(json::object(scenario, QStringLiteral("system")),
                                   QStringLiteral("elevated"), true);
    for (const auto& entry : json::array(scenario, QStringLiteral("services")))
        setup.services.push_back(readService(entry.toObject()));
    return setup;
}

ServiceSetup ServiceReader::readService(const QJsonObject& entry) {
    ServiceSetup service;
    const auto name = json::text(entry, QStringLiteral("name"));
    // Checked outside the try block, since the handler below needs the name for its message. Qt's
    // toObject turns an entry that is not an object into an empty one, which has no name to find
    // either.
    if (!name || name->empty())
        throw ScenarioError("a service without a name");
    service.name = *name;
    try {
        service.displayName =
            json::text(entry, QStringLiteral("displayName")).value_or(service.name);
        const QString state =
            json::choice(entry, QStringLiteral("state"), stateNames, QStringLiteral("running"));
        service.state = static_cast<ServiceState>(stateNames.indexOf(state) + 1);
        service.stopUs = microseconds(entry, QStringLiteral("stopMs"));
        service.startUs = microseconds(entry, QStringLiteral("startMs"));
        service.waitHintMs = static_cast<std::uint32_t>(
            json::unsignedValue(entry, QStringLiteral("waitHintMs"), service.waitHintMs, maxU32));
        service.checkPointUs = microseconds(entry, QStringLiteral("checkPointMs"));
        const QString hangs =
            json::choice(entry, QStringLiteral("hangs"),
                         {QStringLiteral("none"), QStringLiteral("stop"), QStringLiteral("start")},
                         QStringLiteral("none"));
        service.hangs = hangs == QLatin1String("stop")    ? ServiceSetup::Hang::Stop
                        : hangs == QLatin1String("start") ? ServiceSetup::Hang::Start
                                                          : ServiceSetup::Hang::None;
        service.exitCode = static_cast<std::uint32_t>(
            json::unsignedValue(entry, QStringLiteral("exitCode"), 0, maxU32));
        service.dependsOn = texts(entry, QStringLiteral("dependsOn"));
        for (const auto& fault : json::array(entry, QStringLiteral("faults")))
            service.faults.push_back(readFault(fault.toObject()));
    } catch (const ScenarioError& e) {
        // Errors of readFault pass through here too, so they also name their service.
        throw ScenarioError("service \"" + QString::fromStdWString(service.name).toStdString() +
                            "\": " + e.what());
    }
    return service;
}

ServiceFault ServiceReader::readFault(const QJsonObject& entry) {
    // In the order of ServiceFault::Call, as the position is cast to it: "control" at 2 becomes
    // Call::Control. indexOf would give -1 for a word outside this list, so the cast relies on
    // json::choice returning one of these.
    const QStringList calls = {QStringLiteral("open"), QStringLiteral("query"),
                               QStringLiteral("control"), QStringLiteral("enumerate"),
                               QStringLiteral("start")};
    ServiceFault fault;
    fault.call = static_cast<ServiceFault::Call>(
        calls.indexOf(json::choice(entry, QStringLiteral("call"), calls, calls.front())));
    // The struct's own values serve as fallbacks, so an entry with nothing but "call" makes the
    // first such call fail with error 5.
    fault.error = static_cast<std::uint32_t>(
        json::unsignedValue(entry, QStringLiteral("error"), fault.error, maxU32));
    fault.skip = static_cast<std::uint32_t>(
        json::unsignedValue(entry, QStringLiteral("skip"), fault.skip, maxU32));
    fault.count = static_cast<std::uint32_t>(
        json::unsignedValue(entry, QStringLiteral("count"), fault.count, maxU32));
    return fault;
}

} // namespace sim
