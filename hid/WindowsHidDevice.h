#pragma once

#include "hid/AbstractHidDevice.h"
#include "hid/RequestWorker.h"
#include "platform/HidClassDriver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

// AbstractHidDevice on the Windows HID class driver: input and output reports travel as
// overlapped file I/O that WindowsEventHandler finishes; feature and string requests go through
// the HID library, on a worker thread of the device or inside the requesting call.
class WindowsHidDevice : public AbstractHidDevice {
public:
    // Closed until open_impl succeeds.
    explicit WindowsHidDevice(std::shared_ptr<HidDescriptorHandleBase> descriptor);
    // Takes over a handle that is open already.
    explicit WindowsHidDevice(HANDLE openHandle);
    ~WindowsHidDevice() override;

    bool isOpen() const override;
    HANDLE nativeHandle() const override;
    OpFuture setReport(std::uint8_t reportId, Buffer data) override;
    OpFuture getReport(Buffer buffer) override;
    OpFuture setFeature(std::uint8_t reportId, Buffer data) override;
    OpFuture getFeature(std::uint8_t reportId, Buffer buffer) override;
    void cancelIo() override;
    void setUseWorkerThread(bool enabled) override;
    int usage() const override;
    int usagePage() const override;
    std::unique_ptr<LinkCollectionNode> linkCollections() override;
    StrFuture manufacturerString() override;
    StrFuture productString() override;
    StrFuture serialNumberString() override;
    StrFuture indexedString(int index) override;
    int reportLength(HidReportType type) const override;
    bool open_impl(int access, int share,
                   const std::shared_ptr<HidDescriptorHandleBase>& descriptor) override;
    bool close() override;
    Buffer createReportBuffer(HidReportType type) override;

    // Another owner closes `given`, the device's handle, and may hand over a successor: the
    // device lets go of it without closing it and takes the successor (adoptHandle) until
    // endHandover or close; its requests wait for the successor for a while and meanwhile find
    // the device closed. False when `given` is not the device's handle.
    bool giveUpHandle(HANDLE given);
    // The successor of a handle given up, also one that comes after requests stopped waiting;
    // false when no handover is open (none began, or it ended), and the caller keeps
    // `successor`.
    bool adoptHandle(HANDLE successor);
    // No successor will come: waiting requests find the device closed.
    void endHandover();

private:
    using StartTransfer = std::function<BOOL(HANDLE file, OVERLAPPED* overlapped)>;
    using AskString = std::function<BOOLEAN(HANDLE file, PVOID text, ULONG bytes)>;

    // With the device lock held.
    bool isOpenLocked() const { return handle != INVALID_HANDLE_VALUE; }
    // The device lock, taken once no handover is waiting for a successor.
    std::unique_lock<std::mutex> lockSettled() const;
    HANDLE settledHandle() const;
    int reportLengthLocked(HidReportType type) const;
    void readCapabilities();
    // Starts an overlapped read or write of `transferred` and hands it to the completion
    // handler; a refusal completes at once with `given` as its data.
    OpFuture transfer(Buffer given, Buffer transferred, const StartTransfer& start,
                      const char* refusalLine);
    // Runs `work` with the current handle on the worker thread or inside this call.
    template <typename Result>
    hidutil::future<Result> request(std::function<Result(HANDLE)> work, const Result& ifClosed,
                                    const Result& ifDropped);
    StrFuture stringRequest(AskString ask, ULONG bufferBytes);

    mutable std::mutex deviceLock;
    // Held by a worker task while it uses the handle, and by giveUpHandle to take it away;
    // before the device lock.
    std::shared_mutex handleUse;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // While a handover is open: until when requests wait for the successor.
    std::optional<std::chrono::steady_clock::time_point> handoverEnds;
    mutable std::condition_variable handoverSettled;
    std::unique_ptr<HIDP_CAPS> caps;
    std::atomic<bool> useWorkerThread{true};
    RequestWorker worker;
};
