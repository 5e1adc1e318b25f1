#pragma once

#include "sim/audio/EndpointSetup.h"

#include <string>
#include <vector>

// Data flows, roles and states of audio endpoints, with the system's values, for
// sim::EndpointSetup.
namespace testsupport {

constexpr int renderFlow = 0;
constexpr int captureFlow = 1;

constexpr int consoleRole = 0;
constexpr int multimediaRole = 1;
constexpr int communicationsRole = 2;
inline const std::vector<int> everyRole{consoleRole, multimediaRole, communicationsRole};

constexpr unsigned disabledState = 2;
constexpr unsigned notPresentState = 4;

// An endpoint of the device named "headset", the default of its data flow for every role.
inline sim::EndpointSetup headsetDefault(std::wstring id, std::wstring name,
                                         int flow = renderFlow) {
    return {.id = std::move(id),
            .name = std::move(name),
            .flow = flow,
            .device = "headset",
            .defaultFor = everyRole};
}

} // namespace testsupport
