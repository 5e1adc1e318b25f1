/*
 * Holds a DefaultEndpointKeeper on a simulated machine while the default audio endpoints change,
 * then checks which endpoint each role ends up with. A test installs its endpoints together with a
 * headset, holdKeeper() creates the keeper, moves the headset or the defaults and lets the keeper
 * go, and defaultsOf() reads the result. The keeper records in its constructor and restores in its
 * destructor, so the changes have to happen inside its scope and the checks after it. One group of
 * cases keeps the endpoint IDs, a second replaces the headset's ID so that only names can match,
 * and the last test runs the keeper on a thread without COM.
 */
#include "system/DefaultEndpointKeeper.h"
#include "system/ScopedComInitialization.h"
#include "testsupport/cases/CaseName.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/Endpoints.h"
#include "testsupport/machine/MachineBuilder.h"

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

using Endpoints = std::vector<sim::EndpointSetup>;

// The headset's endpoints go away with it; the others are built in.
std::shared_ptr<sim::Machine> installEndpoints(const Endpoints& endpoints) {
    testsupport::MachineBuilder machine(100);
    // The name "headset" ties three things together: this device, the unplug and plug calls in
    // holdKeeper(), and the device field of the endpoints that belong to it.
    machine.add(testsupport::plainDevice("headset", testsupport::orvaneVendorId,
                                         testsupport::headsetProductId));
    machine.settings().endpoints = endpoints;
    return machine.install();
}

// Flow 0 is compared with a case's render expectation and flow 1 with its capture expectation. A
// role without a default endpoint keeps its empty string, so a missing default can be compared
// like an ID.
RoleDefaults defaultsOf(sim::Machine& machine, int flow) {
    RoleDefaults ids;
    for (int role = 0; role < 3; ++role) {
        if (const auto endpoint = machine.audio().defaultEndpoint(flow, role))
            ids[static_cast<std::size_t>(role)] = endpoint->id;
    }
    return ids;
}

// Sets the three roles one by one, because a default belongs to a role and not to the endpoint as
// a whole; leaving one out would let that role keep its old endpoint and hide a keeper that failed
// to restore it.
void makeDefaultForAllRoles(sim::Machine& machine, const std::wstring& id) {
    for (int role = 0; role < 3; ++role)
        machine.audio().setDefault(id, role);
}

// What happens to the headset while the keeper is held.
enum class Headset { Stays, Leaves, LeavesAndReturns };

// Holds a keeper while the headset does what it is told, then this endpoint becomes the default.
void holdKeeper(sim::Machine& machine, Headset headset, const wchar_t* meanwhileDefault) {
    // Has to come first: the defaults recorded are those at this moment. It is destroyed when the
    // function returns, which is when the defaults are set back, so a caller sees the restored
    // state.
    sysaudio::DefaultEndpointKeeper keeper;
    // LeavesAndReturns passes both conditions, so the headset is unplugged here and plugged in
    // again below while the keeper is still held.
    if (headset != Headset::Stays)
        machine.unplug("headset");
    if (headset == Headset::LeavesAndReturns)
        machine.plug("headset");
    // With a null pointer the defaults stay as the machine itself left them after the headset's
    // moves.
    if (meanwhileDefault)
        makeDefaultForAllRoles(machine, meanwhileDefault);
}

// Three empty strings: what defaultsOf() gives for a flow in which no role has a default endpoint.
const RoleDefaults none = {};
RoleDefaults all(const std::wstring& id) {
    return {id, id, id};
}

// In "EachRoleGetsItsOwnEndpointBack", "hs" starts as the console and multimedia default and "rt"
// as the communications default. "other" then takes all three roles, and afterwards render must
// read {hs, hs, rt}. No capture endpoint is installed there, so captureAfter is none.
struct KeeperCase {
    const char* name;
    Endpoints endpoints;
    Headset headset;
    const wchar_t* meanwhileDefault;
    RoleDefaults renderAfter;
    RoleDefaults captureAfter;
};

// The COM member is constructed before the test body and destroyed after it, on the same thread,
// so COM outlasts the keeper that lives and dies inside holdKeeper(). Without it the keeper would
// do nothing, as KeeperWithoutCom shows.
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

