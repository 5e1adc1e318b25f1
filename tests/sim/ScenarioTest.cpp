/*
 * Checks how scenario JSON turns into a simulated machine, and how a bad scenario is turned down.
 * Two tests use good scenarios, one read from a file through Scenario::load and one passed as text
 * to Scenario::build, then compare device nodes and the final state with what the JSON asked for.
 * The parameterised test passes faulty scenarios to Scenario::build and expects a ScenarioError
 * whose text points at the fault. Another refusal needs just one more row in its table.
 */
#include "sim/scenario/Scenario.h"
#include "sim/machine/Machine.h"
#include "sim/scenario/ScenarioError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Malformed text gives an empty object here, not an error, so a typo in a test's JSON amounts to a
// scenario with no fields.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// The vendor ID is given as a hex string and the product ID as a number, since a scenario may use
// either form. The state file has a relative name and is looked for beside the scenario, whatever
// the working directory is.
TEST(Scenario, BuildsTheMachineAndWritesItsFinalStateWhereItSays) {
    QTemporaryDir folder;
    QFile scenario(folder.filePath(QStringLiteral("machine.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write(R"({"clockSpeed": 50, "stateFile": "out.json", "devices": [
        {"name": "headset", "vendorId": "0x3F2A", "productId": 2639,
         "chip": {"kind": "echo-register",
                  "memory": {"size": 4, "fill": 0, "blocks": [{"address": 1, "hex": "ab cd"}]}}},
        {"name": "spare", "plugged": false}]})");
    // Flushes the buffered text to disk; load opens the file by name and could otherwise find it
    // empty or cut short.
    scenario.close();

    const auto machine = sim::Scenario::load(scenario.fileName());
    EXPECT_EQ(machine->clock().speed(), 50.0);
    // 2639 is 0x0A4F, hence pid_0a4f. The ID is in lower case here and in upper case in the next
    // test, so the lookup has to ignore case.
    EXPECT_TRUE(machine->findInstance(L"usb\\vid_3f2a&pid_0a4f\\5&1a2b0001&0&1"));
    machine->writeFinalState();

    QFile state(folder.filePath(QStringLiteral("out.json")));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const QJsonArray devices = QJsonDocument::fromJson(state.readAll())["devices"].toArray();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0]["name"].toString(), QStringLiteral("headset"));
    // Four bytes filled with 00, then ab cd laid over them from address 1: 00 ab cd 00. The space
    // in the block's hex is skipped.
    EXPECT_EQ(devices[0]["chip"]["memory"]["hex"].toString(), QStringLiteral("00abcd00"));
    EXPECT_FALSE(devices[1]["plugged"].toBool());
}

TEST(Scenario, PlacesDevicesAtTheirPortsAndTheOthersAtTheLowestFreeRootHubPorts) {
    // Named ports are taken before free ones are handed out, whatever the order in the list: "a"
    // comes first but gets port 3, because "b" asks for 1 and the hub of "c" sits at 2. The
    // unplugged "d" still takes a port, 4.
    const auto machine = sim::Scenario::build(parse(R"({"devices": [
        {"name": "a", "productId": 1}, {"name": "b", "productId": 2, "port": 1},
        {"name": "c", "productId": 3, "hub": 2, "port": 4},
        {"name": "d", "productId": 4, "plugged": false}]})"),
                                              {});
    const QJsonArray devices = machine->finalState()["devices"].toArray();
    // Root-hub port 2 holds the hub that c is plugged into.
    const std::vector<std::pair<int, int>> expected{{0, 3}, {0, 1}, {2, 4}, {0, 4}};
    // An assertion, not an expectation, because the loop below indexes four entries.
    ASSERT_EQ(devices.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(devices[i]["hub"].toInt(), expected[i].first) << i;
        EXPECT_EQ(devices[i]["port"].toInt(), expected[i].second) << i;
    }

    // The ID encodes the place: 0204 is hub 2, port 4, and the last number repeats the port. A
    // device straight on the root hub has hub 00, as in 5&1a2b0001&0&1 above. The vendor ID left
    // out of the scenario reads as 0000.
    const auto c = machine->findInstance(L"USB\\VID_0000&PID_0003\\5&1A2B0204&0&4");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->locationPaths,
              (std::vector<std::wstring>{
                  L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)",
                  L"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)#USB(4)"}));
    // No scenario entry describes this hub; it exists because "c" names hub 2, and it stands
    // between "c" and the root hub in the tree.
    const auto hub = machine->node(c->parent);
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->description, L"Generic USB Hub");
    EXPECT_EQ(hub->locationPaths.at(0), L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)");
    EXPECT_EQ(hub->parent, machine->deviceTree().rootHub());
}

// `reason` is a part of the expected message, not the whole of it. `name` becomes part of the
// test's name, so it must be unique and hold nothing but letters, digits and underscores.
struct Refusal {
    const char* name;
    const char* scenario;
    const char* reason;
};

