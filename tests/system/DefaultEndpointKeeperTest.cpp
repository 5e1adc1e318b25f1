#include "system/DefaultEndpointKeeper.h"
#include "system/ScopedComInitialization.h"
#include "tests/platform/SimulatedPc.h"
#include "tests/support/CaseName.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>

namespace {

using RoleDefaults = std::array<std::wstring, 3>; // console, multimedia, communications

// The headset's endpoints go away with it; "Speakers (Realtek Audio)" is built in.
constexpr const char* machineStart = R"j({"clockSpeed": 100,
    "devices": [{"name": "headset", "vendorId": "0x3F2A", "productId": "0x0A4F"}],
    "endpoints": [)j";

std::shared_ptr<sim::Machine> installEndpoints(const char* endpoints) {
    return simulated_pc::installScenario(QByteArray(machineStart) + endpoints + "]}");
}

RoleDefaults defaultsOf(sim::Machine& machine, int flow) {
    RoleDefaults ids;
    for (int role = 0; role < 3; ++role) {
        if (const auto endpoint = machine.audio().defaultEndpoint(flow, role))
            ids[static_cast<std::size_t>(role)] = endpoint->id;
    }
    return ids;
}

void makeDefaultForAllRoles(sim::Machine& machine, const std::wstring& id) {
    for (int role = 0; role < 3; ++role)
        machine.audio().setDefault(id, role);
}

struct KeeperCase {
    const char* name;
    const char* endpoints;
    // While the keeper is held: the headset leaves, then this endpoint becomes the default.
    bool headsetLeaves;
    const wchar_t* meanwhileDefault;
    RoleDefaults renderAfter;
    RoleDefaults captureAfter;
};

class Keeper : public testing::TestWithParam<KeeperCase> {
protected:
    ScopedComInitialization com;
};

TEST_P(Keeper, SetsTheRecordedDefaultsBackByName) {
    const KeeperCase& c = GetParam();
    const auto machine = installEndpoints(c.endpoints);
    {
        DefaultEndpointKeeper keeper;
        if (c.headsetLeaves)
            machine->unplug("headset");
        if (c.meanwhileDefault)
            makeDefaultForAllRoles(*machine, c.meanwhileDefault);
    }
    EXPECT_EQ(defaultsOf(*machine, 0), c.renderAfter);
    EXPECT_EQ(defaultsOf(*machine, 1), c.captureAfter);
}

const RoleDefaults none = {};
RoleDefaults all(const std::wstring& id) {
    return {id, id, id};
}

INSTANTIATE_TEST_SUITE_P(
    , Keeper,
    testing::Values(KeeperCase{"OneEndpointForAllRolesTakesThemAllBack",
                               R"j({"id": "hs", "name": "Headset Earphone", "device": "headset",
                       "defaultFor": ["console", "multimedia", "communications"]},
                      {"id": "rt", "name": "Speakers (Realtek Audio)"},
                      {"id": "mic", "flow": "capture", "name": "Headset Microphone",
                       "device": "headset",
                       "defaultFor": ["console", "multimedia", "communications"]},
                      {"id": "rtmic", "flow": "capture", "name": "Microphone Array"})j",
                               false, L"rt", all(L"hs"), all(L"mic")},
                    KeeperCase{"EachRoleGetsItsOwnEndpointBack",
                               R"j({"id": "hs", "name": "Headset Earphone",
                       "defaultFor": ["console", "multimedia"]},
                      {"id": "rt", "name": "Headset", "defaultFor": ["communications"]},
                      {"id": "other", "name": "Monitor"})j",
                               false,
                               L"other",
                               {L"hs", L"hs", L"rt"},
                               none},
                    KeeperCase{"ALeadingNumberIsNotPartOfTheName",
                               R"j({"id": "num", "name": "2- Headset Earphone",
                       "defaultFor": ["console", "multimedia", "communications"]},
                      {"id": "plain", "name": "Headset Earphone"})j",
                               false, L"num", all(L"plain"), none},
                    KeeperCase{"AParenthesisEndsTheNameAndOnlyTheExactNameIsRestored",
                               R"j({"id": "usb", "name": "Speakers (USB Audio)",
                       "defaultFor": ["console", "multimedia", "communications"]},
                      {"id": "short", "name": "Speakers "},
                      {"id": "rt", "name": "Speakers"})j",
                               false, L"rt", all(L"short"), none},
                    KeeperCase{"ANameNoEndpointCarriesIsDropped",
                               R"j({"id": "usb", "name": "Speakers (USB Audio)",
                       "defaultFor": ["console", "multimedia", "communications"]},
                      {"id": "rt", "name": "Speakers (Realtek Audio)"})j",
                               false, L"rt", all(L"rt"), none},
                    KeeperCase{"AnUnpluggedEndpointIsMadeTheDefaultAgain",
                               R"j({"id": "hs", "name": "Headset Earphone", "device": "headset",
                       "defaultFor": ["console", "multimedia", "communications"]},
                      {"id": "rt", "name": "Speakers (Realtek Audio)"})j",
                               true, nullptr, all(L"hs"), none},
                    KeeperCase{"ADisabledEndpointIsMadeTheDefaultAgain",
                               R"j({"id": "hs", "name": "2- Headset Earphone",
                       "defaultFor": ["console", "multimedia", "communications"]},
                      {"id": "off", "name": "Headset Earphone", "state": "disabled"},
                      {"id": "rt", "name": "Speakers (Realtek Audio)"})j",
                               false, L"rt", all(L"off"), none},
                    KeeperCase{"AnEndpointThatIsNotPresentIsNot",
                               R"j({"id": "num", "name": "2- Headset Earphone",
                       "defaultFor": ["console", "multimedia", "communications"]},
                      {"id": "gone", "name": "Headset Earphone", "state": "not present"},
                      {"id": "rt", "name": "Speakers (Realtek Audio)"})j",
                               false, L"rt", all(L"rt"), none},
                    KeeperCase{"AnEndpointWithoutANameIsPassedOver",
                               R"j({"id": "nameless", "defaultFor": ["console"]},
                      {"id": "hs", "name": "Headset",
                       "defaultFor": ["multimedia", "communications"]},
                      {"id": "rt", "name": "Speakers"})j",
                               false,
                               L"rt",
                               {L"rt", L"hs", L"hs"},
                               none}),
    CaseName());

TEST(KeeperWithoutCom, RecordsAndRestoresNothing) {
    const auto machine = installEndpoints(
        R"j({"id": "hs", "name": "Headset", "defaultFor": ["console", "multimedia",
            "communications"]}, {"id": "rt", "name": "Speakers"})j");
    std::thread([&] {
        DefaultEndpointKeeper keeper;
        makeDefaultForAllRoles(*machine, L"rt");
    }).join();
    EXPECT_EQ(defaultsOf(*machine, 0), all(L"rt"));
}

} // namespace
