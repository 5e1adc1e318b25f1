#pragma once

#include "hid/Future.h"
#include "hid/RequestStateData.h"

#include <memory>

namespace hidutil {

// The completing side of a device request. A promise dropped without a result completes its
// request with the result given at construction, so that no waiter blocks for ever.
template <typename T> class promise {
public:
    explicit promise(const T& resultIfDropped)
        : state(std::make_shared<internal::request_state_data<T>>())
        , resultIfDropped(resultIfDropped) {}

    ~promise() {
        if (!state->ready.load())
            state->store(resultIfDropped);
    }

    promise(const promise&) = delete;
    promise& operator=(const promise&) = delete;

    future<T> get_future() const { return future<T>(state); }
    void set_value(const T& result) { state->store(result); }

private:
    std::shared_ptr<internal::request_state_data<T>> state;
    T resultIfDropped;
};

// A request that is answered at once.
template <typename T> future<T> make_ready_future(const T& result) {
    promise<T> answered(result);
    return answered.get_future();
}

} // namespace hidutil
