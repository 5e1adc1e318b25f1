#pragma once

#include "hid/FeatureReportDevice.h"
#include "hid/Future.h"
#include "hid/HidDescriptorHandleBase.h"
#include "hid/HidReportType.h"
#include "hid/LinkCollectionNode.h"
#include "platform/WindowsTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hid {

// A HID device as the flashing code sees it: every report and string request returns at once
// with a future of its result; device errors are results, never exceptions.
class AbstractHidDevice : public FeatureReportDevice {
public:
    struct AsyncStrReqResult {
        bool success = false;
        std::wstring value;
        std::uint32_t error = 0;
    };

    using StrFuture = hidutil::future<AsyncStrReqResult>;

    explicit AbstractHidDevice(std::shared_ptr<HidDescriptorHandleBase> descriptor = {});
    ~AbstractHidDevice() override;

    AbstractHidDevice(const AbstractHidDevice&) = delete;
    AbstractHidDevice& operator=(const AbstractHidDevice&) = delete;

    virtual bool isOpen() const = 0;
    // INVALID_HANDLE_VALUE while closed.
    virtual HANDLE nativeHandle() const = 0;
    virtual OpFuture setReport(std::uint8_t reportId, Buffer data) = 0;
    virtual OpFuture getReport(Buffer buffer) = 0;
    // Refused here, at once.
    OpFuture setFeature(std::uint8_t reportId, Buffer report) override;
    OpFuture getFeature(std::uint8_t reportId, Buffer report) override;
    virtual void cancelIo() = 0;
    virtual void setUseWorkerThread(bool enabled);
    virtual int usage() const = 0;
    virtual int usagePage() const = 0;
    virtual std::unique_ptr<LinkCollectionNode> linkCollections() = 0;
    virtual StrFuture manufacturerString();
    virtual StrFuture productString();
    virtual StrFuture serialNumberString();
    virtual StrFuture indexedString(int index);
    // The bytes of a buffer for the report: input and feature reports whole, their report ID at
    // byte 0; output reports without it.
    virtual int reportLength(HidReportType type) const = 0;
    virtual bool open_impl(int access, int share,
                           const std::shared_ptr<HidDescriptorHandleBase>& descriptor) = 0;
    virtual bool close() = 0;
    virtual Buffer createReportBuffer(HidReportType type) = 0;

    // A buffer nobody else holds any more, or a new one; its old contents are left in it.
    Buffer acquireReportBuffer(HidReportType type);
    Buffer featureReportBuffer() final { return acquireReportBuffer(Feature); }

    const std::shared_ptr<HidDescriptorHandleBase>& descriptor() const { return descriptorHandle; }

protected:
    // The answer to a string request the device cannot serve.
    static StrFuture unansweredString();

private:
    std::shared_ptr<HidDescriptorHandleBase> descriptorHandle;
    std::mutex poolLock;
    std::map<HidReportType, std::vector<Buffer>> bufferPool;
};

} // namespace hid
