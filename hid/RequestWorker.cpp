#include "hid/RequestWorker.h"

namespace hid {

RequestWorker::~RequestWorker() {
    stop();
}

void RequestWorker::post(Task task) {
    {
        std::lock_guard guard(queueLock);
        if (stopping)
            return;
        queue.push_back(std::move(task));
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
    }
    queueCondition.notify_all();
}

void RequestWorker::stop() {
    std::list<Task> dropped;
    {
        std::lock_guard guard(queueLock);
        dropped.swap(queue);
        stopping = true;
    }
    queueCondition.notify_all();
    // Dropped outside the lock: a task's promise completes its request as it goes.
    dropped.clear();
    std::lock_guard guard(joinLock);
    if (thread.joinable())
        thread.join();
}

void RequestWorker::run() {
    for (;;) {
        std::unique_lock guard(queueLock);
        queueCondition.wait(guard, [this] { return stopping || !queue.empty(); });
        if (stopping)
            return;
        Task task = std::move(queue.front());
        queue.pop_front();
        guard.unlock();
        task();
    }
}

} // namespace hid
