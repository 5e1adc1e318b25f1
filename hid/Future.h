#pragma once

#include "hid/RequestStateData.h"

#include <memory>
#include <utility>

namespace hidutil {

// The requester's side of a device request. get() blocks until the result is there, without a
// time-out, and may be called again for the same result.
template <typename T> class future {
public:
    explicit future(std::shared_ptr<internal::request_state_data<T>> state)
        : state(std::move(state)) {}

    T get() const { return state->wait(); }
    bool is_ready() const { return state->ready.load(); }

private:
    std::shared_ptr<internal::request_state_data<T>> state;
};

} // namespace hidutil
