#include "detect/DetectorDeviceLink.h"

#include "detect/DeviceDetector.h"
#include "hid/OpenHidDevice.h"
#include "platform/Extensions.h"

#include <utility>

namespace detect {

namespace {

constexpr int readWrite = 3;

// How long requests wait for a given-up handle's successor: the removal query that took the
// handle asks every holder of the device before it fails.
constexpr std::chrono::milliseconds handoverWait(5000);

} // namespace

DetectorDeviceLink::DetectorDeviceLink(std::shared_ptr<DeviceDetector> detector)
    : detector(std::move(detector)) {}

bool DetectorDeviceLink::subscribe(DeviceDetectorListener* listener, DeviceIdInfo* ids,
                                   unsigned count) {
    next = listener;
    return detector->Subscribe(this, ids, count);
}

std::shared_ptr<hid::AbstractHidDevice> DetectorDeviceLink::open(const DeviceInstance* opened) {
    {
        std::lock_guard guard(mutex);
        if (state != State::Idle)
            return nullptr;
        state = State::Opening;
    }
    // Not under the link's lock, which the detector's callbacks take under the detector's lock.
    const HANDLE opening = detector->OpenDevice(opened, readWrite, readWrite, nullptr, 0);
    {
        std::lock_guard guard(mutex);
        // A removal query that came before a device held the handle has closed it already.
        if (opening == INVALID_HANDLE_VALUE || state == State::LostWhileOpening) {
            state = State::Idle;
            handle = INVALID_HANDLE_VALUE;
            return nullptr;
        }
        state = State::Holding;
        handle = opening;
        instance = opened;
    }
    return hid::openHidDevice(shared_from_this());
}

bool DetectorDeviceLink::hasLeft(const DeviceInstance* left) {
    std::lock_guard guard(mutex);
    return departed.count(left) != 0;
}

void DetectorDeviceLink::refuseRemoval(bool refuse) {
    std::lock_guard guard(mutex);
    removalRefused = refuse;
}

bool DetectorDeviceLink::OnDeviceQueryRemove(DeviceInstance* queried) {
    std::lock_guard guard(mutex);
    return !(removalRefused && queried == instance);
}

void DetectorDeviceLink::OnDeviceArrival(DeviceInstance* arrived) {
    next->OnDeviceArrival(arrived);
}

void DetectorDeviceLink::OnDeviceRemoval(DeviceInstance* removed) {
    {
        std::lock_guard guard(mutex);
        departed.insert(removed);
        // The removal ended the detector's watches of the device: no successor comes.
        if (state == State::AwaitingSuccessor && removed == instance) {
            givenUp.clear();
            state = State::Gone;
            handoverSettled.notify_all();
        }
    }
    next->OnDeviceRemoval(removed);
}

void DetectorDeviceLink::OnDeviceHandleChange(DeviceInstance* changed, void* oldHandle,
                                              void* newHandle) {
    {
        std::unique_lock lock(mutex);
        if (newHandle == INVALID_HANDLE_VALUE)
            giveUp(oldHandle, lock);
        else
            takeSuccessor(oldHandle, newHandle);
    }
    next->OnDeviceHandleChange(changed, oldHandle, newHandle);
}

void DetectorDeviceLink::OnDeviceEnumerationComplete(unsigned count) {
    next->OnDeviceEnumerationComplete(count);
}

void DetectorDeviceLink::giveUp(HANDLE given, std::unique_lock<std::mutex>& lock) {
    if (state == State::Opening) {
        // Taken before a device holds it: the open fails and a successor is discarded.
        givenUp.insert(given);
        handle = given;
        state = State::LostWhileOpening;
        return;
    }
    if (given == INVALID_HANDLE_VALUE || handle != given)
        return;
    // A request in progress keeps the handle until it is answered.
    usersDone.wait(lock, [this] { return users == 0; });
    if (handle != given)
        return;
    cancelTransfersOn(given);
    handle = INVALID_HANDLE_VALUE;
    givenUp.insert(given);
    if (state != State::Holding)
        return;
    state = State::AwaitingSuccessor;
    successorDue = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       handoverWait / platform::machineClockSpeed());
}

void DetectorDeviceLink::takeSuccessor(HANDLE given, HANDLE successor) {
    if (givenUp.erase(given) == 0)
        return;
    // Also after requests stopped waiting: the removal query that took the handle may take
    // longer than they wait, and the device still follows it.
    if (state != State::AwaitingSuccessor) {
        discard(successor);
        return;
    }
    handle = successor;
    state = State::Holding;
    handoverSettled.notify_all();
}

void DetectorDeviceLink::discard(HANDLE successor) {
    detector->CloseDevice(successor);
    CloseHandle(successor);
}

HANDLE DetectorDeviceLink::beginUse() {
    std::unique_lock lock(mutex);
    if (state == State::AwaitingSuccessor)
        handoverSettled.wait_until(lock, successorDue,
                                   [this] { return state != State::AwaitingSuccessor; });
    if (state != State::Holding)
        return INVALID_HANDLE_VALUE;
    ++users;
    return handle;
}

void DetectorDeviceLink::endUse() {
    std::lock_guard guard(mutex);
    if (--users == 0)
        usersDone.notify_all();
}

HANDLE DetectorDeviceLink::current() const {
    std::lock_guard guard(mutex);
    return state == State::Holding ? handle : INVALID_HANDLE_VALUE;
}

bool DetectorDeviceLink::close() {
    HANDLE watched = INVALID_HANDLE_VALUE;
    {
        std::unique_lock lock(mutex);
        state = State::Releasing;
        handoverSettled.notify_all();
        usersDone.wait(lock, [this] { return users == 0; });
        watched = handle;
    }
    // A removal query meanwhile takes the handle from the link, which then closes nothing; a
    // successor that follows is discarded.
    detector->CloseDevice(watched);
    HANDLE held = INVALID_HANDLE_VALUE;
    {
        std::lock_guard guard(mutex);
        held = std::exchange(handle, INVALID_HANDLE_VALUE);
        state = State::Idle;
        instance = nullptr;
    }
    return held != INVALID_HANDLE_VALUE && CloseHandle(held);
}

} // namespace detect
