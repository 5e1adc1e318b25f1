/*
 * Reads the "endpoints" array of a scenario into EndpointSetup values. Each entry is first read
 * and checked by itself, with names turned into numbers by their place in the lists below. Rules
 * that span several endpoints are checked once the whole list is there, so an entry may refer to
 * one that comes later.
 */
#include "sim/scenario/EndpointReader.h"

#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"

#include <algorithm>

namespace sim {
namespace {

// The index is the stored value: render is 0, capture is 1. Reordering this list or the next two
// changes what is stored.
const QStringList flowNames = {QStringLiteral("render"), QStringLiteral("capture")};
const QStringList roleNames = {QStringLiteral("console"), QStringLiteral("multimedia"),
                               QStringLiteral("communications")};
const QStringList stateNames = {QStringLiteral("active"), QStringLiteral("disabled"),
                                QStringLiteral("not present"), QStringLiteral("unplugged")};

// Endpoint IDs look like the system's: the data flow, then a GUID.
std::wstring defaultId(int flow, std::size_t number) {
    // Capture endpoint number 3 gets {0.0.1.00000000}.{00000000-0000-0000-0000-000000000003}; the
    // number is decimal, padded to 12 digits.
    return QStringLiteral("{0.0.%1.00000000}.{00000000-0000-0000-0000-%2}")
        .arg(flow)
        .arg(number, 12, 10, QLatin1Char('0'))
        .toStdWString();
}

std::vector<int> readRoles(const QJsonObject& entry) {
    std::vector<int> roles;
    for (const auto& value : json::array(entry, QStringLiteral("defaultFor"))) {
        // A value that is not a text reads as an empty one, is not found and is refused like an
        // unknown name.
        const auto role = static_cast<int>(roleNames.indexOf(value.toString()));
        if (role < 0)
            json::refuse(QStringLiteral("defaultFor"), value,
                         QStringLiteral("not one of ") + roleNames.join(QStringLiteral(", ")));
        roles.push_back(role);
    }
    return roles;
}

void checkUnique(const std::vector<EndpointSetup>& endpoints) {
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        // Stopping before i compares each pair once and no endpoint with itself.
        for (std::size_t j = 0; j < i; ++j) {
            const EndpointSetup& a = endpoints[i];
            const EndpointSetup& b = endpoints[j];
            if (a.id == b.id)
                throw ScenarioError("two endpoints with the ID " +
                                    QString::fromStdWString(a.id).toStdString());
            // Sharing a role is an error only within one data flow: a render and a capture
            // endpoint may both be the console default.
            const bool sharedRole = std::ranges::any_of(a.defaultFor, [&](int role) {
                return std::ranges::find(b.defaultFor, role) != b.defaultFor.end();
            });
            if (a.flow == b.flow && sharedRole)
                throw ScenarioError("two default endpoints for one data flow and role");
        }
    }
}

void checkReplacements(const std::vector<EndpointSetup>& endpoints) {
    for (const EndpointSetup& endpoint : endpoints) {
        if (endpoint.replaces.empty())
            continue;
        // The endpoint replaced must not replace another itself. That rules out chains, and also
        // an endpoint that names its own ID.
        const bool found = std::ranges::any_of(endpoints, [&](const EndpointSetup& other) {
            return other.id == endpoint.replaces && other.replaces.empty() &&
                   other.flow == endpoint.flow && other.device == endpoint.device &&
                   !other.device.empty();
        });
        if (!found)
            throw ScenarioError("endpoint " + QString::fromStdWString(endpoint.id).toStdString() +
                                " replaces no endpoint of its device and data flow");
    }
}

} // namespace

std::vector<EndpointSetup> EndpointReader::read(const QJsonObject& scenario,
                                                const std::set<std::string>& devices) {
    std::vector<EndpointSetup> endpoints;
    // Numbers count from 1 and serve both the default ID and the error messages.
    for (const auto& entry : json::array(scenario, QStringLiteral("endpoints")))
        endpoints.push_back(readEndpoint(entry.toObject(), endpoints.size() + 1, devices));
    // Default IDs are filled in by now, so one that equals an ID written in the scenario is found
    // too.
    checkUnique(endpoints);
    checkReplacements(endpoints);
    return endpoints;
}

EndpointSetup EndpointReader::readEndpoint(const QJsonObject& entry, std::size_t number,
                                           const std::set<std::string>& devices) {
    try {
        EndpointSetup endpoint;
        endpoint.name = json::text(entry, QStringLiteral("name"));
        endpoint.flow = static_cast<int>(flowNames.indexOf(
            json::choice(entry, QStringLiteral("flow"), flowNames, flowNames.front())));
        endpoint.id =
            json::text(entry, QStringLiteral("id")).value_or(defaultId(endpoint.flow, number));
        const auto state = stateNames.indexOf(
            json::choice(entry, QStringLiteral("state"), stateNames, stateNames.front()));
        // One bit per state: active 1, disabled 2, not present 4, unplugged 8.
        endpoint.state = 1u << state;
        endpoint.device = entry.value(QStringLiteral("device")).toString().toStdString();
        // An empty name means that the endpoint belongs to no device, and skips the check.
        if (!endpoint.device.empty() && !devices.contains(endpoint.device))
            throw ScenarioError("no device named " + endpoint.device);
        endpoint.defaultFor = readRoles(entry);
        endpoint.replaces = json::text(entry, QStringLiteral("replaces")).value_or(L"");
        return endpoint;
    } catch (const ScenarioError& e) {
        throw ScenarioError("endpoint " + std::to_string(number) + ": " + e.what());
    }
}

} // namespace sim
