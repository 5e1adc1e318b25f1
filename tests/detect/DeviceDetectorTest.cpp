/*
 * Tests the device detector itself against a simulated machine with one bootloader device. A
 * recording listener collects arrivals, removals and handle changes, and the tests wait on it and
 * then compare what it holds. The order in most of them is to subscribe, wait for the arrival,
 * open the device through the detector and ask the machine to remove it. The base class's default
 * answers and the constructors of DeviceIdInfo are checked without a machine.
 */
#include "detect/DeviceDetector.h"
#include "detect/DeviceDetectorListener.h"
#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::handleAnswers;

// A listener that is not a Qt object: it records the callbacks, in the detector's threads.
class RecordingListener : public DeviceDetectorListener {
public:
    struct HandleChange {
        HANDLE oldHandle;
        HANDLE newHandle;
        bool oldHandleUsable; // when the callback came
    };

    void OnDeviceArrival(DeviceInstance* instance) override {
        record([&] { arrivals.push_back(instance); });
    }
    void OnDeviceRemoval(DeviceInstance* instance) override {
        record([&] { removals.push_back(instance); });
    }
    void OnDeviceHandleChange(DeviceInstance*, void* oldHandle, void* newHandle) override {
        // Asked inside the callback and before anything is recorded, because the detector closes
        // the old handle once the callback has returned.
        const bool usable = handleAnswers(oldHandle);
        record([&] { handleChanges.push_back({oldHandle, newHandle, usable}); });
    }

    // The condition runs with the mutex held, so it can read the lists directly and must not lock
    // the mutex again. Returns false if it is still unmet after 10 s.
    bool waitFor(const std::function<bool()>& condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), condition);
    }

    // Public so that tests can hold it while they read the lists outside waitFor.
    std::mutex mutex;
    std::vector<DeviceInstance*> arrivals;
    std::vector<DeviceInstance*> removals;
    std::vector<HandleChange> handleChanges;

private:
    // Changes a list under the lock and wakes the waiting test after releasing it, so that the
    // test need not wait for the mutex again.
    void record(const std::function<void()>& change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }

    std::condition_variable changed;
};

// Overrides nothing, so that the base class's own answers can be tested.
struct Base : DeviceDetector {};

TEST(DetectorBase, RefusesEverythingAndDestroyIgnoresNull) {
    Base base;
    RecordingListener listener;
    DeviceIdInfo id(InterfaceClassHid, 1, 2);
    DeviceInstance instance;
    EXPECT_FALSE(base.Subscribe(&listener, &id, 1));
    EXPECT_EQ(base.OpenDevice(&instance, 3, 3, nullptr, 0), INVALID_HANDLE_VALUE);
    base.CloseDevice(nullptr);
    base.Unsubscribe();
    DeviceDetector::Destroy(nullptr);
}

// idKind tells which member counts: 0 for an interface class, 1 for a GUID given directly.
// classGuid turns either into a GUID, and a class it does not know, such as 7, into an all-zero
// one.
TEST(DeviceIdInfos, AreFilledByTheirConstructors) {
    const DeviceIdInfo none;
    EXPECT_EQ(none.vendorId, 0);
    EXPECT_EQ(none.idKind, 0);
    EXPECT_TRUE(none.interfaceGuid == GUID{});
    const DeviceIdInfo byClass(InterfaceClassUsbDevice, 0x170D, 0x0100);
    EXPECT_EQ(byClass.idKind, 0);
    EXPECT_EQ(byClass.interfaceClass, InterfaceClassUsbDevice);
    EXPECT_EQ(byClass.classGuid().Data1, 0xA5DCBF10u);
    const GUID guid{1, 2, 3, {4}};
    const DeviceIdInfo byGuid(guid, 0x170D, 0x0101);
    EXPECT_EQ(byGuid.idKind, 1);
    EXPECT_EQ(byGuid.productId, 0x0101);
    EXPECT_TRUE(byGuid.classGuid() == guid);
    EXPECT_TRUE(DeviceIdInfo(7, 0, 0).classGuid() == GUID{});
}

class Detector : public testing::Test {
protected:
    void SetUp() override {
        testsupport::MachineBuilder builder;
        builder.add(testsupport::serialDevice("boot", 0x170D, 0x0100));
        machine = builder.install();
    }
    // Released from the unique_ptr so that Destroy frees the detector instead of a plain delete.
    // It happens here because the listener, declared later, would otherwise be destroyed before
    // the detector.
    void TearDown() override { DeviceDetector::Destroy(detector.release()); }

