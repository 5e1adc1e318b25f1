/*
 * Gives a HID device its default answers and its pool of report buffers. Feature reports are
 * refused and string requests answered as unsuccessful, both through futures that are ready on
 * return, so a device overrides what it supports. Buffers are pooled by report type and handed out
 * again once the pool holds the sole reference.
 */
#include "hid/AbstractHidDevice.h"

#include "hid/Promise.h"

#include <iostream>

namespace hid {

AbstractHidDevice::AbstractHidDevice(std::shared_ptr<HidDescriptorHandleBase> descriptor)
    : descriptorHandle(std::move(descriptor)) {}

AbstractHidDevice::~AbstractHidDevice() = default;

namespace {

AbstractHidDevice::OpFuture refuseAsNotSupported(std::uint8_t reportId,
                                                 AbstractHidDevice::Buffer buffer) {
    std::cerr << "Not supported by current implementation." << std::endl;
    // The caller gets its buffer back in the result, and 0 bytes transferred tells a refusal from
    // a failed or cancelled transfer.
    return hidutil::make_ready_future(
        AbstractHidDevice::AsyncOpResult{false, 0, std::move(buffer), reportId, 0});
}

} // namespace

AbstractHidDevice::OpFuture AbstractHidDevice::setFeature(std::uint8_t reportId, Buffer report) {
    return refuseAsNotSupported(reportId, std::move(report));
}

AbstractHidDevice::OpFuture AbstractHidDevice::getFeature(std::uint8_t reportId, Buffer report) {
    return refuseAsNotSupported(reportId, std::move(report));
}

void AbstractHidDevice::setUseWorkerThread(bool) {}

AbstractHidDevice::StrFuture AbstractHidDevice::unansweredString() {
    return hidutil::make_ready_future(AsyncStrReqResult{});
}

AbstractHidDevice::StrFuture AbstractHidDevice::manufacturerString() {
    return unansweredString();
}

AbstractHidDevice::StrFuture AbstractHidDevice::productString() {
    return unansweredString();
}

AbstractHidDevice::StrFuture AbstractHidDevice::serialNumberString() {
    return unansweredString();
}

AbstractHidDevice::StrFuture AbstractHidDevice::indexedString(int) {
    return unansweredString();
}

AbstractHidDevice::Buffer AbstractHidDevice::acquireReportBuffer(HidReportType type) {
    std::lock_guard guard(poolLock);
    std::vector<Buffer>& buffers = bufferPool[type];
    for (const Buffer& buffer : buffers) {
        // A count of 1 is the pool's own reference. The copy returned raises it to 2 while
        // poolLock is still held, so no concurrent call can pick the same buffer. Null entries are
        // passed over.
        if (buffer && buffer.use_count() == 1)
            return buffer;
    }
    buffers.push_back(createReportBuffer(type));
    return buffers.back();
}

} // namespace hid
