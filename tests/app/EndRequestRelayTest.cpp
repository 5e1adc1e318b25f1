#include "app/EndRequestRelay.h"
#include "testsupport/qt/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace {

// A signal before the program can take it is kept for it; one after the program has begun to
// end changes nothing, and the process lives on to finish its ending.
TEST(EndRequestRelay, KeepsAnEarlyRequestAndIgnoresThoseWhileTheProgramEnds) {
    std::atomic<int> calls{0};
    {
        app::EndRequestRelay relay;
        ASSERT_EQ(std::raise(SIGTERM), 0);
        relay.forwardTo([&] { ++calls; });
        ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
        relay.stopForwarding();
        ASSERT_EQ(std::raise(SIGTERM), 0);
        ASSERT_EQ(std::raise(SIGINT), 0);
    }
    EXPECT_EQ(calls, 1);
}

} // namespace
