#pragma once

#include "hid/AbstractHidDevice.h"
#include "hid/HandleSource.h"
#include "hid/RequestWorker.h"
#include "platform/HidClassDriver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace hid {

// AbstractHidDevice on the Windows HID class driver: input and output reports travel as
// overlapped file I/O that WindowsEventHandler finishes; feature and string requests go through
// the HID library, on a worker thread of the device or inside the requesting call. The handle
// comes from a HandleSource: the device's own, or one lent to it.
class WindowsHidDevice : public AbstractHidDevice {
public:
    // Closed until open_impl succeeds.
    explicit WindowsHidDevice(std::shared_ptr<HidDescriptorHandleBase> descriptor);
    // Takes over a handle that is open already.
    explicit WindowsHidDevice(HANDLE openHandle);
    // Uses the handles `lent` gives it.
    explicit WindowsHidDevice(std::shared_ptr<HandleSource> lent);
    ~WindowsHidDevice() override;

    bool isOpen() const override;
    HANDLE nativeHandle() const override;
    OpFuture setReport(std::uint8_t reportId, Buffer data) override;
    OpFuture getReport(Buffer buffer) override;
    OpFuture setFeature(std::uint8_t reportId, Buffer report) override;
    OpFuture getFeature(std::uint8_t reportId, Buffer report) override;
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

private:
    using StartTransfer = std::function<BOOL(HANDLE file, OVERLAPPED* overlapped)>;
    using AskString = std::function<BOOLEAN(HANDLE file, PVOID text, ULONG bytes)>;

    std::shared_ptr<HandleSource> currentSource() const;
    // Whether the device has a handle, once a successor it waits for has come or not.
    bool isOpenSettled() const;
    // With the device lock held.
    int reportLengthLocked(HidReportType type) const;
    void readCapabilities();
    // Starts an overlapped read or write of `transferred` on `file` and hands it to the
    // completion handler; a refusal completes at once with `given` as its data.
    OpFuture transfer(HANDLE file, Buffer given, Buffer transferred, const StartTransfer& start,
                      const char* refusalLine);
    // Runs `work` with the current handle on the worker thread or inside this call.
    template <typename Result, typename Work>
    hidutil::future<Result> request(Work work, const Result& ifClosed, const Result& ifDropped);
    StrFuture stringRequest(AskString ask, ULONG bufferBytes);

    mutable std::mutex deviceLock;
    // Null while the device is closed.
    std::shared_ptr<HandleSource> source;
    std::unique_ptr<HIDP_CAPS> caps;
    std::atomic<bool> useWorkerThread{true};
    RequestWorker worker;
};

} // namespace hid
