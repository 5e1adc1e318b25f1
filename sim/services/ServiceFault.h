#pragma once

#include <cstdint>

namespace sim {

// A fault injected into calls of one kind on a service: after `skip` calls that succeed, the
// next `count` fail with `error`.
struct ServiceFault {
    enum class Call { Open, Query, Control, Enumerate, Start };

    Call call = Call::Open;
    std::uint32_t error = 5; // access denied
    std::uint32_t skip = 0;
    std::uint32_t count = 1;
};

} // namespace sim