    DeviceInstance* subscribeAndWaitForArrival() {
        EXPECT_TRUE(detector->Subscribe(&listener, &watch, 1));
        EXPECT_TRUE(listener.waitFor([&] { return listener.arrivals.size() == 1; }));
        // If the wait failed, at() throws and ends the test instead of reading from an empty list.
        return listener.arrivals.at(0);
    }

    std::shared_ptr<sim::Machine> machine;
    std::unique_ptr<DeviceDetector> detector{DeviceDetector::Create()};
    RecordingListener listener;
    DeviceIdInfo watch{InterfaceClassHid, 0x170D, 0x0100};
};

TEST_F(Detector, RefusesASubscriptionWithoutListenerOrWatchListThenSubscribesOnce) {
    EXPECT_FALSE(detector->Subscribe(nullptr, &watch, 1));
    EXPECT_FALSE(detector->Subscribe(&listener, nullptr, 1));
    EXPECT_FALSE(detector->Subscribe(&listener, &watch, 0));
    subscribeAndWaitForArrival();
    DeviceIdInfo other(InterfaceClassHid, 0x3F2A, 0);
    // A second Subscribe while one is active reports success. Only after Unsubscribe, which may be
    // repeated, does a new subscription announce the same device again, giving the second arrival.
    EXPECT_TRUE(detector->Subscribe(&listener, &other, 1));
    detector->Unsubscribe();
    detector->Unsubscribe();
    EXPECT_TRUE(detector->Subscribe(&listener, &watch, 1));
    EXPECT_TRUE(listener.waitFor([&] { return listener.arrivals.size() == 2; }));
}

// Runs one device through both outcomes. The refused removal gives two handle changes, the granted
// one a third without a successor and then the removal callback.
TEST_F(Detector, AVetoedRemovalHandsOverANewHandleAndAGrantedOneRemovesTheDevice) {
    DeviceInstance* instance = subscribeAndWaitForArrival();
    const HANDLE first = detector->OpenDevice(instance, 3, 3, nullptr, 0);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Another holder keeps the device open, which vetoes the removal.
    const HANDLE other =
        CreateFileW(instance->devicePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);

    // Captures just this one request, so the text must hold the query and its failure and nothing
    // else. Both have been reported by the time requestRemoval returns.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(machine->requestRemoval("boot"));
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, "DD: DBT_DEVICEQUERYREMOVE\nDD: DBT_DEVICEQUERYREMOVEFAILED\n");
    std::vector<RecordingListener::HandleChange> changes;
    {
        std::lock_guard lock(listener.mutex);
        changes = listener.handleChanges;
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].oldHandle, first);
    EXPECT_EQ(changes[0].newHandle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(changes[0].oldHandleUsable) << "told before the close";
    EXPECT_FALSE(handleAnswers(first)) << "closed by the detector";
    // The second change names the handle that was taken, not the invalid one, so a listener can
    // tell which handle the successor replaces.
    EXPECT_EQ(changes[1].oldHandle, first);
    const HANDLE second = changes[1].newHandle;
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(handleAnswers(second));

    EXPECT_TRUE(CloseHandle(other));
    EXPECT_TRUE(machine->requestRemoval("boot"));
    {
        std::lock_guard lock(listener.mutex);
        ASSERT_EQ(listener.handleChanges.size(), 3u);
        EXPECT_EQ(listener.handleChanges[2].oldHandle, second);
        EXPECT_EQ(listener.handleChanges[2].newHandle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(listener.removals, std::vector<DeviceInstance*>{instance});
    }
    EXPECT_FALSE(handleAnswers(second));
    // The holder releases its device: the watch has gone with the device, the handle with the
    // removal request.
    detector->CloseDevice(second);
}

// CloseDevice ends the watch without closing the handle, and calling it again does no harm. The
// open handle still blocks the removal, but the listener hears nothing of the query and the holder
// closes the handle itself.
TEST_F(Detector, AHandleNoLongerWatchedIsLeftToItsHolder) {
    DeviceInstance* instance = subscribeAndWaitForArrival();
    const HANDLE handle = detector->OpenDevice(instance, 1, 3, nullptr, 0);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    detector->CloseDevice(handle);
    detector->CloseDevice(handle);
    EXPECT_FALSE(machine->requestRemoval("boot"));
    EXPECT_TRUE(handleAnswers(handle));
    std::lock_guard lock(listener.mutex);
    EXPECT_TRUE(listener.handleChanges.empty());
    EXPECT_TRUE(CloseHandle(handle));
}

} // namespace
