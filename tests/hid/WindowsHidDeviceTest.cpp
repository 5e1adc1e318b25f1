/*
 * Drives the HID device class against a simulated headset: opening and closing, capabilities,
 * feature reports, device strings and the tree of link collections. A test installs the headset
 * first, with its setup changed where the case needs it, because the device opened afterwards is
 * looked up on that machine. Requests hand back futures whose result holds a success flag, a byte
 * count, a report ID and a system error. Several tests switch the worker thread off, so that a
 * request runs inside the call and its error line is written before the test compares it. The
 * error lines are compared character for character.
 */
#include "hid/WindowsHidDevice.h"
#include "hid/WindowsDeviceDescriptorHandle.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace hid;

using testsupport::bytes;
using Result = AbstractHidDevice::AsyncOpResult;

// Feature report 2 of the echo-register chip, its ID at byte 0: write 3 bytes at address 0x10.
AbstractHidDevice::Buffer memoryWrite() {
    // The last two zeros fill the report up to the 9 bytes that reportLength(Feature) gives, and
    // the three data bytes are the ones WriteAndReadTheChip expects to read back.
    return bytes({2, 0x10, 0x00, 3, 0xA1, 0xB2, 0xC3, 0x00, 0x00});
}

// Leaves the result's data buffer unchecked, so a test that cares about the buffer compares it
// separately. The byte count also tells failures apart: 0 for a closed device, -1 for a failed
// feature call, -2 for a request dropped by close().
void expectResult(const Result& result, bool success, int transferred, std::uint8_t reportId,
                  std::uint32_t error) {
    EXPECT_EQ(result.success, success);
    EXPECT_EQ(result.transferred, transferred);
    EXPECT_EQ(result.reportId, reportId);
    EXPECT_EQ(result.error, error);
}

// The comparison is case-sensitive, although the two spellings differ in nothing else. A
// descriptor of the base class and a null pointer are legal arguments that compare unequal.
TEST(WindowsDeviceDescriptorHandle, EqualsOnlyTheSamePathExactly) {
    const WindowsDeviceDescriptorHandle descriptor(L"\\\\?\\hid#vid_3f2a");
    const WindowsDeviceDescriptorHandle same(L"\\\\?\\hid#vid_3f2a");
    const WindowsDeviceDescriptorHandle otherCase(L"\\\\?\\HID#VID_3F2A");
    const HidDescriptorHandleBase otherClass;
    EXPECT_EQ(descriptor.path(), L"\\\\?\\hid#vid_3f2a");
    EXPECT_TRUE(descriptor.equals(&same));
    EXPECT_FALSE(descriptor.equals(&otherCase));
    EXPECT_FALSE(descriptor.equals(&otherClass));
    EXPECT_FALSE(descriptor.equals(nullptr));
}

TEST(WindowsHidDevice, OpensByPathAndReadsTheCapabilities) {
    testsupport::installEchoHeadset();
    const auto device = testsupport::openHidDevice();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isOpen());
    EXPECT_EQ(device->usage(), 1);
    EXPECT_EQ(device->usagePage(), 0x0C);
    EXPECT_EQ(device->reportLength(Input), 33);
    EXPECT_EQ(device->reportLength(Output), 36);
    EXPECT_EQ(device->reportLength(Feature), 9) << "with the report ID";
    // 7 is none of the three report types used above; such a value gives length 0 instead of an
    // error.
    EXPECT_EQ(device->reportLength(HidReportType(7)), 0);
    EXPECT_EQ(device->createReportBuffer(Feature)->size(), 9u);

    // Opening a device that is already open is refused and has to leave the first handle in place,
    // since requests go on using it.
    const HANDLE handle = device->nativeHandle();
    EXPECT_FALSE(device->open_impl(3, 3, device->descriptor()));
    EXPECT_EQ(device->nativeHandle(), handle);

    // Only the first close succeeds. The usage outlives it while the report lengths drop to 0, so
    // a buffer created now is empty but not null; a device that never had capabilities returns
    // null instead.
    EXPECT_TRUE(device->close());
    EXPECT_FALSE(device->close());
    EXPECT_EQ(device->nativeHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(device->usage(), 1);
    EXPECT_EQ(device->reportLength(Feature), 0);
    EXPECT_EQ(device->createReportBuffer(Feature)->size(), 0u);
}

