#pragma once

#include "sim/audio/EndpointSetup.h"

#include <QJsonObject>

#include <set>
#include <string>
#include <vector>

namespace sim {

// Reads a scenario's audio endpoints (see sim/README.md); `devices` are the names of the
// scenario's devices, which endpoints may belong to. Throws ScenarioError.
class EndpointReader {
public:
    static std::vector<EndpointSetup> read(const QJsonObject& scenario,
                                           const std::set<std::string>& devices);

private:
    static EndpointSetup readEndpoint(const QJsonObject& entry, std::size_t number,
                                      const std::set<std::string>& devices);
};

} // namespace sim
