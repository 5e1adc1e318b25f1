/*
 * Checks the steps that lead from a HID collection to the identity of its USB device. parseUsbId
 * is tested on plain text; findUsbDeviceNode and identifyDevice run on a simulated machine with
 * one headset, whose tree they read. Each machine is installed before the lookups and kept until
 * the checks are done.
 */
#include "detect/DeviceIdentification.h"
#include "platform/HidClassDriver.h"
#include "testsupport/cases/CaseName.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace detect;

// The expected value is all there is to check: parseUsbId has no separate sign of failure, so a
// missing prefix and an ID of zero both give 0.
struct UsbIdCase {
    const char* name;
    const wchar_t* text;
    const wchar_t* prefix;
    std::uint16_t value;
};

class UsbIds : public testing::TestWithParam<UsbIdCase> {};

TEST_P(UsbIds, AreTheHexadecimalDigitsOfTheFourCharactersAfterThePrefix) {
    EXPECT_EQ(parseUsbId(GetParam().text, GetParam().prefix), GetParam().value);
}

// A character that is not a hexadecimal digit keeps its place and counts as 0: "1g2h" becomes 1,
// 0, 2, 0 and so 0x1020. Characters missing at the end take no place, so "12" gives 0x12 and not
// 0x1200.
INSTANTIATE_TEST_SUITE_P(
    , UsbIds,
    testing::Values(UsbIdCase{"FourDigitsAndMore", L"hid\\vid_0ab4&pid_1", L"vid_", 0x0AB4},
                    UsbIdCase{"LeadingZeros", L"vid_000f", L"vid_", 0x000F},
                    UsbIdCase{"AllZeros", L"vid_0000&pid_0001", L"vid_", 0},
                    UsbIdCase{"TwoAtTheEnd", L"usb\\vid_12", L"vid_", 0x12},
                    UsbIdCase{"NotHexCountsAsZero", L"vid_1g2h", L"vid_", 0x1020},
                    UsbIdCase{"UpperCaseDigits", L"pid_ABCD", L"pid_", 0xABCD},
                    UsbIdCase{"FirstOccurrence", L"pid_0001 pid_0002", L"pid_", 1},
                    UsbIdCase{"PrefixIsCaseSensitive", L"VID_1234", L"vid_", 0},
                    UsbIdCase{"NothingAfterThePrefix", L"vid_", L"vid_", 0},
                    UsbIdCase{"NoPrefix", L"root_hub30", L"vid_", 0}),
    CaseName());

// The node's instance ID in the machine's tree.
std::wstring instanceIdOf(const sim::Machine& machine, DEVINST node) {
    return machine.node(node).value().instanceId;
}

// Cases that leave out the place get an empty optional, which sets no particular location for the
// headset.
struct ChainCase {
    const char* name;
    bool composite;
    std::optional<sim::UsbLocation> place;
};

class UsbDeviceNodes : public testing::TestWithParam<ChainCase> {};

TEST_P(UsbDeviceNodes, AreFoundAboveTheCollectionsParentAndBelowTheHub) {
    testsupport::MachineBuilder builder;
    sim::DeviceSetup& headset =
        builder.add(testsupport::serialDevice("headset", 0x3F2A, 0x0A4F)).setup;
    // In a composite device an interface node lies between the collection and the USB device, so
    // the walk needs one step more than in a plain one, where the collection's parent is already
    // the device.
    headset.description.composite = GetParam().composite;
    headset.location = GetParam().place;
    const auto machine = builder.install();
    const sim::DeviceTree tree = machine->deviceTree();
    // The headset is the only device added, so the first node of the HID enumerator is a
    // collection of its own.
    const auto collection =
        std::ranges::find(tree.nodes(), std::wstring(L"HID"), &sim::DeviceNode::enumerator);
    ASSERT_NE(collection, tree.nodes().end());
    const DEVINST start = collection->parent;

    EXPECT_EQ(instanceIdOf(*machine, findUsbDeviceNode(start)),
              L"USB\\VID_3F2A&PID_0A4F\\headset-serial");
    // Above a node whose parent carries no vendor and product ID, the walk stays where it is.
    EXPECT_EQ(findUsbDeviceNode(tree.rootHub()), tree.rootHub());
}