// For the unchanged headset reportLength(Output) is 36, while the device I/O tests write 37 bytes
// to it: one less. A capability of 0 must therefore stay 0 and not turn into -1.
TEST(WindowsHidDevice, AnOutputReportLengthOfZeroGivesZero) {
    testsupport::installEchoHeadset([](sim::DeviceSetup& headset) {
        sim::HidCollectionDescription collection = testsupport::hidCollection();
        collection.capabilities.outputReportLength = 0;
        headset.description.interfaces = {{.collections = {collection}}};
    });
    EXPECT_EQ(testsupport::openHidDevice()->reportLength(Output), 0);
}

// One open that has to fail. The descriptor goes both to the constructor and to open_impl, and the
// line is the complete expected error output, empty when nothing may be written.
struct FailedOpen {
    const char* name;
    std::shared_ptr<HidDescriptorHandleBase> descriptor;
    const char* line;
};

class FailedOpens : public testing::TestWithParam<FailedOpen> {};

// Besides the return value, this checks that the failed open leaves no trace: the device is not
// open and its usage is still the unknown value -1.
TEST_P(FailedOpens, LeaveTheDeviceClosed) {
    testsupport::installEchoHeadset();
    WindowsHidDevice device(GetParam().descriptor);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(device.open_impl(3, 3, GetParam().descriptor));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().line);
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.usage(), -1);
}

// Error 2 is ERROR_FILE_NOT_FOUND, the answer to a path that no device has. A descriptor that
// carries no path fails without an error line. The last argument turns each name into the test's
// suffix, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    , FailedOpens,
    testing::Values(
        FailedOpen{"AnAbsentPath",
                   std::make_shared<WindowsDeviceDescriptorHandle>(L"\\\\?\\hid#vid_0000#{x}"),
                   "WindowsHidDevice::open_impl CreateFile: 2\n"},
        FailedOpen{"ADescriptorOfAnotherClass", std::make_shared<HidDescriptorHandleBase>(), ""}),
    [](const auto& info) { return info.param.name; });

