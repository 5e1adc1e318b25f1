#pragma once

#include "sim/AudioEndpoints.h"
#include "sim/Clock.h"
#include "sim/Device.h"
#include "sim/DeviceSetup.h"
#include "sim/DeviceTree.h"
#include "sim/HidHandle.h"
#include "sim/HidInfo.h"
#include "sim/IoResult.h"
#include "sim/MachineSettings.h"
#include "sim/MachineWorker.h"
#include "sim/OpenMode.h"
#include "sim/PnpObserver.h"
#include "sim/ServiceManager.h"

#include <QJsonObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A simulated Windows PC with USB headsets plugged in: the device tree, the HID collections and
// their opened handles, the chips behind them, plug and play, pending driver installations,
// faults, and the clock. Thread-safe; chip models run on its worker thread. Completion
// callbacks are never called with the machine's lock held.
class Machine {
public:
    using IoCallback = std::function<void(IoResult)>;

    enum class OpenError { None, NotFound, SharingViolation };
    struct OpenResult {
        std::shared_ptr<HidHandle> handle;
        OpenError error = OpenError::None;
    };

    // A read or write handed to the machine. Unless refused, its callback is called exactly
    // once: when it completes, is cancelled, or the device leaves.
    struct Submission {
        std::uint64_t request = 0;
        std::optional<IoResult> refusal;
        bool completedInline = false; // the callback has run before the submission returned
        bool completesAtOnce = false; // the device finishes it before the call returns
    };

    enum class StringKind { Manufacturer, Product, SerialNumber, Indexed };
    struct StringResult {
        IoStatus status = IoStatus::Success;
        std::wstring text;
    };

    explicit Machine(MachineSettings settings = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const Clock& clock() const { return clock_; }
    const ProcessFacts& processFacts() const { return settings_.process; }
    ServiceManager& services() { return services_; }
    AudioEndpoints& audio() { return audio_; }

    // Throws ScenarioError when its location clashes with another device's.
    void addDevice(DeviceSetup setup);
    void plug(const std::string& name);
    void unplug(const std::string& name);
    // The query-remove sequence of a safe removal: the watchers of the device's handles are
    // asked; when one refuses or a handle is still open afterwards, they are told that the
    // removal failed and the device stays (false); otherwise the device leaves (true).
    bool requestRemoval(const std::string& name);
    // Plug and play events go to `observer` from now on; null: to nobody.
    void setPnpObserver(PnpObserver* observer);
    // True as soon as no driver installation is pending; false when `timeoutUs` of machine
    // time passed first (no time-out: wait as long as it takes).
    bool waitForNoPendingInstalls(std::optional<std::int64_t> timeoutUs) const;

    DeviceTree deviceTree() const;
    std::optional<DeviceNode> node(std::uint32_t handle) const;
    std::optional<DeviceNode> findInstance(std::wstring_view instanceId) const;

    OpenResult open(std::wstring_view path, OpenMode mode);
    // Cancels what is still pending on the handle and forgets it.
    void close(const std::shared_ptr<HidHandle>& handle);
    // Empty once the device has left.
    std::optional<HidInfo> info(const HidHandle& handle) const;
    StringResult string(const HidHandle& handle, StringKind kind, std::uint32_t index = 0) const;

    // `report` is exactly the collection's output report.
    Submission write(const std::shared_ptr<HidHandle>& handle, std::vector<std::uint8_t> report,
                     IoCallback callback);
    // Completes with the next input report of the handle's queue.
    Submission read(const std::shared_ptr<HidHandle>& handle, IoCallback callback);
    // Ends a request the chip has not taken yet; one already handled completes as it is.
    void cancel(std::uint64_t request);

    // Control-pipe requests; they block until the chip answered. `report` is exactly the
    // collection's report of that type, report ID first; the answer comes back in `data`.
    // Synchronous requests; `requester` names the caller's thread for cancelStalledRequest.
    IoResult setFeature(const std::shared_ptr<HidHandle>& handle, std::vector<std::uint8_t> report,
                        std::uint64_t requester = 0);
    IoResult getFeature(const std::shared_ptr<HidHandle>& handle, std::vector<std::uint8_t> report,
                        std::uint64_t requester = 0);
    IoResult getInputReport(const std::shared_ptr<HidHandle>& handle,
                            std::vector<std::uint8_t> report, std::uint64_t requester = 0);
    // Ends the stalled synchronous request of `requester` as cancelled; false when it has none.
    bool cancelStalledRequest(std::uint64_t requester);

    // Per device: identity, location (hub and port), whether plugged, reports handled, violations
    // and the chip's state; the services and the audio endpoints.
    QJsonObject finalState() const;
    // Writes the final state to the settings' state file, if one is named.
    void writeFinalState() const;

private:
    friend class Device;

    struct Request {
        std::shared_ptr<HidHandle> handle;
        std::vector<std::uint8_t> report;
        IoCallback callback;
    };
    using Completions = std::vector<std::function<void()>>;
    enum class Control { SetFeature, GetFeature, GetInputReport };

    // `wanted`, checked against the other devices' places, or the lowest free root-hub port.
    UsbLocation freeLocation(const std::optional<UsbLocation>& wanted) const;
    Device& deviceNamed(const std::string& name) const;
    void plugLocked(Device& device);
    void unplugLocked(Device& device, Completions& completions);
    void unplug(Device& device);
    void reEnumerate(Device& device, UsbDescription next, std::int64_t awayUs);
    void deliverInput(Device& device, std::size_t collection, std::vector<std::uint8_t> report);
    void addViolation(Device& device, std::string text);
    void processWrite(std::uint64_t request);
    void finishLater(std::int64_t delayUs, std::uint64_t request, IoResult result);
    IoResult controlRequest(const std::shared_ptr<HidHandle>& handle,
                            std::vector<std::uint8_t> report, Control control,
                            std::uint64_t requester);
    IoResult runControl(const std::shared_ptr<HidHandle>& handle, std::vector<std::uint8_t> report,
                        Control control);
    void countReport(Device& device);
    // Returns once the news given to the announcer so far has gone out.
    void awaitAnnouncements();
    bool hasOpenHandles(const Device& device) const;
    void removeRequests(const std::function<bool(const Request&)>& which, IoResult result,
                        Completions& completions);

    const MachineSettings settings_;
    const Clock clock_;
    mutable std::mutex mutex_;
    std::condition_variable deviceLeft_;
    // Requesters waiting in a stalled request, and whether theirs has been cancelled.
    std::map<std::uint64_t, bool> stalledRequesters_;
    DeviceTree tree_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::map<std::uint64_t, Request> requests_;
    std::uint64_t nextRequest_ = 1;
    std::int64_t installsPendingUntilUs_ = 0;
    ServiceManager services_;
    AudioEndpoints audio_;
    PnpObserver* observer_ = nullptr;
    // Plug and play news goes out from a thread of its own, in order: the worker never waits for
    // a window to take it, as a real device never waits for the system's notifications.
    MachineWorker announcer_;
    // Asks for devices' safe removals, as a user would: apart from the worker, since a removal
    // query waits for the device's holders, which may be waiting for the worker.
    MachineWorker removalRequester_;
    // Last, so that it stops before anything its tasks use goes away.
    mutable MachineWorker worker_;
};

} // namespace sim
