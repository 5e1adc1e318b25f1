/*
 * Simulates services whose state changes are worked out when somebody looks, without a thread or
 * timer of its own. The calls that act on a named service lock the mutex and go through prepare,
 * which finds the service, brings the whole list up to the clock and may answer with an injected
 * fault. stop and start then begin a pending state through enter, and a later look ends it through
 * advance. The private helpers expect the mutex to be held already; it is not recursive, so a
 * public method must not call another one that locks. The list keeps its size after construction,
 * which keeps the pointers from find valid.
 */
#include "sim/services/ServiceManager.h"

#include "sim/pnp/TextCase.h"

#include <QJsonArray>

#include <algorithm>
#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t dependentServicesRunning = 1051;
constexpr std::uint32_t serviceAlreadyRunning = 1056;
constexpr std::uint32_t serviceDoesNotExist = 1060;
constexpr std::uint32_t serviceCannotAcceptControl = 1061;
constexpr std::uint32_t serviceNotActive = 1062;

bool isPending(ServiceState state) {
    return state == ServiceState::StartPending || state == ServiceState::StopPending;
}

// The words are those ServiceReader accepts for "state", so a reported state can be put back into
// a scenario.
QString stateName(ServiceState state) {
    switch (state) {
    case ServiceState::Stopped:
        return QStringLiteral("stopped");
    case ServiceState::StartPending:
        return QStringLiteral("start pending");
    case ServiceState::StopPending:
        return QStringLiteral("stop pending");
    case ServiceState::Running:
        break;
    }
    return QStringLiteral("running");
}

bool dependsOn(const ServiceSetup& setup, const std::wstring& name) {
    return std::ranges::any_of(setup.dependsOn,
                               [&](const std::wstring& n) { return equalsIgnoringCase(n, name); });
}

// Names are compared ignoring case, so a scenario's own "AudioSrv" counts as present and keeps its
// settings. The added service is running and has zero durations, so it stops and starts within the
// call.
std::vector<ServiceSetup> withAudioService(std::vector<ServiceSetup> services) {
    const bool present = std::ranges::any_of(
        services, [](const ServiceSetup& s) { return equalsIgnoringCase(s.name, L"audiosrv"); });
    if (!present)
        services.insert(services.begin(),
                        ServiceSetup{.name = L"audiosrv", .displayName = L"Windows Audio"});
    return services;
}

} // namespace

ServiceManager::ServiceManager(const Clock& clock, ServicesSetup setup)
    : clock_(clock)
    , elevated_(setup.elevated) {
    for (ServiceSetup& entry : withAudioService(std::move(setup.services))) {
        Service service{.setup = std::move(entry)};
        const ServiceState initial = service.setup.state;
        // Only the hang that fits the initial state counts: a service that begins in stop pending
        // with Hang::Start still finishes stopping.
        const bool hangs = initial == ServiceState::StopPending
                               ? service.setup.hangs == ServiceSetup::Hang::Stop
                               : service.setup.hangs == ServiceSetup::Hang::Start;
        // No end is given yet, so a pending state holds until prepare sets one at the first look.
        // If the service hangs, none is ever set for this state.
        enter(service, initial, 0, std::nullopt);
        if (isPending(initial) && !hangs)
            service.pendingFromFirstLookUs =
                initial == ServiceState::StopPending ? service.setup.stopUs : service.setup.startUs;
        services_.push_back(std::move(service));
    }
}

std::uint32_t ServiceManager::open(const std::wstring& name) {
    std::lock_guard lock(mutex_);
    Service* service = nullptr;
    return prepare(name, ServiceFault::Call::Open, service);
}

ServiceManager::Answer ServiceManager::query(const std::wstring& name) {
    std::lock_guard lock(mutex_);
    Service* service = nullptr;
    if (const std::uint32_t error = prepare(name, ServiceFault::Call::Query, service))
        return {.error = error};
    // Reached only when the query succeeds, so a query that met a fault leaves no time behind.
    service->queryTimesUs.push_back(clock_.nowUs());
    return {.status = statusOf(*service)};
}

