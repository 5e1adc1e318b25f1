#pragma once

#include "sim/bus/HidHandle.h"
#include "sim/bus/HidInfo.h"
#include "sim/bus/IoResult.h"
#include "sim/bus/OpenMode.h"
#include "sim/devices/Completions.h"
#include "sim/devices/DeviceList.h"
#include "sim/machine/Clock.h"
#include "sim/machine/MachineWorker.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The HID class driver and the wires behind it: opened handles and their input report queues,
// reads, writes and control requests carried to the chips on the machine's worker, the
// devices' latency and request faults. Completion callbacks are never called with the lock
// held.
class HidBus {
public:
    using IoCallback = std::function<void(IoResult)>;
    // Called with the lock held after a device's chip handled a report, which it has counted;
    // callbacks to run once the lock is released go to the completions.
    using ReportHandled = std::function<void(Device&, Completions&)>;

    enum class OpenError { None, NotFound, SharingViolation };
    struct OpenResult {
        std::shared_ptr<HidHandle> handle;
        OpenError error = OpenError::None;
    };

    // A read or write handed to the bus. Unless refused, its callback is called exactly once:
    // when it completes, is cancelled, or the device leaves.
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

    HidBus(const Clock& clock, DeviceList& devices, MachineWorker& worker,
           ReportHandled reportHandled);

    const Clock& clock() const { return clock_; }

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
    // `requester` names the caller's thread for cancelStalledRequest.
    IoResult setFeature(const std::shared_ptr<HidHandle>& handle, std::vector<std::uint8_t> report,
                        std::uint64_t requester);
    IoResult getFeature(const std::shared_ptr<HidHandle>& handle, std::vector<std::uint8_t> report,
                        std::uint64_t requester);
    IoResult getInputReport(const std::shared_ptr<HidHandle>& handle,
                            std::vector<std::uint8_t> report, std::uint64_t requester);
    // Ends the stalled synchronous request of `requester` as cancelled; false when it has none.
    bool cancelStalledRequest(std::uint64_t requester);

    // A chip's side, on the worker.
    void deliverInput(Device& device, std::size_t collection, std::vector<std::uint8_t> report);
    void addViolation(Device& device, std::string text);
    void runLater(std::int64_t delayUs, std::function<void()> action);

    // With the lock held, as the device leaves: its handles fail, its pending requests end with
    // "not connected" (their callbacks go to the completions), stalled requests give up.
    void disconnectLocked(Device& device, Completions& completions);

private:
    using RealTime = std::chrono::steady_clock::time_point;
    struct Request {
        std::shared_ptr<HidHandle> handle;
        std::vector<std::uint8_t> report;
        IoCallback callback;
        RealTime answerDue{};
    };
    enum class Control { SetFeature, GetFeature, GetInputReport };

    void processWrite(std::uint64_t request);
    void finishLater(std::int64_t delayUs, std::uint64_t request, IoResult result);
    IoResult controlRequest(const std::shared_ptr<HidHandle>& handle,
                            std::vector<std::uint8_t> report, Control control,
                            std::uint64_t requester);
    IoResult runControl(const std::shared_ptr<HidHandle>& handle, std::vector<std::uint8_t> report,
                        Control control, RealTime answerDue);
    // When a request made now would reach the chip, were the worker on time.
    RealTime answerDue(const Device& device) const;
    // `takenUp`: when the chip began to handle the report.
    void countReport(Device& device, RealTime answerDue, RealTime takenUp);
    void removeRequests(const std::function<bool(const Request&)>& which, IoResult result,
                        Completions& completions);

    const Clock& clock_;
    DeviceList& devices_;
    MachineWorker& worker_;
    const ReportHandled reportHandled_;
    // Guarded by the device list's lock, as the devices' handles are.
    std::condition_variable deviceLeft_;
    // Requesters waiting in a stalled request, and whether theirs has been cancelled.
    std::map<std::uint64_t, bool> stalledRequesters_;
    std::map<std::uint64_t, Request> requests_;
    std::uint64_t nextRequest_ = 1;
};

} // namespace sim
