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

// The headset's endpoints go away with it; the others are built in.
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

// What happens to the headset while the keeper is held.
enum class Headset { Stays, Leaves, LeavesAndReturns };

// Holds a keeper while the headset does what it is told, then this endpoint becomes the default.
void holdKeeper(sim::Machine& machine, Headset headset, const wchar_t* meanwhileDefault) {
    sysaudio::DefaultEndpointKeeper keeper;
    if (headset != Headset::Stays)
        machine.unplug("headset");
    if (headset == Headset::LeavesAndReturns)
        machine.plug("headset");
    if (meanwhileDefault)
        makeDefaultForAllRoles(machine, meanwhileDefault);
}

const RoleDefaults none = {};
RoleDefaults all(const std::wstring& id) {
    return {id, id, id};
}

struct KeeperCase {
    const char* name;
    const char* endpoints;
    Headset headset;
    const wchar_t* meanwhileDefault;
    RoleDefaults renderAfter;
    RoleDefaults captureAfter;
};

class Keeper : public testing::TestWithParam<KeeperCase> {
protected:
    sysaudio::ScopedComInitialization com;
};

TEST_P(Keeper, SetsTheRecordedDefaultsBack) {
    const KeeperCase& c = GetParam();
    const auto machine = installEndpoints(c.endpoints);
    holdKeeper(*machine, c.headset, c.meanwhileDefault);
    EXPECT_EQ(defaultsOf(*machine, 0), c.renderAfter);
    EXPECT_EQ(defaultsOf(*machine, 1), c.captureAfter);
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
                               Headset::Stays, L"rt", all(L"hs"), all(L"mic")},
                    KeeperCase{"EachRoleGetsItsOwnEndpointBack",
                               R"j({"id": "hs", "name": "Headset Earphone",
                        "defaultFor": ["console", "multimedia"]},
                       {"id": "rt", "name": "Headset", "defaultFor": ["communications"]},
                       {"id": "other", "name": "Monitor"})j",
                               Headset::Stays,
                               L"other",
                               {L"hs", L"hs", L"rt"},
                               none},
                    KeeperCase{"EndpointsNamedAsWindowsNamesThemComeBack",
                               R"j({"id": "rt", "name": "Speakers (Realtek(R) Audio)"},
                       {"id": "hs", "name": "Headphones (Orvane Headset One)",
                        "device": "headset",
                        "defaultFor": ["console", "multimedia", "communications"]},
                       {"id": "array", "flow": "capture",
                        "name": "Microphone Array (Realtek(R) Audio)"},
                       {"id": "mic", "flow": "capture", "name": "Microphone (Orvane Headset One)",
                        "device": "headset",
                        "defaultFor": ["console", "multimedia", "communications"]})j",
                               Headset::LeavesAndReturns, nullptr, all(L"hs"), all(L"mic")},
                    KeeperCase{"TheRecordedIdComesBeforeAnEqualName",
                               R"j({"id": "twin", "name": "Headset Earphone"},
                       {"id": "hs", "name": "Headset Earphone",
                        "defaultFor": ["console", "multimedia", "communications"]},
                       {"id": "rt", "name": "Speakers"})j",
                               Headset::Stays, L"rt", all(L"hs"), none},
                    KeeperCase{"AnUnpluggedEndpointIsMadeTheDefaultAgain",
                               R"j({"id": "hs", "name": "Headset Earphone", "device": "headset",
                        "defaultFor": ["console", "multimedia", "communications"]},
                       {"id": "rt", "name": "Speakers (Realtek Audio)"})j",
                               Headset::Leaves, nullptr, all(L"hs"), none},
                    KeeperCase{"AnEndpointWithoutANameIsPassedOver",
                               R"j({"id": "nameless", "defaultFor": ["console"]},
                       {"id": "hs", "name": "Headset",
                        "defaultFor": ["multimedia", "communications"]},
                       {"id": "rt", "name": "Speakers"})j",
                               Headset::Stays,
                               L"rt",
                               {L"rt", L"hs", L"hs"},
                               none}),
    CaseName());

