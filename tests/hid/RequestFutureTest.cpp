/*
 * Follows one int from a promise to its future, whether it is set on another thread, set just
 * before the promise is destroyed, or never set at all. In the last case the future yields the
 * number given to the promise's constructor.
 */
#include "hid/Promise.h"

#include <optional>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(RequestFuture, GetWaitsForTheValueAndReturnsItAgainWithoutWaiting) {
    hidutil::promise<int> request(-1);
    const hidutil::future<int> result = request.get_future();
    EXPECT_FALSE(result.is_ready());
    std::thread completer([&] { request.set_value(42); });
    EXPECT_EQ(result.get(), 42);
    completer.join();
    EXPECT_TRUE(result.is_ready());
    EXPECT_EQ(result.get(), 42);
}

TEST(RequestFuture, ADroppedPromiseCompletesWithItsFallbackResult) {
    std::optional<hidutil::future<int>> result;
    {
        // The inner scope destroys the promise while the future outside lives on.
        hidutil::promise<int> request(-2);
        result = request.get_future();
    }
    EXPECT_EQ(result->get(), -2);
}

TEST(RequestFuture, AValueSetBeforeTheDropIsKept) {
    std::optional<hidutil::future<int>> result;
    {
        hidutil::promise<int> request(-2);
        result = request.get_future();
        request.set_value(7);
    }
    EXPECT_EQ(result->get(), 7);
}

} // namespace
