/*
 * Exercises the HID calls on a file handle to the first collection of a simulated device:
 * attributes, capabilities, link collections, strings and feature reports. The Hid fixture opens
 * that handle on a default headset and closes it after each test. The tests that need a special
 * collection tree or a stalling device install their own machine and close their handles
 * themselves.
 */
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

namespace {

class Hid : public testing::Test {
protected:
    void SetUp() override {
        machine = testsupport::installEchoHeadset();
        file = testsupport::openFirstCollection();
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { CloseHandle(file); }

    std::shared_ptr<sim::Machine> machine;
    HANDLE file = INVALID_HANDLE_VALUE;
};

TEST_F(Hid, AttributesAndCapabilitiesDescribeTheCollection) {
    HIDD_ATTRIBUTES attributes{};
    ASSERT_TRUE(HidD_GetAttributes(file, &attributes));
    EXPECT_EQ(attributes.Size, sizeof(HIDD_ATTRIBUTES));
    EXPECT_EQ(attributes.VendorID, 0x3F2A);
    EXPECT_EQ(attributes.ProductID, 0x0A4F);
    // The same number that appears as REV_0102 in the hardware ids.
    EXPECT_EQ(attributes.VersionNumber, 0x0102);

    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(file, &preparsed));
    HIDP_CAPS caps{};
    ASSERT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.UsagePage, 0x0C);
    EXPECT_EQ(caps.Usage, 1);
    // These lengths count the report id byte, so a feature report of 9 bytes carries 8 bytes of
    // data.
    EXPECT_EQ(caps.InputReportByteLength, 33);
    EXPECT_EQ(caps.OutputReportByteLength, 37);
    EXPECT_EQ(caps.FeatureReportByteLength, 9);
    EXPECT_EQ(caps.NumberLinkCollectionNodes, 1);
    EXPECT_TRUE(HidD_FreePreparsedData(preparsed));
    // Freeing ends the use of the data: a second free and a later query are both expected to be
    // refused.
    EXPECT_FALSE(HidD_FreePreparsedData(preparsed));
    EXPECT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_INVALID_PREPARSED_DATA);
}

// Entries 1 and 3 hang below the root entry 0, and entry 2 hangs below 1. A node stores only its
// first child and its next sibling, so the children of 0 are found by going to 1 and from there to
// 3.
TEST(HidLinkCollections, FormATreeOfFirstChildrenAndNextSiblings) {
    testsupport::MachineBuilder machine(1);
    testsupport::DeviceEntry& device = machine.add(testsupport::plainDevice("device1", 0, 0));
    device.setup.description.interfaces[0].collections[0].linkCollections = {
        {.usagePage = 12, .usage = 1},
        {.usage = 2, .collectionType = 2},
        {.usage = 3, .parent = 1, .isAlias = true},
        {.usage = 4}};
    machine.install();
    const HANDLE file = testsupport::openFirstCollection();
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(file, &preparsed));
    std::array<HIDP_LINK_COLLECTION_NODE, 4> nodes{};
    // Counted in nodes, not bytes. The refused call raises it from 2 to the 4 needed, and the next
    // call passes that value on.
    ULONG count = 2;
    EXPECT_EQ(HidP_GetLinkCollectionNodes(nodes.data(), &count, preparsed),
              HIDP_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(HidP_GetLinkCollectionNodes(nodes.data(), &count, preparsed), HIDP_STATUS_SUCCESS);
    HidD_FreePreparsedData(preparsed);
    CloseHandle(file);

    EXPECT_EQ(nodes[0].LinkUsagePage, 12);
    EXPECT_EQ(nodes[0].NumberOfChildren, 2);
    EXPECT_EQ(nodes[0].FirstChild, 1);
    EXPECT_EQ(nodes[1].NextSibling, 3);
    EXPECT_EQ(nodes[1].CollectionType, 2u);
    EXPECT_EQ(nodes[1].FirstChild, 2);
    EXPECT_EQ(nodes[2].Parent, 1);
    EXPECT_EQ(nodes[2].IsAlias, 1u);
    // Index 0 is the root and can be nobody's sibling, so 0 marks the end of a sibling chain.
    EXPECT_EQ(nodes[3].NextSibling, 0);
}

