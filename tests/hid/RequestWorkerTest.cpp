#include "hid/RequestWorker.h"
#include "hid/Promise.h"
#include "tests/hid/SleepingThread.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using hid::RequestWorker;
using Request = hidutil::promise<int>;

// A request whose task completes it with `value`; the task holds the request's only promise, so
// the request completes with -1 when the task is dropped instead.
struct Posted {
    std::shared_ptr<Request> request = std::make_shared<Request>(-1);
    hidutil::future<int> result = request->get_future();

    RequestWorker::Task task(int value) {
        return [request = std::move(request), value] { request->set_value(value); };
    }
};

TEST(RequestWorker, RunsTasksInTheOrderPostedBackToBackAndAfterItFellAsleep) {
    RequestWorker worker;
    std::vector<int> order;
    pid_t workerThread = 0;
    Posted first;
    worker.post([&] { workerThread = testsupport::currentThreadId(); });
    worker.post(first.task(0));
    ASSERT_EQ(first.result.get(), 0);
    for (int round = 1; round <= 3; ++round) {
        // A post to a worker that sleeps has to wake it.
        testsupport::waitUntilAsleep(workerThread);
        Posted last;
        for (int i = 0; i < 100; ++i)
            worker.post([&order, i] { order.push_back(i); });
        worker.post(last.task(round));
        ASSERT_EQ(last.result.get(), round);
    }
    std::vector<int> expected;
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < 100; ++i)
            expected.push_back(i);
    }
    EXPECT_EQ(order, expected);
}

TEST(RequestWorker, StopDropsTheQueuedTasksWhoseRequestsCompleteAsDropped) {
    RequestWorker worker;
    std::promise<void> started;
    std::promise<void> gate;
    Posted running;
    worker.post([&started, &gate, request = std::move(running.request)] {
        started.set_value();
        gate.get_future().wait();
        request->set_value(1);
    });
    // Taken up by the worker, not still queued: stop() would drop it with the others.
    started.get_future().wait();
    std::vector<Posted> queued(3);
    for (Posted& posted : queued)
        worker.post(posted.task(2));
    std::thread stopper([&] { worker.stop(); });
    // The queued requests complete before stop() waits for the running task.
    for (const Posted& posted : queued)
        EXPECT_EQ(posted.result.get(), -1);
    EXPECT_FALSE(running.result.is_ready());
    gate.set_value();
    stopper.join();
    EXPECT_EQ(running.result.get(), 1);
    EXPECT_FALSE(worker.isRunning());

    Posted late;
    worker.post(late.task(3));
    ASSERT_TRUE(late.result.is_ready());
    EXPECT_EQ(late.result.get(), -1);
}

TEST(RequestFuture, AWaiterThatFellAsleepIsWokenByTheValue) {
    Request request(-1);
    const hidutil::future<int> result = request.get_future();
    std::promise<pid_t> waiterThread;
    std::future<int> got = std::async(std::launch::async, [&] {
        waiterThread.set_value(testsupport::currentThreadId());
        return result.get();
    });
    testsupport::waitUntilAsleep(waiterThread.get_future().get());
    request.set_value(42);
    EXPECT_EQ(got.get(), 42);
}

} // namespace