ServiceManager::Answer ServiceManager::stop(const std::wstring& name) {
    std::lock_guard lock(mutex_);
    Service* service = nullptr;
    const std::uint32_t error = prepare(name, ServiceFault::Call::Control, service);
    // Counted before the error check: prepare sets the pointer even when it returns a fault, so
    // failed and refused controls count as well. Only an unknown name leaves it null.
    if (service)
        ++service->stopControls;
    if (error)
        return {.error = error};
    if (service->state == ServiceState::Stopped)
        return {.error = serviceNotActive, .status = statusOf(*service)};
    if (isPending(service->state))
        return {.error = serviceCannotAcceptControl, .status = statusOf(*service)};
    // Relies on prepare having advanced the other services too; otherwise a dependent whose stop
    // is already due would still block this one.
    if (hasActiveDependents(*service))
        return {.error = dependentServicesRunning, .status = statusOf(*service)};
    const ServiceSetup& setup = service->setup;
    // Without a duration the service stays in stop pending for good. With stopUs 0 it is already
    // stopped when enter returns, and the answer says so.
    enter(*service, ServiceState::StopPending, clock_.nowUs(),
          setup.hangs == ServiceSetup::Hang::Stop ? std::nullopt : std::optional(setup.stopUs));
    return {.status = statusOf(*service)};
}

ServiceManager::Answer ServiceManager::start(const std::wstring& name) {
    std::lock_guard lock(mutex_);
    Service* service = nullptr;
    const std::uint32_t error = prepare(name, ServiceFault::Call::Start, service);
    if (service)
        ++service->startCalls;
    if (error)
        return {.error = error};
    // Covers the pending states too: a service that is still stopping cannot be started until it
    // has stopped.
    if (service->state != ServiceState::Stopped)
        return {.error = serviceAlreadyRunning, .status = statusOf(*service)};
    const ServiceSetup& setup = service->setup;
    enter(*service, ServiceState::StartPending, clock_.nowUs(),
          setup.hangs == ServiceSetup::Hang::Start ? std::nullopt : std::optional(setup.startUs));
    return {.status = statusOf(*service)};
}

std::uint32_t ServiceManager::dependents(const std::wstring& name,
                                         std::vector<Dependent>& dependents) {
    std::lock_guard lock(mutex_);
    Service* service = nullptr;
    if (const std::uint32_t error = prepare(name, ServiceFault::Call::Enumerate, service))
        return error;
    // Cleared only after prepare succeeds, so on an error the caller's list keeps its old content.
    // Stopped dependents are listed as well.
    dependents.clear();
    for (const Service& other : services_) {
        if (dependsOn(other.setup, service->setup.name))
            dependents.push_back({other.setup.name, other.setup.displayName, statusOf(other)});
    }
    return 0;
}

// Does not go through prepare, so it uses up no fault and does not count as a first look. An
// unknown name gives an empty list.
std::vector<std::int64_t> ServiceManager::queryTimesUs(const std::wstring& name) const {
    std::lock_guard lock(mutex_);
    const Service* service = find(name);
    return service ? service->queryTimesUs : std::vector<std::int64_t>{};
}

QJsonObject ServiceManager::state() const {
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock_.nowUs();
    QJsonObject services;
    for (Service& service : services_) {
        // Finishes transitions that are due, which is why services_ is mutable. It does not start
        // the time of an initial pending state, so inspecting the machine does not disturb that
        // wait.
        advance(service, now);
        QJsonArray history;
        // The cast comes before the division to keep fractions: 1500 microseconds become 1.5 ms.
        for (const auto& [atUs, state] : service.history)
            history.append(QJsonObject{{QStringLiteral("atMs"), static_cast<double>(atUs) / 1000},
                                       {QStringLiteral("state"), stateName(state)}});
        services.insert(QString::fromStdWString(service.setup.name),
                        QJsonObject{{QStringLiteral("state"), stateName(service.state)},
                                    {QStringLiteral("stopControls"), service.stopControls},
                                    {QStringLiteral("startCalls"), service.startCalls},
                                    {QStringLiteral("history"), history}});
    }
    return services;
}

