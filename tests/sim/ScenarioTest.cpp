#include "sim/Scenario.h"
#include "sim/Machine.h"
#include "sim/ScenarioError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(Scenario, BuildsTheMachineAndWritesItsFinalStateWhereItSays) {
    QTemporaryDir folder;
    QFile scenario(folder.filePath(QStringLiteral("machine.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write(R"({"clockSpeed": 50, "stateFile": "out.json", "devices": [
        {"name": "headset", "vendorId": "0x3F2A", "productId": 2639,
         "chip": {"kind": "echo-register",
                  "memory": {"size": 4, "fill": 0, "blocks": [{"address": 1, "hex": "ab cd"}]}}},
        {"name": "spare", "plugged": false}]})");
    scenario.close();

    const auto machine = sim::Scenario::load(scenario.fileName());
    EXPECT_EQ(machine->clock().speed(), 50.0);
    EXPECT_TRUE(machine->findInstance(L"usb\\vid_3f2a&pid_0a4f\\5&1a2b0001&0&1"));
    machine->writeFinalState();

    QFile state(folder.filePath(QStringLiteral("out.json")));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const QJsonArray devices = QJsonDocument::fromJson(state.readAll())["devices"].toArray();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0]["name"].toString(), QStringLiteral("headset"));
    EXPECT_EQ(devices[0]["chip"]["memory"]["hex"].toString(), QStringLiteral("00abcd00"));
    EXPECT_FALSE(devices[1]["plugged"].toBool());
}

struct Refusal {
    const char* name;
    const char* scenario;
    const char* reason;
};

class RefusedScenarios : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedScenarios, NameWhatIsWrong) {
    try {
        sim::Scenario::build(parse(GetParam().scenario), {});
        FAIL() << "accepted";
    } catch (const sim::ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    , RefusedScenarios,
    testing::Values(
        Refusal{"ClockAtZero", R"({"clockSpeed": 0})", "clockSpeed"},
        Refusal{"VendorIdTooLarge", R"({"devices": [{"vendorId": 65536}]})", "vendorId"},
        Refusal{"OddHex", R"({"devices": [{"chip": {"memory": {"size": 4, "blocks":
                  [{"hex": "abc"}]}}}]})",
                "hex"},
        Refusal{"BlockPastTheMemory", R"({"devices": [{"chip": {"memory": {"size": 4, "blocks":
                  [{"address": 3, "hex": "0102"}]}}}]})",
                "reaches past"},
        Refusal{"AvneraWithoutProtocolReports", R"({"devices": [{"chip": {"kind": "avnera"}}]})",
                "at least 263 bytes"},
        Refusal{"AvneraRefusingAnUnknownRequest",
                R"({"devices": [{"chip": {"kind": "avnera", "refuse": ["nap"]}}]})", "refuse"},
        Refusal{
            "AvneraBootloaderIdTooLarge",
            R"({"devices": [{"chip": {"kind": "avnera", "bootloader": {"productId": 65536}}}]})",
            "bootloader"},
        Refusal{"UnknownChip", R"({"devices": [{"chip": {"kind": "toaster"}}]})", "toaster"},
        Refusal{"UnknownFault", R"({"devices": [{"faults": [{"effect": "explode"}]}]})", "effect"},
        Refusal{"LinkParentOutside", R"({"devices": [{"interfaces": [{"collections": [
                  {"linkCollections": [{"parent": 1}]}]}]}]})",
                "parent"},
        Refusal{"ServiceWithoutName", R"({"services": [{"state": "running"}]})", "without a name"},
        Refusal{"UnknownServiceState", R"({"services": [{"name": "a", "state": "asleep"}]})",
                "state"},
        Refusal{"UnknownServiceCall", R"({"services": [{"name": "a", "faults": [{"call": "x"}]}]})",
                "call"},
        Refusal{"EndpointOfNoDevice", R"({"endpoints": [{"device": "headset"}]})",
                "no device named headset"},
        Refusal{"UnknownRole", R"({"endpoints": [{"defaultFor": ["games"]}]})", "defaultFor"},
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
