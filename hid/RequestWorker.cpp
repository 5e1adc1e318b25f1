#include "hid/RequestWorker.h"

#include "hid/SpinUntil.h"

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
    posted.fetch_add(1);
    // A worker that set `sleeping` before this post's push waits on the condition by now; one
    // that set it after saw the task.
    if (sleeping.load())
        queueCondition.notify_one();
}

void RequestWorker::stop() {
    std::deque<Task> dropped;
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
    while (std::optional<Task> task = next())
        (*task)();
}

std::optional<RequestWorker::Task> RequestWorker::next() {
    spinUntil([this] { return posted.load() > taken || stopping.load(); });
    std::unique_lock guard(queueLock);
    sleeping = true;
    queueCondition.wait(guard, [this] { return stopping || !queue.empty(); });
    sleeping = false;
    if (stopping)
        return std::nullopt;
    Task task = std::move(queue.front());
    queue.pop_front();
    ++taken;
    return task;
}

} // namespace hid
