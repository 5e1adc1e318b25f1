#pragma once

#include "sim/services/ServiceSetup.h"

#include <QJsonObject>

namespace sim {

// Reads a scenario's services and whether the program runs elevated (see sim/README.md).
// Throws ScenarioError.
class ServiceReader {
public:
    static ServicesSetup read(const QJsonObject& scenario);

private:
    static ServiceSetup readService(const QJsonObject& entry);
    static ServiceFault readFault(const QJsonObject& entry);
};

} // namespace sim
