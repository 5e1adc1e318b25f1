#pragma once

#include "sim/audio/EndpointSetup.h"

#include <QJsonObject>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// The machine's audio endpoints and the default endpoint of each data flow and role. When a
// default endpoint leaves with its device, the machine makes the first active endpoint of the
// same data flow the default, as Windows does. Thread-safe.
class AudioEndpoints {
public:
    static constexpr int flows = 2;
    static constexpr int roles = 3;

    struct Endpoint {
        std::wstring id;
        std::optional<std::wstring> name;
        int flow = 0;
        std::uint32_t state = 0;
    };

    explicit AudioEndpoints(std::vector<EndpointSetup> endpoints);

    // In the order of the scenario.
    std::vector<Endpoint> endpoints(int flow, std::uint32_t stateMask) const;
    std::optional<Endpoint> defaultEndpoint(int flow, int role) const;
    std::optional<Endpoint> find(const std::wstring& id) const;
    // False when there is no endpoint with that ID.
    bool setDefault(const std::wstring& id, int role);

    // Called by the machine as devices come and go.
    void deviceArrived(const std::string& device, std::uint16_t vendorId, std::uint16_t productId);
    void deviceLeft(const std::string& device);

    // The endpoints, the defaults at the start and the defaults now.
    QJsonObject state() const;

private:
    using Defaults = std::array<std::array<std::optional<std::size_t>, roles>, flows>;
    struct Entry {
        EndpointSetup setup;
        bool away = false;
        bool present = true;
    };

    Endpoint view(std::size_t index) const;
    void leave(std::size_t index);
    void leaveDevice(const std::string& device);
    QJsonObject defaultsState(const Defaults& defaults) const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Defaults defaults_;
    Defaults initialDefaults_;
    // The IDs each device presented when it first arrived.
    std::map<std::string, std::pair<std::uint16_t, std::uint16_t>> normalIds_;
};

} // namespace sim