class RefusedScenarios : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedScenarios, NameWhatIsWrong) {
    try {
        sim::Scenario::build(parse(GetParam().scenario), {});
        // FAIL records the failure and returns from the test, so a scenario that builds without an
        // exception cannot pass. An exception of another type is not caught below and fails the
        // test too.
        FAIL() << "accepted";
    } catch (const sim::ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

// The rows sit just past a limit where there is one: 65536 for a 16-bit ID, port 256 where 255 is
// the highest, two bytes at address 3 of a 4-byte memory, parent 1 in a list whose one entry has
// index 0. The two clash rows cover both orders, two devices at one port and a device at the root
// port that a hub already occupies.
INSTANTIATE_TEST_SUITE_P(
    , RefusedScenarios,
    testing::Values(
        Refusal{"ClockAtZero", R"({"clockSpeed": 0})", R"(field "clockSpeed": 0 is not above 0)"},
        Refusal{"VendorIdTooLarge", R"({"devices": [{"vendorId": 65536}]})",
                R"(field "vendorId": 65536 is above 65535)"},
        Refusal{"OddHex", R"({"devices": [{"chip": {"memory": {"size": 4, "blocks":
                  [{"hex": "abc"}]}}}]})",
                "hex"},
        Refusal{"BlockPastTheMemory", R"({"devices": [{"chip": {"memory": {"size": 4, "blocks":
                  [{"address": 3, "hex": "0102"}]}}}]})",
                "reaches past"},
        Refusal{"AvneraWithoutProtocolReports", R"({"devices": [{"chip": {"kind": "avnera"}}]})",
                "at least 263 bytes"},
        Refusal{"AvneraRefusingAnUnknownRequest",
                R"({"devices": [{"chip": {"kind": "avnera", "refuse": ["nap"]}}]})",
                R"(field "refuse": "nap" is not one of exit)"},
        Refusal{
            "AvneraBootloaderIdTooLarge",
            R"({"devices": [{"chip": {"kind": "avnera", "bootloader": {"productId": 65536}}}]})",
            "bootloader"},
        Refusal{"UnknownChip", R"({"devices": [{"chip": {"kind": "toaster"}}]})",
                R"(field "kind": "toaster" is not one of)"},
        Refusal{"UnknownFault", R"({"devices": [{"faults": [{"effect": "explode"}]}]})",
                R"(field "effect": "explode" is not one of)"},
        Refusal{"FaultInAnUnknownMode", R"({"devices": [{"faults": [{"mode": "dfu"}]}]})",
                R"(field "mode": "dfu" is not one of normal, bootloader)"},
        Refusal{"FaultSkippingANegativeCount", R"({"devices": [{"faults": [{"skip": -1}]}]})",
                R"(field "skip": -1)"},
        Refusal{"LinkParentOutside", R"({"devices": [{"interfaces": [{"collections": [
                  {"linkCollections": [{"parent": 1}]}]}]}]})",
                "parent"},
        Refusal{"TwoDevicesAtOnePort",
                R"({"devices": [{"name": "a", "port": 2}, {"name": "b", "hub": 0, "port": 2}]})",
                R"(device "b": port 2 of the root hub clashes with device "a")"},
        Refusal{"ADeviceAtTheRootPortOfAHub",
                R"({"devices": [{"name": "a", "hub": 3, "port": 1}, {"name": "b", "port": 3}]})",
                R"(clashes with device "a" at port 1 of the hub at port 3)"},
        Refusal{"PortZero", R"({"devices": [{"port": 0}]})", R"(field "port": 0 is below 1)"},
        Refusal{"PortPastTheHub", R"({"devices": [{"port": 256}]})",
                R"(field "port": 256 is above 255)"},
        Refusal{"HubWithoutPort", R"({"devices": [{"hub": 1}]})", "without \"port\""},
        Refusal{"ServiceWithoutName", R"({"services": [{"state": "running"}]})", "without a name"},
        Refusal{"UnknownServiceState", R"({"services": [{"name": "a", "state": "asleep"}]})",
                R"(field "state": "asleep" is not one of)"},
        Refusal{"UnknownServiceCall", R"({"services": [{"name": "a", "faults": [{"call": "x"}]}]})",
                "call"},
        Refusal{"EndpointOfNoDevice", R"({"endpoints": [{"device": "headset"}]})",
                "no device named headset"},
        Refusal{"UnknownRole", R"({"endpoints": [{"defaultFor": ["games"]}]})",
                R"(field "defaultFor": "games" is not one of console)"},
        Refusal{"TwoDefaultsForARole", R"({"endpoints": [{"defaultFor": ["console"]},
                  {"defaultFor": ["multimedia", "console"]}]})",
                "two default endpoints"},
        Refusal{"TwoEndpointsWithOneId", R"({"endpoints": [{"id": "a"}, {"id": "a"}]})",
                "two endpoints with the ID a"},
        Refusal{"ReplacementOfAnotherDevicesEndpoint",
                R"({"devices": [{"name": "headset"}, {"name": "other"}], "endpoints": [
                  {"id": "a", "device": "headset"}, {"id": "b", "device": "other", "replaces": "a"}]})",
                "endpoint b replaces no endpoint of its device and data flow"}),
    [](const auto& info) { return info.param.name; });

} // namespace