// The futures are ready as soon as the calls return, so no request waits for a device that is not
// there. The empty error output shows that no failed system call was reported.
TEST(WindowsHidDevice, AClosedDeviceRefusesEveryRequestWithoutTouchingTheSystem) {
    testsupport::installEchoHeadset();
    WindowsHidDevice device(std::make_shared<WindowsDeviceDescriptorHandle>(L"unopened"));
    const auto buffer = bytes({1, 2, 3});
    testing::internal::CaptureStderr();
    for (auto request : {device.setReport(5, buffer), device.getReport(buffer),
                         device.setFeature(5, buffer), device.getFeature(5, buffer)}) {
        ASSERT_TRUE(request.is_ready());
        const Result result = request.get();
        // The report ID is 0 even for the calls that were given 5: a refused request does not echo
        // its arguments, apart from the buffer, which comes back as the same object.
        expectResult(result, false, 0, 0, 0);
        EXPECT_EQ(result.data, buffer);
    }
    for (auto request : {device.manufacturerString(), device.productString(),
                         device.serialNumberString(), device.indexedString(41)}) {
        ASSERT_TRUE(request.is_ready());
        // get() is called repeatedly on one future, which works because a future keeps its value
        // after handing it out.
        EXPECT_FALSE(request.get().success);
        EXPECT_TRUE(request.get().value.empty());
        EXPECT_EQ(request.get().error, 0u);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(device.usage(), -1);
    EXPECT_EQ(device.usagePage(), -1);
    EXPECT_EQ(device.reportLength(Input), 0);
    EXPECT_EQ(device.linkCollections(), nullptr);
    EXPECT_EQ(device.acquireReportBuffer(Feature), nullptr);
    EXPECT_FALSE(device.close());
}

// Open and having capabilities are separate states: the device counts as open because it holds a
// handle, yet usage and lengths stay at their unknown values.
TEST(WindowsHidDevice, AHandleWithoutCapabilitiesLeavesThemUnknown) {
    const auto machine = testsupport::installEchoHeadset();
    // The handle has to be taken before the unplugging, because the path of a removed device can
    // no longer be opened.
    const HANDLE handle = testsupport::openFirstCollection();
    machine->unplug("headset");
    testing::internal::CaptureStderr();
    WindowsHidDevice device(handle);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to get preparsed data.\n");
    EXPECT_TRUE(device.isOpen());
    EXPECT_EQ(device.usage(), -1);
    EXPECT_EQ(device.reportLength(Input), 0);
    // Null here, unlike the empty buffer of a device that had capabilities and was then closed.
    EXPECT_EQ(device.createReportBuffer(Input), nullptr);
}

// A null buffer is not dereferenced; the request reaches the system call with a size the system
// rejects. 1784 in the expected lines is ERROR_INVALID_USER_BUFFER.
TEST(WindowsHidDevice, NullBuffersCountAsEmpty) {
    testsupport::installEchoHeadset();
    const auto device = testsupport::openHidDevice();
    device->setUseWorkerThread(false);
    testing::internal::CaptureStderr();
    const Result read = device->getReport(nullptr).get();
    const Result feature = device->getFeature(2, nullptr).get();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WindowsHidDevice::getReport ReadFile fail 1784\n"
              "HidD_GetFeature gle=1784\n");
    // The two kinds of request report failure differently: a read gives 0 bytes and ID 0, a
    // feature request gives -1 bytes and keeps the ID it was asked for.
    expectResult(read, false, 0, 0, ERROR_INVALID_USER_BUFFER);
    expectResult(feature, false, -1, 2, ERROR_INVALID_USER_BUFFER);
}

// An error stream whose every write changes the thread's last error, as a write to a console,
// a file or a locked buffer may.
class LastErrorChangingStream : public std::stringbuf {
public:
    // Takes the place of the buffer behind std::cerr and remembers the previous one. The
    // destructor puts that one back, since std::cerr outlives this object and would otherwise
    // write to a destroyed buffer.
    LastErrorChangingStream()
        : replaced(std::cerr.rdbuf(this)) {}
    ~LastErrorChangingStream() override { std::cerr.rdbuf(replaced); }

protected:
    // Strings arrive here and single characters may arrive in overflow(), so both set the error.
    // The base class still stores the text, which is how str() can return the finished line.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return std::stringbuf::xsputn(text, count);
    }
    int_type overflow(int_type character) override {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return std::stringbuf::overflow(character);
    }

private:
    std::streambuf* replaced;
};

// One way to make a call fail, and the line it has to write. The function receives an open device
// with the worker thread off, so the failure happens before it returns.
struct ErrorLine {
    const char* name;
    std::function<void(WindowsHidDevice&)> fail;
    const char* line;
};

class ErrorLines : public testing::TestWithParam<ErrorLine> {};

