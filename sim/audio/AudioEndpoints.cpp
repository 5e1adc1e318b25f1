/*
 * Keeps the state of the audio endpoints and which of them is the default for each flow and role.
 * The constructor fills entries_, whose order then stays fixed, so the defaults can refer to
 * endpoints by index. Arrivals and departures of devices only change the flags away and present;
 * view() derives the state seen from outside from them each time. The public methods take the
 * mutex, and the private helpers rely on it being held.
 */
#include "sim/audio/AudioEndpoints.h"

#include <QJsonArray>

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint32_t active = 1;
constexpr std::uint32_t notPresent = 4;
constexpr std::uint32_t unplugged = 8;

const char* const flowNames[] = {"render", "capture"};
const char* const roleNames[] = {"console", "multimedia", "communications"};

QString stateName(std::uint32_t state) {
    switch (state) {
    case 1:
        return QStringLiteral("active");
    case 2:
        return QStringLiteral("disabled");
    case 4:
        return QStringLiteral("not present");
    default:
        return QStringLiteral("unplugged");
    }
}

} // namespace

AudioEndpoints::AudioEndpoints(std::vector<EndpointSetup> endpoints) {
    for (EndpointSetup& setup : endpoints) {
        // The endpoint is about to be appended, so entries_.size() is its index. When two
        // endpoints of a flow claim the same role, the later one gets it.
        for (const int role : setup.defaultFor)
            defaults_.at(static_cast<std::size_t>(setup.flow)).at(static_cast<std::size_t>(role)) =
                entries_.size();
        // Worked out before the move below empties the setup. An endpoint that replaces another
        // starts as not present.
        const bool present = setup.replaces.empty();
        entries_.push_back({.setup = std::move(setup), .present = present});
    }
    initialDefaults_ = defaults_;
}

std::vector<AudioEndpoints::Endpoint> AudioEndpoints::endpoints(int flow,
                                                                std::uint32_t stateMask) const {
    std::lock_guard lock(mutex_);
    std::vector<Endpoint> found;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Endpoint endpoint = view(i);
        // The states are single bits, so a mask can ask for several: 9 finds active (1) and
        // unplugged (8) endpoints.
        if (endpoint.flow == flow && (endpoint.state & stateMask) != 0)
            found.push_back(endpoint);
    }
    return found;
}

std::optional<AudioEndpoints::Endpoint> AudioEndpoints::defaultEndpoint(int flow, int role) const {
    std::lock_guard lock(mutex_);
    const auto index =
        defaults_.at(static_cast<std::size_t>(flow)).at(static_cast<std::size_t>(role));
    return index ? std::optional(view(*index)) : std::nullopt;
}

std::optional<AudioEndpoints::Endpoint> AudioEndpoints::find(const std::wstring& id) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].setup.id == id)
            return view(i);
    }
    return std::nullopt;
}

bool AudioEndpoints::setDefault(const std::wstring& id, int role) {
    std::lock_guard lock(mutex_);
    const auto it = std::ranges::find(entries_, id, [](const Entry& e) { return e.setup.id; });
    if (it == entries_.end())
        return false;
    const auto index = static_cast<std::size_t>(it - entries_.begin());
    defaults_.at(static_cast<std::size_t>(it->setup.flow)).at(static_cast<std::size_t>(role)) =
        index;
    return true;
}

void AudioEndpoints::deviceArrived(const std::string& device, std::uint16_t vendorId,
                                   std::uint16_t productId) {
    std::lock_guard lock(mutex_);
    const auto ids = std::pair(vendorId, productId);
    // try_emplace keeps the pair stored at the first arrival and returns it. A device first seen
    // with product ID 1 that comes back with product ID 2 is therefore handled as if it had left;
    // when it returns with product ID 1, its endpoints are back.
    const auto normal = normalIds_.try_emplace(device, ids).first->second;
    if (ids != normal)
        return leaveDevice(device);
    for (Entry& entry : entries_) {
        if (entry.setup.device == device)
            entry.away = false;
    }
}

