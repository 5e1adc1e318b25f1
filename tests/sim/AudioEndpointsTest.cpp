/*
 * Checks how a device's audio endpoints and the system's defaults change as it arrives, switches
 * to its bootloader and leaves. Each test builds the endpoints, reports arrivals by device name
 * and IDs, and then looks at endpoint states and defaults.
 */
#include "sim/audio/AudioEndpoints.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t active = 1;
constexpr std::uint32_t notPresent = 4;
constexpr std::uint32_t unplugged = 8;

TEST(AudioEndpoints, AHeadsetInItsBootloaderHasItsEndpointsUnpluggedAndLosesItsDefaults) {
    sim::AudioEndpoints audio(
        {{.id = L"hs", .name = L"Headset", .device = "headset", .defaultFor = {0, 1, 2}},
         {.id = L"rt", .name = L"Speakers"},
         {.id = L"mic", .flow = 1, .device = "headset", .defaultFor = {2}}});
    audio.deviceArrived("headset", 0x3F2A, 0x0A4F);
    // Arrives under other IDs without a deviceLeft call; the same device name ties it to its
    // endpoints.
    audio.deviceArrived("headset", 0x170D, 0x0100);
    EXPECT_EQ(audio.find(L"hs")->state, unplugged);
    EXPECT_EQ(audio.defaultEndpoint(0, 1)->id, L"rt");
    // The headset's microphone was the sole capture endpoint, so no other can take over.
    EXPECT_FALSE(audio.defaultEndpoint(1, 2));
    EXPECT_EQ(audio.endpoints(0, active).size(), 1u);

    audio.deviceArrived("headset", 0x3F2A, 0x0A4F);
    EXPECT_EQ(audio.find(L"hs")->state, active);
    // Coming back makes the endpoint active again but does not return the default to it.
    EXPECT_EQ(audio.defaultEndpoint(0, 0)->id, L"rt");
    const QJsonObject state = audio.state();
    EXPECT_EQ(state["initialDefaults"]["render"]["console"]["name"].toString(), "Headset");
    EXPECT_EQ(state["defaults"]["render"]["console"]["name"].toString(), "Speakers");
    EXPECT_TRUE(state["defaults"]["capture"]["communications"].isNull());
}

TEST(AudioEndpoints, ADeviceThatLeftHasItsNewEndpointsInPlaceOfTheOldOnes) {
    sim::AudioEndpoints audio(
        {{.id = L"hs", .name = L"Headphones", .device = "headset", .defaultFor = {0}},
         {.id = L"hs2", .name = L"Headphones", .device = "headset", .replaces = L"hs"},
         {.id = L"rt", .name = L"Speakers"}});
    audio.deviceArrived("headset", 0x3F2A, 0x0A4F);
    // A replacement stays absent until its device has been away once.
    EXPECT_EQ(audio.find(L"hs2")->state, notPresent);
    audio.deviceArrived("headset", 0x170D, 0x0100);
    EXPECT_EQ(audio.find(L"hs")->state, notPresent);
    EXPECT_EQ(audio.find(L"hs2")->state, unplugged);
    EXPECT_EQ(audio.defaultEndpoint(0, 0)->id, L"rt");

    audio.deviceArrived("headset", 0x3F2A, 0x0A4F);
    audio.deviceLeft("headset");
    audio.deviceArrived("headset", 0x3F2A, 0x0A4F);
    // The old endpoint stays gone for good, and its replacement now follows the device.
    EXPECT_EQ(audio.find(L"hs")->state, notPresent);
    EXPECT_EQ(audio.find(L"hs2")->state, active);
}

} // namespace