// The expectations fix the order of the search. "twin" stands before "hs" under the same name, so
// a search by name alone could choose it; the recorded ID has to win. A nameless endpoint is not
// restored even though its ID still exists: its console role stays with "rt" while the other two
// return to "hs", giving {rt, hs, hs}. With Headset::Leaves the expected default is "hs" although
// the headset is away at the time.
INSTANTIATE_TEST_SUITE_P(
    , Keeper,
    testing::Values(
        KeeperCase{
            "OneEndpointForAllRolesTakesThemAllBack",
            Endpoints{
                testsupport::headsetDefault(L"hs", L"Headset Earphone"),
                {.id = L"rt", .name = L"Speakers (Realtek Audio)"},
                testsupport::headsetDefault(L"mic", L"Headset Microphone",
                                            testsupport::captureFlow),
                {.id = L"rtmic", .name = L"Microphone Array", .flow = testsupport::captureFlow}},
            Headset::Stays, L"rt", all(L"hs"), all(L"mic")},
        KeeperCase{
            "EachRoleGetsItsOwnEndpointBack",
            Endpoints{
                {.id = L"hs",
                 .name = L"Headset Earphone",
                 .defaultFor = {testsupport::consoleRole, testsupport::multimediaRole}},
                {.id = L"rt", .name = L"Headset", .defaultFor = {testsupport::communicationsRole}},
                {.id = L"other", .name = L"Monitor"}},
            Headset::Stays,
            L"other",
            {L"hs", L"hs", L"rt"},
            none},
        KeeperCase{"EndpointsNamedAsWindowsNamesThemComeBack",
                   Endpoints{{.id = L"rt", .name = L"Speakers (Realtek(R) Audio)"},
                             testsupport::headsetDefault(L"hs", L"Headphones (Orvane Headset One)"),
                             {.id = L"array",
                              .name = L"Microphone Array (Realtek(R) Audio)",
                              .flow = testsupport::captureFlow},
                             testsupport::headsetDefault(L"mic", L"Microphone (Orvane Headset One)",
                                                         testsupport::captureFlow)},
                   Headset::LeavesAndReturns, nullptr, all(L"hs"), all(L"mic")},
        KeeperCase{
            "TheRecordedIdComesBeforeAnEqualName",
            Endpoints{
                {.id = L"twin", .name = L"Headset Earphone"},
                {.id = L"hs", .name = L"Headset Earphone", .defaultFor = testsupport::everyRole},
                {.id = L"rt", .name = L"Speakers"}},
            Headset::Stays, L"rt", all(L"hs"), none},
        KeeperCase{"AnUnpluggedEndpointIsMadeTheDefaultAgain",
                   Endpoints{testsupport::headsetDefault(L"hs", L"Headset Earphone"),
                             {.id = L"rt", .name = L"Speakers (Realtek Audio)"}},
                   Headset::Leaves, nullptr, all(L"hs"), none},
        KeeperCase{"AnEndpointWithoutANameIsPassedOver",
                   Endpoints{{.id = L"nameless", .defaultFor = {testsupport::consoleRole}},
                             {.id = L"hs",
                              .name = L"Headset",
                              .defaultFor = {testsupport::multimediaRole,
                                             testsupport::communicationsRole}},
                             {.id = L"rt", .name = L"Speakers"}},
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
    // The name "old" has when the keeper records it; the keeper has to find "new" by it.
    const wchar_t* recordedName;
    // The new endpoint's name and state.
    sim::EndpointSetup newEndpoint;
    Endpoints builtIn;
    // "new" when the name led to the replacement, otherwise the first built-in endpoint, which
    // became the default when the headset left and was not touched again.
    const wchar_t* defaultAfter;
};

class Reinstalled : public testing::TestWithParam<ReinstallCase> {
protected:
    sysaudio::ScopedComInitialization com;
};

// "old" holds all the render roles when the keeper is created and "new" replaces it, so one
// expected ID covers the three roles. Capture is not checked.
TEST_P(Reinstalled, HeadsetsDefaultIsFoundByItsNameWithOrWithoutTheNumberWindowsGaveIt) {
    const ReinstallCase& c = GetParam();
    Endpoints endpoints = c.builtIn;
    endpoints.push_back({.id = L"old",
                         .name = c.recordedName,
                         .device = "headset",
                         .defaultFor = testsupport::everyRole});
    // A copy, because the parameter is const. The ID, the device and the replaced endpoint are the
    // same for all cases and are filled in here, so a case gives just the name and, where it
    // matters, the state.
    sim::EndpointSetup added = c.newEndpoint;
    added.id = L"new";
    added.device = "headset";
    added.replaces = L"old";
    endpoints.push_back(added);
    const auto machine = installEndpoints(endpoints);
    holdKeeper(*machine, Headset::LeavesAndReturns, nullptr);
    EXPECT_EQ(defaultsOf(*machine, 0), all(c.defaultAfter));
}

const Endpoints realtek{{.id = L"rt", .name = L"Speakers (Realtek Audio)"}};

// "Speakers (USB Audio)" finds "Speakers (2- USB Audio)", and "2- Headset Earphone" finds "Headset
// Earphone": the number may appear or vanish, inside the brackets or at the start. The rest has to
// agree, so "Headphones (USB Audio)" is not taken for "Speakers (USB Audio)". A name carried by
// two candidates chooses neither. A disabled endpoint is still a candidate, one that is not
// present is not.
INSTANTIATE_TEST_SUITE_P(
    , Reinstalled,
    testing::Values(ReinstallCase{"TheSameWholeNameEvenDisabled", L"Headset Earphone",
                                  sim::EndpointSetup{.name = L"Headset Earphone",
                                                     .state = testsupport::disabledState},
                                  realtek, L"new"},
                    ReinstallCase{"AWholeNameTwoEndpointsCarryChoosesNeither", L"Headset Earphone",
                                  sim::EndpointSetup{.name = L"Headset Earphone"},
                                  Endpoints{{.id = L"rt", .name = L"Speakers (Realtek Audio)"},
                                            {.id = L"other", .name = L"Headset Earphone"}},
                                  L"rt"},
                    ReinstallCase{"TheNameWindowsNumbered", L"Speakers (USB Audio)",
                                  sim::EndpointSetup{.name = L"Speakers (2- USB Audio)"},
                                  Endpoints{{.id = L"rt", .name = L"Speakers"}}, L"new"},
                    ReinstallCase{"TheNameWindowsNumberedNoLonger", L"2- Headset Earphone",
                                  sim::EndpointSetup{.name = L"Headset Earphone"}, realtek, L"new"},
                    ReinstallCase{"TheNumberedNameBesideAnotherOfTheSameFirstWord",
                                  L"Speakers (Orvane Headset One)",
                                  sim::EndpointSetup{.name = L"Speakers (2- Orvane Headset One)"},
                                  Endpoints{{.id = L"line", .name = L"Line Out (Realtek Audio)"},
                                            {.id = L"rt", .name = L"Speakers (Realtek Audio)"}},
                                  L"new"},
                    // Left where Windows put it: a first word says nothing of the device.
                    ReinstallCase{"AFirstWordSharedWithAnotherEndpointChoosesNone",
                                  L"Speakers (Orvane Headset One)",
                                  sim::EndpointSetup{.name = L"Headset (Orvane)"},
                                  Endpoints{{.id = L"line", .name = L"Line Out (Realtek Audio)"},
                                            {.id = L"rt", .name = L"Speakers (Realtek Audio)"}},
                                  L"line"},
                    ReinstallCase{"NeitherNameNorNumberedName", L"Speakers (USB Audio)",
                                  sim::EndpointSetup{.name = L"Headphones (USB Audio)"},
                                  Endpoints{{.id = L"line", .name = L"Line Out (Realtek Audio)"}},
                                  L"line"},
                    ReinstallCase{"AnEndpointThatIsNotPresentIsNot", L"Headset Earphone",
                                  sim::EndpointSetup{.name = L"Headset (Orvane)"},
                                  Endpoints{{.id = L"rt", .name = L"Speakers (Realtek Audio)"},
                                            {.id = L"gone",
                                             .name = L"Headset Earphone",
                                             .state = testsupport::notPresentState}},
                                  L"rt"}),
    CaseName());

TEST(KeeperWithoutCom, RecordsAndRestoresNothing) {
    const auto machine = installEndpoints(
        Endpoints{{.id = L"hs", .name = L"Headset", .defaultFor = testsupport::everyRole},
                  {.id = L"rt", .name = L"Speakers"}});
    // COM is initialised per thread, and this new thread has not done so. The default is moved
    // while the keeper is held; a keeper that had recorded "hs" would set it back on leaving the
    // lambda. Joining ensures its destructor has finished before the check, which expects "rt" to
    // have stayed.
    std::thread([&] {
        sysaudio::DefaultEndpointKeeper keeper;
        makeDefaultForAllRoles(*machine, L"rt");
    }).join();
    EXPECT_EQ(defaultsOf(*machine, 0), all(L"rt"));
}

} // namespace
