/*
 * Checks that a machine survives the trip into scenario JSON and back. A builder is filled with a
 * device, a service and three endpoints, its scenario is written to a JSON object, and the sim
 * readers parse that object into setups again. The expectSame helpers compare each parsed setup
 * with the one the builder still holds, so no JSON is spelled out here as an expected value. A
 * field is checked only if a helper names it, and its loss shows only if the value given differs
 * from what the reader falls back to.
 */
#include "sim/scenario/EndpointReader.h"
#include "sim/scenario/ServiceReader.h"
#include "sim/scenario/UsbDescriptionReader.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/Endpoints.h"
#include "testsupport/machine/MachineBuilder.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

namespace {

using namespace testsupport;

// A headset whose description differs from the defaults wherever it can.
DeviceEntry describedHeadset() {
    DeviceEntry device = echoHeadset();
    sim::UsbDescription& d = device.setup.description;
    // Cleared rather than set to an empty text, so that an absent serial number makes the trip
    // too.
    d.serialNumber.reset();
    d.friendlyName = L"Game Headset";
    d.description = L"USB Composite Device";
    d.composite = false;
    // The capabilities count up from 2 to 15, so no two are alike and a swapped pair shows in the
    // comparison. Each link collection leaves out fields that the other gives, which covers both
    // given values and defaults.
    sim::HidCollectionDescription collection{
        .capabilities = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        .linkCollections = {{.usagePage = 12, .usage = 1},
                            {.usage = 2, .parent = 0, .collectionType = 2, .isAlias = true}},
        .friendlyName = L"Buttons",
        .description = std::nullopt,
        .enumerator = L"SWD",
        .problem = 10};
    // Appended, so any interfaces the echo headset already has stay in front and are compared as
    // well.
    d.interfaces.push_back({.number = 2, .collections = {collection}, .description = std::nullopt});
    return device;
}

// The test takes the headset and the service from index 0 of their lists, so another one added
// ahead of them would change what is compared.
MachineBuilder describedMachine() {
    MachineBuilder machine(250);
    machine.add(describedHeadset());
    // The times, codes and counts all differ, so a field read from another one's key cannot pass
    // by chance.
    machine.addService(
        {.name = L"SonoMixer",
         .displayName = L"Sono Mixer",
         .state = sim::ServiceState::StopPending,
         .stopUs = 1'500'000,
         .startUs = 250'000,
         .waitHintMs = 3000,
         .checkPointUs = 500'000,
         .hangs = sim::ServiceSetup::Hang::Start,
         .exitCode = 1077,
         .dependsOn = {L"audiosrv"},
         .faults = {
             {.call = sim::ServiceFault::Call::Control, .error = 1061, .skip = 1, .count = 2}}});
    // Belongs to the services as a whole, so the test compares it apart from expectSameService(),
    // which sees one service.
    machine.settings().services.elevated = false;
    // Between them the three endpoints both give and leave out every field except the id: this one
    // leaves out the state, the next one the name, and the last one the flow and the device.
    machine.addEndpoint({.id = L"mic",
                         .name = L"Headset Microphone",
                         .flow = captureFlow,
                         .device = "headset",
                         .defaultFor = {consoleRole, communicationsRole}});
    machine.addEndpoint({.id = L"new",
                         .flow = captureFlow,
                         .state = disabledState,
                         .device = "headset",
                         .replaces = L"mic"});
    machine.addEndpoint({.id = L"rt", .name = L"Speakers", .defaultFor = {multimediaRole}});
    return machine;
}

// The capabilities are compared as raw bytes, which covers every member without naming it. That
// holds only while the type is plain data without padding, since padding bytes would take part in
// the comparison.
void expectSameCollection(const sim::HidCollectionDescription& read,
                          const sim::HidCollectionDescription& given) {
    EXPECT_EQ(std::memcmp(&read.capabilities, &given.capabilities, sizeof(given.capabilities)), 0);
    // A failed ASSERT returns from this helper alone, which keeps the loop from indexing past the
    // shorter list; the test itself goes on.
    ASSERT_EQ(read.linkCollections.size(), given.linkCollections.size());
    for (std::size_t i = 0; i < given.linkCollections.size(); ++i) {
        const sim::LinkCollection& r = read.linkCollections[i];
        const sim::LinkCollection& g = given.linkCollections[i];
        // A field added to LinkCollection goes unchecked until it is tied on both sides, in the
        // same place.
        EXPECT_EQ(std::tie(r.usagePage, r.usage, r.parent, r.collectionType, r.isAlias),
                  std::tie(g.usagePage, g.usage, g.parent, g.collectionType, g.isAlias));
    }
    EXPECT_EQ(std::tie(read.friendlyName, read.description, read.enumerator, read.problem),
              std::tie(given.friendlyName, given.description, given.enumerator, given.problem));
}

// Compares the plain fields in one go and then descends through the interfaces to their
// collections, pairing them by position, so a changed order counts as a difference.
void expectSameDescription(const sim::UsbDescription& read, const sim::UsbDescription& given) {
    EXPECT_EQ(std::tie(read.vendorId, read.productId, read.version, read.manufacturer, read.product,
                       read.serialNumber, read.indexedStrings, read.friendlyName, read.description,
                       read.composite),
              std::tie(given.vendorId, given.productId, given.version, given.manufacturer,
                       given.product, given.serialNumber, given.indexedStrings, given.friendlyName,
                       given.description, given.composite));
    ASSERT_EQ(read.interfaces.size(), given.interfaces.size());
    for (std::size_t i = 0; i < given.interfaces.size(); ++i) {
        const sim::UsbInterfaceDescription& r = read.interfaces[i];
        const sim::UsbInterfaceDescription& g = given.interfaces[i];
        EXPECT_EQ(std::tie(r.number, r.description), std::tie(g.number, g.description));
        ASSERT_EQ(r.collections.size(), g.collections.size());
        for (std::size_t c = 0; c < g.collections.size(); ++c)
            expectSameCollection(r.collections[c], g.collections[c]);
    }
}

// Ties everything but the faults, which are compared one by one below after their number has been
// checked.
void expectSameService(const sim::ServiceSetup& read, const sim::ServiceSetup& given) {
    EXPECT_EQ(std::tie(read.name, read.displayName, read.state, read.stopUs, read.startUs,
                       read.waitHintMs, read.checkPointUs, read.hangs, read.exitCode,
                       read.dependsOn),
              std::tie(given.name, given.displayName, given.state, given.stopUs, given.startUs,
                       given.waitHintMs, given.checkPointUs, given.hangs, given.exitCode,
                       given.dependsOn));
    ASSERT_EQ(read.faults.size(), given.faults.size());
    for (std::size_t i = 0; i < given.faults.size(); ++i) {
        const sim::ServiceFault& r = read.faults[i];
        const sim::ServiceFault& g = given.faults[i];
        EXPECT_EQ(std::tie(r.call, r.error, r.skip, r.count),
                  std::tie(g.call, g.error, g.skip, g.count));
    }
}

void expectSameEndpoint(const sim::EndpointSetup& read, const sim::EndpointSetup& given) {
    EXPECT_EQ(std::tie(read.id, read.name, read.flow, read.state, read.device, read.defaultFor,
                       read.replaces),
              std::tie(given.id, given.name, given.flow, given.state, given.device,
                       given.defaultFor, given.replaces));
}

// The scenario reader takes from the written scenario what the builder was given.
TEST(ScenarioWriter, WritesWhatTheScenarioReaderReadsBack) {
    // Has to outlive the comparisons: its own settings are the expected side of each of them.
    MachineBuilder machine = describedMachine();
    const QJsonObject written = machine.scenario();
    expectSameDescription(sim::UsbDescriptionReader::read(written["devices"][0].toObject()),
                          machine.device("headset").setup.description);
    const sim::ServicesSetup services = sim::ServiceReader::read(written);
    EXPECT_EQ(services.elevated, machine.settings().services.elevated);
    // Guards the access to element 0 below, as describedMachine() adds exactly one service.
    ASSERT_EQ(services.services.size(), 1u);
    expectSameService(services.services[0], machine.settings().services.services[0]);
    // The list holds the name of the machine's one device, which two of the endpoints refer to.
    const auto endpoints = sim::EndpointReader::read(written, {"headset"});
    ASSERT_EQ(endpoints.size(), machine.settings().endpoints.size());
    for (std::size_t i = 0; i < endpoints.size(); ++i)
        expectSameEndpoint(endpoints[i], machine.settings().endpoints[i]);
}

} // namespace