// The code under test has to fetch the last error before it writes the first piece of its line. If
// it asked afterwards, it would print 8, ERROR_NOT_ENOUGH_MEMORY, which the stream sets on each
// write, instead of for example 1784.
TEST_P(ErrorLines, CarryTheErrorOfTheFailedCallNotOfTheirOwnWriting) {
    testsupport::installEchoHeadset();
    const auto device = testsupport::openHidDevice();
    device->setUseWorkerThread(false);
    // Created after the device is open, so that it holds only what the failing call writes.
    LastErrorChangingStream errors;
    GetParam().fail(*device);
    EXPECT_EQ(errors.str(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    , ErrorLines,
    testing::Values(ErrorLine{"Open",
                              [](WindowsHidDevice& device) {
                                  // The close comes first because an open device refuses a second
                                  // open before it gets as far as the absent path.
                                  device.close();
                                  device.open_impl(3, 3,
                                                   std::make_shared<WindowsDeviceDescriptorHandle>(
                                                       L"\\\\?\\hid#vid_0000#{x}"));
                              },
                              "WindowsHidDevice::open_impl CreateFile: 2\n"},
                    ErrorLine{"CancelIo",
                              [](WindowsHidDevice& device) {
                                  // Closing leaves the device with INVALID_HANDLE_VALUE, and
                                  // cancelling on that fails with 6, ERROR_INVALID_HANDLE.
                                  device.close();
                                  device.cancelIo();
                              },
                              "CancelIo failed, 6\n"},
                    ErrorLine{"Read",
                              [](WindowsHidDevice& device) { device.getReport(nullptr).get(); },
                              "WindowsHidDevice::getReport ReadFile fail 1784\n"},
                    ErrorLine{"Feature",
                              [](WindowsHidDevice& device) { device.getFeature(2, nullptr).get(); },
                              "HidD_GetFeature gle=1784\n"}),
    [](const auto& info) { return info.param.name; });

// Runs each test twice, with the parameter deciding whether requests go through the worker thread
// (true) or run in the calling thread (false). Results must be the same either way; only the
// moment of completion may differ.
class FeatureRequests : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        testsupport::installEchoHeadset();
        device = testsupport::openHidDevice();
        ASSERT_TRUE(device);
        device->setUseWorkerThread(GetParam());
    }

    std::unique_ptr<WindowsHidDevice> device;
};

// The write has to finish before the read is issued, and the get() on its future ensures that. The
// 9 transferred bytes are the whole report, ID included.
TEST_P(FeatureRequests, WriteAndReadTheChip) {
    const auto data = memoryWrite();
    const auto written = device->setFeature(2, data);
    // Without the worker the request has completed when the call returns.
    EXPECT_TRUE(GetParam() || written.is_ready());
    expectResult(written.get(), true, 9, 2, 0);
    EXPECT_EQ(written.get().data, data);

    const auto buffer = device->acquireReportBuffer(Feature);
    const Result read = device->getFeature(2, buffer).get();
    expectResult(read, true, 9, 2, 0);
    EXPECT_EQ(read.data, buffer);
    // The read report holds the data directly behind the ID, without the address and count of the
    // write: bytes 4 to 6 of the written report come back as bytes 1 to 3.
    EXPECT_EQ(std::vector(buffer->begin(), buffer->begin() + 4),
              (std::vector<std::uint8_t>{2, 0xA1, 0xB2, 0xC3}));
}

TEST_P(FeatureRequests, ReadTheDeviceStrings) {
    EXPECT_EQ(device->manufacturerString().get().value, L"Orvane");
    EXPECT_EQ(device->productString().get().value, L"Headset One");
    EXPECT_EQ(device->serialNumberString().get().value, L"A1");
    // The headset has a string at index 41 and none at 42. The missing one is an error with an
    // empty value, not a success with an empty string.
    const auto indexed = device->indexedString(41).get();
    EXPECT_TRUE(indexed.success);
    EXPECT_EQ(indexed.value, L"CHAN_TEST");
    EXPECT_EQ(indexed.error, 0u);
    const auto missing = device->indexedString(42).get();
    EXPECT_FALSE(missing.success);
    EXPECT_TRUE(missing.value.empty());
    EXPECT_EQ(missing.error, DWORD{ERROR_GEN_FAILURE});
}

INSTANTIATE_TEST_SUITE_P(, FeatureRequests, testing::Bool(), [](const auto& info) {
    return info.param ? "OnTheWorkerThread" : "InTheCallingThread";
});