// The expected node is the same in all four cases. Behind a hub the walk must stop at the headset,
// although the node above it would also pass a mere test for a vendor and product ID.
INSTANTIATE_TEST_SUITE_P(
    , UsbDeviceNodes,
    testing::Values(ChainCase{"Composite", true}, ChainCase{"Plain", false},
                    // The hub carries a vendor and product ID of its own.
                    ChainCase{"CompositeBehindAHub", true, sim::UsbLocation{.hub = 2, .port = 1}},
                    ChainCase{"PlainBehindAHub", false, sim::UsbLocation{.hub = 2, .port = 1}}),
    CaseName());

using Collection = sim::HidCollectionDescription;

// The function changes a ready-made collection, so a case states only what differs. Name and
// friendly-name flag are not compared when the device is not to be identified.
struct IdentityCase {
    const char* name;
    std::function<void(sim::HidCollectionDescription&)> collection;
    bool identified;
    const wchar_t* deviceName;
    bool hasFriendlyName;
};

class Identities : public testing::TestWithParam<IdentityCase> {};

TEST_P(Identities, ComeFromTheDeviceTree) {
    testsupport::MachineBuilder builder;
    sim::HidCollectionDescription collection = testsupport::hidCollection();
    GetParam().collection(collection);
    // Replaces the device's interfaces by a single one with the number 2, which is where the
    // "mi_02" in the expected instance ID comes from.
    builder.add(testsupport::serialDevice("headset", 0x3F2A, 0x0A4F))
        .setup.description.interfaces = {{.number = 2, .collections = {collection}}};
    const auto machine = builder.install();
    GUID hid{};
    HidD_GetHidGuid(&hid);
    const std::wstring path = testsupport::hidPaths(*machine).at(0);
    DeviceInstance instance;
    // The result is checked in every case; what the instance holds after a failure is not, so the
    // test ends there.
    EXPECT_EQ(identifyDevice(hid, path, instance), GetParam().identified);
    if (!GetParam().identified)
        return;
    EXPECT_EQ(instance.id.vendorId, 0x3F2A);
    EXPECT_EQ(instance.id.productId, 0x0A4F);
    EXPECT_EQ(instance.id.idKind, 1);
    EXPECT_TRUE(instance.id.interfaceGuid == hid);
    EXPECT_EQ(instance.name, GetParam().deviceName);
    EXPECT_EQ(instance.hasFriendlyName, GetParam().hasFriendlyName);
    EXPECT_EQ(instance.instanceId.find(L"hid\\vid_3f2a&pid_0a4f&mi_02\\"), 0u);
    EXPECT_EQ(instance.usbDeviceId, L"USB\\VID_3F2A&PID_0A4F\\headset-serial");
    // identifyDevice does not fill in the path, although it was given it. A caller that wants it
    // in the instance has to set it.
    EXPECT_TRUE(instance.devicePath.empty());
}

// The friendly name is used where there is one; otherwise the description serves as the name and
// the flag stays false. A collection with neither is still identified, with no name, while one
// under another enumerator than HID is refused.
INSTANTIATE_TEST_SUITE_P(
    , Identities,
    testing::Values(IdentityCase{"FriendlyName",
                                 [](Collection& c) { c.friendlyName = L"Game Headset"; }, true,
                                 L"Game Headset", true},
                    IdentityCase{"Description",
                                 [](Collection& c) { c.description = L"HID Headset"; }, true,
                                 L"HID Headset", false},
                    IdentityCase{"NoNames", [](Collection& c) { c.description = std::nullopt; },
                                 true, L"", false},
                    IdentityCase{"AnotherEnumerator", [](Collection& c) { c.enumerator = L"SWD"; },
                                 false, L"", false}),
    CaseName());

} // namespace
