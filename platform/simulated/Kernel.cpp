/*
 * Keeps the handles and named objects and blocks threads until the objects they wait for are
 * signaled. A wait resolves its handles once, then tests and takes the objects under the kernel's
 * lock, sleeping on the shared condition variable between tries. Because the lock is held from
 * test to taking, no other thread can take an object in between.
 */
#include "platform/simulated/Kernel.h"

#include "platform/KernelObjects.h"
#include "platform/simulated/MachineAccess.h"
#include "platform/simulated/ThreadState.h"

#include <optional>
#include <vector>

namespace platform::simulated {
namespace {

using Objects = std::vector<std::shared_ptr<Waitable>>;

std::optional<DWORD> takeAny(const Objects& objects, DWORD thread) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->isSignaled(thread)) {
            // The lowest signaled index wins, and later objects stay untouched. An abandoned
            // object at index 2 gives 128 + 2 = 130.
            const DWORD base = objects[i]->acquire(thread) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
            return base + static_cast<DWORD>(i);
        }
    }
    return std::nullopt;
}

std::optional<DWORD> takeAll(const Objects& objects, DWORD thread) {
    // The first pass only tests, so nothing is taken unless everything can be.
    for (const auto& object : objects) {
        if (!object->isSignaled(thread))
            return std::nullopt;
    }
    std::optional<DWORD> abandoned;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // acquire() stands first so that it runs for each object; only the first abandoned index
        // is kept.
        if (objects[i]->acquire(thread) && !abandoned)
            abandoned = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
    }
    return abandoned.value_or(WAIT_OBJECT_0);
}

} // namespace

Kernel& Kernel::instance() {
    // Never destroyed: threads may still wait while the process ends.
    static Kernel* kernel = new Kernel;
    return *kernel;
}

HANDLE Kernel::insert(std::shared_ptr<KernelObject> object) {
    return handles_.insert(std::move(object));
}

std::shared_ptr<KernelObject> Kernel::named(const std::wstring& name,
                                            std::shared_ptr<KernelObject> created, bool& existed) {
    // Creates an empty entry for a new name. The weak pointer does not keep the object alive, so a
    // name whose object is gone is simply filled again.
    std::weak_ptr<KernelObject>& entry = names_[name];
    if (auto existing = entry.lock()) {
        existed = true;
        return existing;
    }
    existed = false;
    entry = created;
    return created;
}

DWORD Kernel::wait(std::span<const HANDLE> handles, bool all, DWORD milliseconds) {
    if (handles.empty() || handles.size() > MAXIMUM_WAIT_OBJECTS)
        return failWith(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    const auto machine = MachineAccess::current();
    const sim::Clock& clock = machine->clock();
    // Widened before multiplying, since 32 bits would overflow above about 4.29 million
    // milliseconds.
    const std::int64_t deadline = clock.nowUs() + std::int64_t{milliseconds} * 1000;
    const DWORD thread = ThreadState::current().id;
    auto held = lock();
    Objects objects;
    for (HANDLE handle : handles) {
        auto object = handles_.find<Waitable>(handle);
        if (!object)
            return failWith(ERROR_INVALID_HANDLE, WAIT_FAILED);
        // Keeps the object alive during the wait, even if its handle is closed.
        objects.push_back(std::move(object));
    }
    for (;;) {
        if (const auto result = all ? takeAll(objects, thread) : takeAny(objects, thread))
            return *result;
        if (milliseconds == INFINITE) {
            changed_.wait(held);
            continue;
        }
        // Checked after the objects, so a timeout of 0 still makes one try.
        if (clock.nowUs() >= deadline)
            return WAIT_TIMEOUT;
        clock.waitUntil(held, changed_, deadline);
    }
}

} // namespace platform::simulated
