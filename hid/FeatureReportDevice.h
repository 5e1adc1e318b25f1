#pragma once

#include "hid/Future.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace hid {

// What a chip's register protocol needs of a HID device: feature reports, sent and fetched in
// buffers that hold the whole report, report ID at byte 0, as the system call takes it.
class FeatureReportDevice {
public:
    using Buffer = std::shared_ptr<std::vector<std::uint8_t>>;

    struct AsyncOpResult {
        bool success = false;
        std::int32_t transferred = 0; // bytes; -1 failed, -2 cancelled, 0 refused
        Buffer data;
        std::uint8_t reportId = 0;
        std::uint32_t error = 0;
    };

    using OpFuture = hidutil::future<AsyncOpResult>;

    virtual ~FeatureReportDevice() = default;

    // A buffer of one whole feature report that nobody else holds, with its old contents; null
    // when the device has no feature reports.
    virtual Buffer featureReportBuffer() = 0;
    // The device puts `reportId` at byte 0 of the buffer before the report goes out.
    virtual OpFuture setFeature(std::uint8_t reportId, Buffer report) = 0;
    virtual OpFuture getFeature(std::uint8_t reportId, Buffer report) = 0;
};

} // namespace hid