// The headset's default endpoint "old" gives way to the endpoint "new" as the headset leaves, as
// on its reinstallation, so that its recorded ID is gone: only names can find it. The built-in
// endpoints come first, so that Windows makes the first of them the default meanwhile.
struct ReinstallCase {
    const char* name;
    const char* recordedName;
    // JSON members of the new endpoint.
    const char* newEndpoint;
    const char* builtIn;
    const wchar_t* defaultAfter;
};

class Reinstalled : public testing::TestWithParam<ReinstallCase> {
protected:
    sysaudio::ScopedComInitialization com;
};

TEST_P(Reinstalled, HeadsetsDefaultIsFoundByItsNameOrLeadingWordsWhenNoOtherHasThem) {
    const ReinstallCase& c = GetParam();
    const QString endpoints =
        QStringLiteral(R"j(%1,
            {"id": "old", "name": "%2", "device": "headset",
             "defaultFor": ["console", "multimedia", "communications"]},
            {"id": "new", "device": "headset", "replaces": "old", %3})j")
            .arg(QString::fromUtf8(c.builtIn), QString::fromUtf8(c.recordedName),
                 QString::fromUtf8(c.newEndpoint));
    const auto machine = installEndpoints(endpoints.toUtf8().constData());
    holdKeeper(*machine, Headset::LeavesAndReturns, nullptr);
    EXPECT_EQ(defaultsOf(*machine, 0), all(c.defaultAfter));
}

constexpr const char* realtek = R"j({"id": "rt", "name": "Speakers (Realtek Audio)"})j";

INSTANTIATE_TEST_SUITE_P(
    , Reinstalled,
    testing::Values(
        ReinstallCase{"TheSameWholeNameEvenDisabled", "Headset Earphone",
                      R"j("name": "Headset Earphone", "state": "disabled")j", realtek, L"new"},
        ReinstallCase{"AWholeNameTwoEndpointsCarryChoosesNeither", "Headset Earphone",
                      R"j("name": "Headset Earphone")j",
                      R"j({"id": "rt", "name": "Speakers (Realtek Audio)"},
                          {"id": "other", "name": "Headset Earphone"})j",
                      L"rt"},
        ReinstallCase{"TheLeadingWordsOfOneEndpoint", "Speakers (USB Audio)",
                      R"j("name": "Speakers (2- USB Audio)")j",
                      R"j({"id": "rt", "name": "Speakers"})j", L"new"},
        ReinstallCase{"ALeadingNumberIsNotPartOfTheLeadingWords", "2- Headset Earphone",
                      R"j("name": "Headset Earphone")j", realtek, L"new"},
        ReinstallCase{"LeadingWordsTwoEndpointsShareChooseNeither", "Speakers (Orvane Headset One)",
                      R"j("name": "Speakers (2- Orvane Headset One)")j",
                      R"j({"id": "line", "name": "Line Out (Realtek Audio)"}, )j"
                      R"j({"id": "rt", "name": "Speakers (Realtek Audio)"})j",
                      L"line"},
        ReinstallCase{"NeitherNameNorLeadingWords", "Speakers (USB Audio)",
                      R"j("name": "Headphones (USB Audio)")j",
                      R"j({"id": "line", "name": "Line Out (Realtek Audio)"})j", L"line"},
        ReinstallCase{"AnEndpointThatIsNotPresentIsNot", "Headset Earphone",
                      R"j("name": "Headset (Orvane)")j",
                      R"j({"id": "rt", "name": "Speakers (Realtek Audio)"},
                          {"id": "gone", "name": "Headset Earphone", "state": "not present"})j",
                      L"rt"}),
    CaseName());

TEST(KeeperWithoutCom, RecordsAndRestoresNothing) {
    const auto machine = installEndpoints(
        R"j({"id": "hs", "name": "Headset", "defaultFor": ["console", "multimedia",
            "communications"]}, {"id": "rt", "name": "Speakers"})j");
    std::thread([&] {
        sysaudio::DefaultEndpointKeeper keeper;
        makeDefaultForAllRoles(*machine, L"rt");
    }).join();
    EXPECT_EQ(defaultsOf(*machine, 0), all(L"rt"));
}

} // namespace
