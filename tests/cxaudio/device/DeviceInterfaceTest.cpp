/*
 * Checks how a device object hands out its interfaces by name and how their references are
 * counted. The object and the interfaces got from it share one count: it starts at 1 for the
 * device pointer of the fixture, and a successful QueryInterface adds 1. AddRef and Release return
 * the new count, which is how the tests read it. Apart from the last test, which gives up the
 * device pointer on purpose, the tests bring the count back to 1 before they end.
 */
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/interfaces/ICxAudioHidDevI2C.h"
#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "testsupport/conexant/ConnectedChip.h"
#include "testsupport/machine/HidAccess.h"

#include <gtest/gtest.h>

#include <string>

using namespace cxaudio;
using conexant_machine::HidDevice;

namespace {

class DeviceInterfaces : public ConnectedChip {};

TEST_F(DeviceInterfaces, DeviceInterfaceIsFoundInAnyCase) {
    connect(HidDevice{});
    ICxAudioBase* found = device->QueryInterface("iCxAuDiOhIdDeV");
    EXPECT_EQ(found, static_cast<ICxAudioHidDev*>(device.get()));
    // The count is 1 from the creation and 2 after the query, so AddRef gives 3.
    EXPECT_EQ(device->AddRef(), 3);
    EXPECT_EQ(found->Release(), 2);
    EXPECT_EQ(device->Release(), 1);
}

TEST_F(DeviceInterfaces, DevicePathIsTheMainInterfaces) {
    connect(HidDevice{});
    ASSERT_NE(device->GetDevicePath(), nullptr);
    // Wrapped in a std::wstring to compare the characters and not the pointers.
    EXPECT_EQ(std::wstring(device->GetDevicePath()), testsupport::hidPaths(*machine).at(0));
}

TEST_F(DeviceInterfaces, UnknownNamesGiveNothingAndKeepTheCount) {
    connect(HidDevice{});
    // One name is a letter too long and the next one is cut short, so a match on a prefix would
    // show here.
    EXPECT_EQ(device->QueryInterface("ICxAudioHidDevX"), nullptr);
    EXPECT_EQ(device->QueryInterface("ICxAudioHid"), nullptr);
    EXPECT_EQ(device->QueryInterface(""), nullptr);
    EXPECT_EQ(device->QueryInterface(nullptr), nullptr);
    // A count of 2 shows that the four failed queries added no reference.
    EXPECT_EQ(device->AddRef(), 2);
    EXPECT_EQ(device->Release(), 1);
}

struct I2cCase {
    const char* name;
    HidDevice chip;
    bool hasI2c;
};

// The device search builds the class of the family it found; the CX2070x's have an I2C bus.
const I2cCase i2cCases[] = {
    {"Cx2070x", {"headset", 0x3F2A, 0x0A4F, 33, 37, "CHAN_2070x", {}}, true},
    {"Cx2089x", {"headset", 0x3F2A, 0x0A4F, 35, 39, "ANDRUS_2", {}}, true},
    {"Cx20562", {"headset", 0x3F2A, 0x0A4F, 3, 6, "CAT_V033", {}}, false},
    {"Cx2076x", {"headset", 0x3F2A, 0x0A4F, 3, 6, "TIKI_1", {}}, false},
};

class I2cInterface : public ConnectedChip, public testing::WithParamInterface<I2cCase> {};

TEST_P(I2cInterface, BelongsToTheCx2070xFamilies) {
    connect(GetParam().chip);
    ICxAudioBase* found = device->QueryInterface("ICXAUDIOHIDDEVI2C");
    // Stops on a mismatch either way. Families without the bus end the test just below, with no
    // reference taken.
    ASSERT_EQ(found != nullptr, GetParam().hasI2c);
    if (!found)
        return;
    // The interface counts on the object's one count and finds the object again.
    auto* i2c = static_cast<ICxAudioHidDevI2C*>(found);
    ICxAudioBase* back = i2c->QueryInterface("ICxAudioHidDev");
    EXPECT_EQ(back, static_cast<ICxAudioHidDev*>(device.get()));
    // Two queries have raised the count from 1 to 3, and AddRef makes it 4. The releases go
    // through all three pointers in turn, and each of them lowers the same count.
    EXPECT_EQ(i2c->AddRef(), 4);
    EXPECT_EQ(device->Release(), 3);
    EXPECT_EQ(back->Release(), 2);
    EXPECT_EQ(i2c->Release(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, I2cInterface, testing::ValuesIn(i2cCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceInterfaces, LastReleaseOfAQueriedInterfaceClosesTheHandles) {
    connect(HidDevice{});
    const std::wstring path = testsupport::hidPaths(*machine).at(0);
    // A share mode of 0 makes the open fail while another handle to the path is open, so it tells
    // whether the device still holds its handles.
    const auto openAlone = [&] {
        return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    };
    ICxAudioBase* found = device->QueryInterface("ICxAudioHidDev");
    ASSERT_NE(found, nullptr);
    // The smart pointer gives up the object here. Otherwise it would still point to an object that
    // the last release through the queried interface has ended.
    EXPECT_EQ(device.release()->Release(), 1);
    EXPECT_EQ(openAlone(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(found->Release(), 0);
    const HANDLE alone = openAlone();
    EXPECT_NE(alone, INVALID_HANDLE_VALUE);
    CloseHandle(alone);
}

} // namespace
