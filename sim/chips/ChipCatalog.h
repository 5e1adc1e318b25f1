#pragma once

#include "sim/chips/ChipModel.h"

#include <QJsonObject>

#include <memory>

namespace sim {

// Makes the chip model a scenario names by its "kind"; a new chip model is added here.
class ChipCatalog {
public:
    // Throws ScenarioError for an unknown kind or a config the chip cannot use.
    static std::unique_ptr<ChipModel> create(const QJsonObject& config);
};

} // namespace sim
