/*
 * Tests what the abstract device supplies by itself: a pool of report buffers, and immediate
 * answers to feature and string requests. A minimal subclass fills in the pure virtual methods and
 * decides whether a buffer can be created. The pool judges by shared ownership whether a buffer is
 * free, so the tests steer it by holding and dropping references.
 */
#include "hid/AbstractHidDevice.h"
#include "hid/Promise.h"

#include <gtest/gtest.h>

namespace {

using namespace hid;

// The smallest device: fixed report lengths, or none at all without capabilities.
class LengthOnlyDevice : public AbstractHidDevice {
public:
    explicit LengthOnlyDevice(bool hasCapabilities)
        : hasCapabilities(hasCapabilities) {}

    bool isOpen() const override { return true; }
    HANDLE nativeHandle() const override { return INVALID_HANDLE_VALUE; }
    OpFuture setReport(std::uint8_t, Buffer) override { return unanswered(); }
    OpFuture getReport(Buffer) override { return unanswered(); }
    void cancelIo() override {}
    int usage() const override { return -1; }
    int usagePage() const override { return -1; }
    std::unique_ptr<LinkCollectionNode> linkCollections() override { return nullptr; }
    int reportLength(HidReportType type) const override {
        // Only feature reports have a length, 8 bytes, which is why the pool tests ask for that
        // type.
        return hasCapabilities && type == Feature ? 8 : 0;
    }
    bool open_impl(int, int, const std::shared_ptr<HidDescriptorHandleBase>&) override {
        return false;
    }
    bool close() override { return false; }
    // Null stands for a device without capabilities. With them, a type other than Feature gives an
    // empty buffer, not null.
    Buffer createReportBuffer(HidReportType type) override {
        if (!hasCapabilities)
            return nullptr;
        return std::make_shared<std::vector<std::uint8_t>>(std::size_t(reportLength(type)));
    }

private:
    // The future is ready from the start, so a caller that waits on it does not block.
    static OpFuture unanswered() { return hidutil::make_ready_future(AsyncOpResult{}); }
    bool hasCapabilities;
};

TEST(ReportBufferPool, HandsOutOnlyBuffersNobodyHoldsAndKeepsTheirContents) {
    LengthOnlyDevice device(true);
    AbstractHidDevice::Buffer first = device.acquireReportBuffer(Feature);
    AbstractHidDevice::Buffer second = device.acquireReportBuffer(Feature);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->size(), 8u);
    (*first)[0] = 0xAB;
    // A raw pointer keeps the address for comparison without counting as a holder of the buffer.
    const auto* firstAddress = first.get();
    first.reset();
    second.reset();

    // Both buffers are free now, and the one created first is expected back. Its old byte 0xAB is
    // still there, so a user of the pool must not count on zeroed contents.
    AbstractHidDevice::Buffer again = device.acquireReportBuffer(Feature);
    EXPECT_EQ(again.get(), firstAddress);
    EXPECT_EQ((*again)[0], 0xAB);

    // A result that still refers to the buffer keeps it taken.
    const AbstractHidDevice::AsyncOpResult kept{true, 8, again, 0, 0};
    // `kept.data` is now the only reference outside the pool, and it alone must stop the buffer
    // from being handed out again.
    again.reset();
    EXPECT_NE(device.acquireReportBuffer(Feature).get(), firstAddress);
}

TEST(ReportBufferPool, WithoutCapabilitiesThereIsNoBuffer) {
    LengthOnlyDevice device(false);
    EXPECT_EQ(device.reportLength(Feature), 0);
    EXPECT_EQ(device.acquireReportBuffer(Feature), nullptr);
    // The second call covers the state the pool is in after a creation that gave null.
    EXPECT_EQ(device.acquireReportBuffer(Feature), nullptr);
}

TEST(AbstractHidDevice, FeatureRequestsAreRefusedAtOnceWithoutFeatureSupport) {
    LengthOnlyDevice device(true);
    const auto buffer = device.acquireReportBuffer(Feature);
    testing::internal::CaptureStderr();
    // The subclass does not override the feature methods, so the base class answers. It writes one
    // line to stderr for each request.
    const auto written = device.setFeature(0xFF, buffer).get();
    const auto read = device.getFeature(0x07, buffer).get();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not supported by current implementation.\n"
                                                      "Not supported by current implementation.\n");
    // The error code is 0 although the request failed, so only `success` tells of the refusal. The
    // report id and the buffer come back as they were given.
    for (const auto& [result, reportId] : {std::pair{written, 0xFF}, std::pair{read, 0x07}}) {
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.transferred, 0);
        EXPECT_EQ(result.error, 0u);
        EXPECT_EQ(result.reportId, reportId);
        EXPECT_EQ(result.data, buffer);
    }
}

TEST(AbstractHidDevice, StringRequestsAreAnsweredAtOnceWithNothing) {
    LengthOnlyDevice device(true);
    for (auto request : {device.manufacturerString(), device.productString(),
                         device.serialNumberString(), device.indexedString(3)}) {
        // Readiness is asserted before `get`, so an unanswered request fails the test instead of
        // blocking it.
        ASSERT_TRUE(request.is_ready());
        const auto result = request.get();
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.value.empty());
        EXPECT_EQ(result.error, 0u);
    }
}

} // namespace