TEST_F(Hid, StringsAreCopiedAsFarAsTheyFit) {
    std::array<wchar_t, 64> text{};
    const ULONG size = sizeof(text);
    ASSERT_TRUE(HidD_GetManufacturerString(file, text.data(), size));
    EXPECT_EQ(std::wstring(text.data()), L"Orvane");
    ASSERT_TRUE(HidD_GetProductString(file, text.data(), size));
    EXPECT_EQ(std::wstring(text.data()), L"Headset One");
    ASSERT_TRUE(HidD_GetSerialNumberString(file, text.data(), size));
    EXPECT_EQ(std::wstring(text.data()), L"A1");
    ASSERT_TRUE(HidD_GetIndexedString(file, 41, text.data(), size));
    EXPECT_EQ(std::wstring(text.data()), L"CHAN_TEST");

    // The filler shows how far the copy went: room for 4 characters takes CHAN without a
    // terminator and leaves the fifth character as '#'.
    text.fill(L'#');
    ASSERT_TRUE(HidD_GetIndexedString(file, 41, text.data(), 4 * sizeof(wchar_t)));
    EXPECT_EQ(std::wstring(text.data(), 5), L"CHAN#");
    // An index for which the device has no string fails instead of giving an empty text.
    EXPECT_FALSE(HidD_GetIndexedString(file, 42, text.data(), size));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_GEN_FAILURE});
}

TEST_F(Hid, FeatureReportsReachTheChipWithTheReportIdFirst) {
    // Byte 0 is the report id, and the 3 is followed by three data bytes, which the next read
    // returns.
    std::array<BYTE, 9> report{0x02, 0x10, 0x00, 3, 0xA1, 0xB2, 0xC3};
    ASSERT_TRUE(HidD_SetFeature(file, report.data(), report.size()));
    // Cleared so that the bytes checked below can only come from the device. The id has to be set
    // again, as it selects the report to read.
    report.fill(0);
    report[0] = 0x02;
    ASSERT_TRUE(HidD_GetFeature(file, report.data(), report.size()));
    EXPECT_EQ(report[0], 0x02);
    // The answer starts right after the id, so what was sent at index 4 comes back at index 1.
    EXPECT_EQ(report[1], 0xA1);
    EXPECT_EQ(report[3], 0xC3);
    // One byte less than the 9 the collection declares is refused.
    EXPECT_FALSE(HidD_GetFeature(file, report.data(), 8));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_USER_BUFFER});
    // The handle stays open after the unplug and fails with its own error; TearDown() still closes
    // it.
    machine->unplug("headset");
    EXPECT_FALSE(HidD_SetFeature(file, report.data(), report.size()));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DEVICE_NOT_CONNECTED});
}

// A feature request the device never answers holds its thread until another thread cancels
// it; with nothing to cancel, the cancel says so.
TEST(HidStall, CancelSynchronousIoEndsTheRequestItsThreadWaitsIn) {
    const auto machine = testsupport::installEchoHeadset([](sim::DeviceSetup& headset) {
        headset.faults = {
            {.effect = sim::Fault::Effect::Stall, .requests = sim::RequestKind::Feature}};
    });
    const HANDLE file = testsupport::openFirstCollection();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // GetCurrentThread() would not do: its pseudo handle means whichever thread uses it, so the
    // canceller would address itself. CancelSynchronousIo requires the THREAD_TERMINATE right.
    const HANDLE self = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
    ASSERT_NE(self, nullptr);
    // This thread is not waiting in any request while it makes the call, so there is nothing to
    // cancel.
    EXPECT_FALSE(CancelSynchronousIo(self));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_FOUND});

    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        // Cancelling fails until the main thread waits in its request, so the loop makes the test
        // independent of which thread gets there first.
        while (!CancelSynchronousIo(self))
            Sleep(1);
        cancelled = true;
    });
    std::array<BYTE, 9> report{0x02, 0x10, 0x00, 1, 0xA1};
    EXPECT_FALSE(HidD_SetFeature(file, report.data(), report.size()));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_OPERATION_ABORTED});
    canceller.join();
    EXPECT_TRUE(cancelled);
    // The fault was used up: the next request is answered.
    EXPECT_TRUE(HidD_SetFeature(file, report.data(), report.size()));
    EXPECT_TRUE(CloseHandle(self));
    CloseHandle(file);
}

} // namespace
