#pragma once

#include "sim/chips/ChipMode.h"

#include <cstdint>
#include <optional>

namespace sim {

// Requests a fault can hit.
enum class RequestKind { Write, Read, Feature };

// A fault injected into `count` requests of a kind on a device, after `skip` of them went well;
// with a `mode`, only requests that arrive while the chip is in that mode count.
struct Fault {
    enum class Effect {
        Fail,   // the request is taken and completes with `error`
        Refuse, // the call that makes the request fails at once with `error`
        Stall,  // the request never completes (until cancelled or the device leaves)
        // A read completes at once with an input report of `reportId` that the chip never sent,
        // before the handle's queue is looked at; the chip's own reports wait in the queue.
        Unexpected,
    };

    Effect effect = Effect::Fail;
    RequestKind requests = RequestKind::Write;
    std::uint32_t error = 31; // the system's "device not functioning"
    std::uint32_t count = 1;
    std::uint8_t reportId = 0;
    std::uint32_t skip = 0;
    std::optional<ChipMode> mode;
};

} // namespace sim