TEST(WindowsHidDevice, FailedFeatureRequestsReportTheErrorAndLeaveTheReportAsItWas) {
    testsupport::installEchoHeadset([](sim::DeviceSetup& headset) {
        // The count of 2 covers both requests below: the write uses up the first failure and the
        // read the second. Error 31 is ERROR_GEN_FAILURE.
        headset.faults = {{.effect = sim::Fault::Effect::Fail,
                           .requests = sim::RequestKind::Feature,
                           .error = 31,
                           .count = 2}};
    });
    const auto device = testsupport::openHidDevice();
    device->setUseWorkerThread(false);
    const auto data = memoryWrite();
    const auto buffer = bytes(std::vector<std::uint8_t>(9, 0x5A));
    testing::internal::CaptureStderr();
    const Result written = device->setFeature(2, data).get();
    const Result read = device->getFeature(3, buffer).get();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "HidD_SetFeature gle=31\n"
                                                      "HidD_GetFeature gle=31\n");
    expectResult(written, false, -1, 2, ERROR_GEN_FAILURE);
    expectResult(read, false, -1, 3, ERROR_GEN_FAILURE);
    // The filler 0x5A survives from byte 1 on. Byte 0 does change, because the requested ID 3 is
    // put there before the call, so a caller finds its own ID in the buffer even after a failure.
    EXPECT_EQ(std::vector(buffer->begin() + 1, buffer->end()), std::vector<std::uint8_t>(8, 0x5A));
    EXPECT_EQ((*buffer)[0], 3);
}

// The read buffer holds 128 bytes, which is 64 characters where wchar_t has 2 bytes and 32 where
// it has 4. The 100 characters exceed both, so the text is cut at the buffer's end, with all of it
// filled and no room taken by a terminator.
TEST(WindowsHidDevice, AnIndexedStringStopsAtTheBufferItIsReadInto) {
    testsupport::installEchoHeadset([](sim::DeviceSetup& headset) {
        headset.description.indexedStrings = {{7, std::wstring(100, L'x')}};
    });
    const auto text = testsupport::openHidDevice()->indexedString(7).get();
    EXPECT_TRUE(text.success);
    EXPECT_EQ(text.value, std::wstring(128 / sizeof(wchar_t), L'x'));
}

TEST(WindowsHidDevice, QueuedRequestsDroppedByCloseCompleteAsCancelled) {
    // Each request takes 300 ms: the close comes while the first one runs.
    testsupport::installEchoHeadset(
        [](sim::DeviceSetup& headset) { headset.latencyUs = 300'000'000; });
    const auto device = testsupport::openHidDevice();
    std::vector<AbstractHidDevice::OpFuture> requests;
    for (std::uint8_t id = 1; id <= 3; ++id)
        requests.push_back(device->setFeature(id, memoryWrite()));
    device->close();
    // Every future is ready once close() has returned, so nobody is left waiting. A request that
    // was already running may still succeed, therefore only the unsuccessful ones are compared;
    // their ID is passed back to itself and so goes unchecked.
    for (const auto& request : requests) {
        ASSERT_TRUE(request.is_ready());
        const Result result = request.get();
        if (!result.success)
            expectResult(result, false, -2, result.reportId, 0);
    }
    // The last request cannot have started while the first one was running, so this one must have
    // been dropped, and it keeps its own ID 3.
    expectResult(requests.back().get(), false, -2, 3, 0);
}

// The futures are ready on return without a call to setUseWorkerThread(false): after a close and a
// new open, requests no longer go through the worker.
TEST(WindowsHidDevice, AReopenedDeviceServesRequestsInTheCallingThread) {
    testsupport::installEchoHeadset();
    const auto device = testsupport::openHidDevice();
    device->close();
    ASSERT_TRUE(device->open_impl(3, 3, device->descriptor()));
    const auto written = device->setFeature(2, memoryWrite());
    ASSERT_TRUE(written.is_ready());
    EXPECT_TRUE(written.get().success);
    const auto product = device->productString();
    ASSERT_TRUE(product.is_ready());
    EXPECT_EQ(product.get().value, L"Headset One");
}