ServiceManager::Service* ServiceManager::find(const std::wstring& name) const {
    const auto it = std::ranges::find_if(
        services_, [&](const Service& s) { return equalsIgnoringCase(s.setup.name, name); });
    return it == services_.end() ? nullptr : &*it;
}

std::uint32_t ServiceManager::prepare(const std::wstring& name, ServiceFault::Call call,
                                      Service*& service) {
    service = find(name);
    if (!service)
        return serviceDoesNotExist;
    const std::int64_t now = clock_.nowUs();
    // The exchange empties the field, so the wait is fixed once: 2 s of stopping first looked at
    // after 5 s ends at 7 s. This comes before the loop so that a zero duration ends within the
    // same call.
    if (const auto duration = std::exchange(service->pendingFromFirstLookUs, std::nullopt))
        service->untilUs = now + *duration;
    for (Service& each : services_)
        advance(each, now);
    // The first fault of this kind with count left decides, and a skipped call returns at once
    // without touching later ones. Faults of one kind thus play in sequence: two with skip 1 and
    // count 1 give success, first error, success, second error.
    for (ServiceFault& fault : service->setup.faults) {
        if (fault.call != call || fault.count == 0)
            continue;
        if (fault.skip > 0) {
            --fault.skip;
            return 0;
        }
        --fault.count;
        return fault.error;
    }
    return 0;
}

void ServiceManager::advance(Service& service, std::int64_t nowUs) const {
    if (!isPending(service.state) || !service.untilUs || nowUs < *service.untilUs)
        return;
    const ServiceState done =
        service.state == ServiceState::StopPending ? ServiceState::Stopped : ServiceState::Running;
    // Entered at the time it was due, not at the time of the look: a stop begun at 1000 with 500
    // to last is recorded as stopped at 1500, even if nobody looks before 9000.
    enter(service, done, *service.untilUs, std::nullopt);
}

// Calls advance, which may call enter once more with the final state; that state is not pending,
// so the recursion ends there. Both states are then in the history with the same time.
void ServiceManager::enter(Service& service, ServiceState state, std::int64_t nowUs,
                           std::optional<std::int64_t> durationUs) const {
    service.state = state;
    service.sinceUs = nowUs;
    service.untilUs = durationUs ? std::optional(nowUs + *durationUs) : std::nullopt;
    service.history.emplace_back(nowUs, state);
    // A transition that takes no time is over within the call that began it.
    advance(service, nowUs);
}

ServiceManager::Status ServiceManager::statusOf(const Service& service) const {
    Status status{.state = service.state, .exitCode = service.setup.exitCode};
    if (!isPending(service.state))
        return status;
    const std::int64_t every = service.setup.checkPointUs;
    const std::int64_t elapsed = clock_.nowUs() - service.sinceUs;
    // Counts full intervals since the state was entered: 500 ms elapsed at 200 ms each gives 1 + 2
    // = 3. The test for 0 also avoids a division by zero.
    status.checkPoint = static_cast<std::uint32_t>(every > 0 ? 1 + elapsed / every : 1);
    status.waitHintMs = service.setup.waitHintMs;
    return status;
}

// A dependent in a pending state counts as active, so it has to be fully stopped before this
// service accepts a stop.
bool ServiceManager::hasActiveDependents(const Service& service) const {
    return std::ranges::any_of(services_, [&](const Service& other) {
        return other.state != ServiceState::Stopped && dependsOn(other.setup, service.setup.name);
    });
}

} // namespace sim
