#pragma once

#include "sim/machine/Clock.h"
#include "sim/services/ServiceSetup.h"

#include <QJsonObject>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// The machine's service control manager: services that move through their pending states on
// the machine clock, their dependents, faults, and a record of what was done to them. Errors
// are the system's error codes. Thread-safe. A machine always has "audiosrv".
class ServiceManager {
public:
    struct Status {
        ServiceState state = ServiceState::Stopped;
        std::uint32_t exitCode = 0;
        std::uint32_t checkPoint = 0;
        std::uint32_t waitHintMs = 0;
    };
    // `error` 0: done, `status` is the service's status after the call.
    struct Answer {
        std::uint32_t error = 0;
        Status status;
    };
    struct Dependent {
        std::wstring name;
        std::wstring displayName;
        Status status;
    };

    ServiceManager(const Clock& clock, ServicesSetup setup);

    bool elevated() const { return elevated_; }
    // 0 when the service exists and may be opened, else the error.
    std::uint32_t open(const std::wstring& name);
    Answer query(const std::wstring& name);
    Answer stop(const std::wstring& name);
    Answer start(const std::wstring& name);
    // The services that depend on `name` directly, in scenario order.
    std::uint32_t dependents(const std::wstring& name, std::vector<Dependent>& dependents);

    // When the service's status was queried, in machine microseconds.
    std::vector<std::int64_t> queryTimesUs(const std::wstring& name) const;
    // Per service: its state, its history of states, stop controls and start calls.
    QJsonObject state() const;

private:
    struct Service {
        ServiceSetup setup;
        ServiceState state;
        std::int64_t sinceUs = 0;
        std::optional<std::int64_t> untilUs;
        // A pending state the machine starts in lasts this long from the program's first look.
        std::optional<std::int64_t> pendingFromFirstLookUs;
        std::vector<std::pair<std::int64_t, ServiceState>> history;
        std::vector<std::int64_t> queryTimesUs;
        int stopControls = 0;
        int startCalls = 0;
    };

    Service* find(const std::wstring& name) const;
    // Looks the service up, brings it to the present and takes a fault of the call.
    std::uint32_t prepare(const std::wstring& name, ServiceFault::Call call, Service*& service);
    void advance(Service& service, std::int64_t nowUs) const;
    void enter(Service& service, ServiceState state, std::int64_t nowUs,
               std::optional<std::int64_t> durationUs) const;
    Status statusOf(const Service& service) const;
    bool hasActiveDependents(const Service& service) const;

    const Clock& clock_;
    const bool elevated_;
    mutable std::mutex mutex_;
    mutable std::vector<Service> services_;
};

} // namespace sim