// A tree as text: each node's usage, its children in parentheses, an alias marked with '*'.
std::string describe(const LinkCollectionNode& node) {
    // Builds the text depth first. A node 3 that is an alias with the single child 5 becomes
    // "3*(5)"; a leaf gets no parentheses.
    std::string text = std::to_string(node.usage) + (node.isAlias ? "*" : "");
    if (node.children.empty())
        return text;
    text += "(";
    // Comparing with the last child decides between a space and the closing parenthesis, which
    // relies on no child being listed twice under one node.
    for (const auto& child : node.children)
        text += describe(*child) + (child == node.children.back() ? ")" : " ");
    return text;
}

// A flat list of link collections and the tree expected from it. Each parent is an index into the
// same list, 0 if not given, and the usage is that of the top-level collection.
struct LinkTree {
    const char* name;
    std::uint16_t usage;
    std::vector<sim::LinkCollection> links;
    const char* tree;
};

class LinkCollectionTrees : public testing::TestWithParam<LinkTree> {};

TEST_P(LinkCollectionTrees, FollowTheParentsOfTheNodes) {
    testsupport::installEchoHeadset([&tree = GetParam()](sim::DeviceSetup& headset) {
        sim::HidCollectionDescription collection = testsupport::hidCollection();
        collection.capabilities.usage = tree.usage;
        collection.linkCollections = tree.links;
        headset.description.interfaces = {{.collections = {collection}}};
    });
    // The device is a temporary that is gone after this statement, so the tree must own its nodes
    // and not refer back to the device.
    const auto root = testsupport::openHidDevice()->linkCollections();
    ASSERT_TRUE(root);
    EXPECT_EQ(describe(*root), GetParam().tree);
}

// In NestedCollections usage 5 names parent 2, the entry with usage 3, whose parent 1 is the entry
// with usage 2 below the root: "1(2(3*(5)) 4)". In the last case entries 1 and 2 are each other's
// parents and entry 3 is its own, so they never reach entry 0 and are left out; only usage 5 hangs
// from the root. The root's own parent is ignored, and an empty list still gives a root with the
// top-level usage.
INSTANTIATE_TEST_SUITE_P(, LinkCollectionTrees,
                         testing::Values(LinkTree{"TheTopLevelCollectionAlone", 5, {}, "5"},
                                         LinkTree{"NestedCollections",
                                                  1,
                                                  {{.usage = 1},
                                                   {.usage = 2},
                                                   {.usage = 3, .parent = 1, .isAlias = true},
                                                   {.usage = 4},
                                                   {.usage = 5, .parent = 2}},
                                                  "1(2(3*(5)) 4)"},
                                         LinkTree{"ParentsThatNeverReachTheRoot",
                                                  1,
                                                  {{.usage = 1, .parent = 2},
                                                   {.usage = 2, .parent = 2},
                                                   {.usage = 3, .parent = 1},
                                                   {.usage = 4, .parent = 3},
                                                   {.usage = 5}},
                                                  "1(5)"}),
                         [](const auto& info) { return info.param.name; });

// The second entry names no parent and so becomes the root's only child. Usage page 0xFF00 has its
// top bit set, so it also shows that the page is not read as a negative 16-bit number.
TEST(WindowsHidDevice, LinkCollectionNodesCarryTheirUsagePageAndType) {
    testsupport::installEchoHeadset([](sim::DeviceSetup& headset) {
        sim::HidCollectionDescription collection = testsupport::hidCollection();
        collection.linkCollections = {{.usagePage = 12, .usage = 1},
                                      {.usagePage = 0xFF00, .usage = 2, .collectionType = 2}};
        headset.description.interfaces = {{.collections = {collection}}};
    });
    const auto root = testsupport::openHidDevice()->linkCollections();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->usagePage, 12);
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->usagePage, 0xFF00);
    EXPECT_EQ(root->children[0]->collectionType, 2);
}

} // namespace