void AudioEndpoints::deviceLeft(const std::string& device) {
    std::lock_guard lock(mutex_);
    leaveDevice(device);
}

QJsonObject AudioEndpoints::state() const {
    std::lock_guard lock(mutex_);
    QJsonArray endpoints;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Endpoint endpoint = view(i);
        endpoints.append(QJsonObject{
            {QStringLiteral("id"), QString::fromStdWString(endpoint.id)},
            {QStringLiteral("name"), QString::fromStdWString(endpoint.name.value_or(L""))},
            {QStringLiteral("flow"), flowNames[endpoint.flow]},
            {QStringLiteral("state"), stateName(endpoint.state)}});
    }
    return {{QStringLiteral("endpoints"), endpoints},
            {QStringLiteral("initialDefaults"), defaultsState(initialDefaults_)},
            {QStringLiteral("defaults"), defaultsState(defaults_)}};
}

AudioEndpoints::Endpoint AudioEndpoints::view(std::size_t index) const {
    const Entry& entry = entries_[index];
    const EndpointSetup& setup = entry.setup;
    // Being away hides only the active state: 1 becomes 8, while a disabled endpoint stays 2. Not
    // being present overrides both and gives 4.
    std::uint32_t state = entry.away && setup.state == active ? unplugged : setup.state;
    if (!entry.present)
        state = notPresent;
    return {setup.id, setup.name, setup.flow, state};
}

void AudioEndpoints::leave(std::size_t index) {
    if (entries_[index].away)
        return;
    // Set before the search, so that view() no longer reports this endpoint as active and it
    // cannot be chosen as its own replacement.
    entries_[index].away = true;
    const auto flow = static_cast<std::size_t>(entries_[index].setup.flow);
    std::optional<std::size_t> replacement;
    for (std::size_t i = 0; i < entries_.size() && !replacement; ++i) {
        if (entries_[i].setup.flow == entries_[index].setup.flow && view(i).state == active)
            replacement = i;
    }
    // Only roles held by the leaving endpoint move. Without another active endpoint of the flow
    // they are left with no default.
    for (auto& role : defaults_[flow]) {
        if (role == index)
            role = replacement;
    }
}

// Endpoints that take the place of others appear only now, so that Windows does not make them
// the defaults in place of the ones that leave.
void AudioEndpoints::leaveDevice(const std::string& device) {
    // Defaults can move on in steps. If endpoints 0 and 1 belong to the device, 2 does not, and
    // all are active and of one flow, a default on 0 goes to 1 and then to 2.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].setup.device == device)
            leave(i);
    }
    for (Entry& entry : entries_) {
        // The check of present makes the exchange happen once; later departures leave it as it is.
        // The new endpoint was marked away by the loop above, so an active one shows as unplugged
        // until the device arrives with its first IDs.
        if (entry.setup.device != device || entry.setup.replaces.empty() || entry.present)
            continue;
        entry.present = true;
        for (Entry& replaced : entries_) {
            if (replaced.setup.id == entry.setup.replaces)
                replaced.present = false;
        }
    }
}

QJsonObject AudioEndpoints::defaultsState(const Defaults& defaults) const {
    QJsonObject flowsState;
    for (std::size_t flow = 0; flow < flows; ++flow) {
        QJsonObject rolesState;
        for (std::size_t role = 0; role < roles; ++role) {
            const auto index = defaults[flow][role];
            // A role without a default is written as null, so the key is there in any case.
            rolesState.insert(
                roleNames[role],
                index ? QJsonValue(QJsonObject{
                            {QStringLiteral("id"),
                             QString::fromStdWString(entries_[*index].setup.id)},
                            {QStringLiteral("name"),
                             QString::fromStdWString(entries_[*index].setup.name.value_or(L""))}})
                      : QJsonValue());
        }
        flowsState.insert(flowNames[flow], rolesState);
    }
    return flowsState;
}

} // namespace sim
