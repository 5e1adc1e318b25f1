#include "platform/EndRequestListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> earlierHandlerCalls{0};

void earlierHandler(int) {
    ++earlierHandlerCalls;
}

// Counts the requests a listener hands on, and tells on which thread they came.
class Requests {
public:
    void take() {
        std::lock_guard guard(lock);
        ++count;
        thread = std::this_thread::get_id();
        changed.notify_all();
    }
    bool waitFor(int expected) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return count >= expected; });
    }
    std::thread::id lastThread() {
        std::lock_guard guard(lock);
        return thread;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    std::thread::id thread;
};

class EndRequestListenerTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        earlier = std::signal(GetParam(), earlierHandler);
        earlierHandlerCalls = 0;
    }
    void TearDown() override { std::signal(GetParam(), earlier); }

    void (*earlier)(int) = nullptr;
};

// The signal no longer ends the process: it reaches the program on the listener's thread, once
// per signal, and the handling from before comes back with the listener's end.
TEST_P(EndRequestListenerTest, HandsEachSignalOnAndPutsTheEarlierHandlingBack) {
    Requests requests;
    {
        platform::EndRequestListener listener([&] { requests.take(); });
        ASSERT_EQ(std::raise(GetParam()), 0);
        ASSERT_TRUE(requests.waitFor(1));
        EXPECT_NE(requests.lastThread(), std::this_thread::get_id());
        ASSERT_EQ(std::raise(GetParam()), 0);
        EXPECT_TRUE(requests.waitFor(2));
    }
    EXPECT_EQ(earlierHandlerCalls, 0);
    ASSERT_EQ(std::raise(GetParam()), 0);
    EXPECT_EQ(earlierHandlerCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(, EndRequestListenerTest, testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "Sigterm" : "Sigint";
                         });

} // namespace
