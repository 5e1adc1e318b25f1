/*
 * Checks the simulated audio endpoints through the COM interfaces that Windows programs use:
 * enumeration, names, states and default endpoints, and the rule that a thread must initialise COM
 * first. The fixture installs a fixed set of endpoints, enters an apartment and creates an
 * enumerator, which each test then queries. Some results are compared with the simulated machine's
 * own audio state, to show that a call through an interface really changed it.
 */
#include "platform/CoreAudio.h"
#include "platform/PolicyConfig.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/Endpoints.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Gives two active render endpoints, hs and rt, one disabled one and one for capture. The
// headset's endpoint is the default for rendering, whereas nothing makes mic a default; the tests
// count on both.
std::shared_ptr<sim::Machine> installEndpoints() {
    testsupport::MachineBuilder machine(1);
    machine.add(testsupport::plainDevice("headset", 0, 0));
    machine.addEndpoint(testsupport::headsetDefault(L"hs", L"Headset Earphone"));
    machine.addEndpoint({.id = L"off", .name = L"Old Speakers", .state = DEVICE_STATE_DISABLED});
    machine.addEndpoint({.id = L"rt", .name = L"Speakers (Realtek Audio)"});
    machine.addEndpoint({.id = L"mic", .flow = eCapture});
    return machine.install();
}

IMMDeviceEnumerator* createEnumerator() {
    IMMDeviceEnumerator* enumerator = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                               IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&enumerator)),
              S_OK);
    return enumerator;
}

// GetId hands over a string that the caller must free with CoTaskMemFree, so the text is copied
// before that.
std::wstring idOf(IMMDevice* endpoint) {
    LPWSTR id = nullptr;
    EXPECT_EQ(endpoint->GetId(&id), S_OK);
    std::wstring text(id);
    CoTaskMemFree(id);
    return text;
}

class CoreAudio : public testing::Test {
protected:
    void SetUp() override {
        machine = installEndpoints();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        enumerator = createEnumerator();
        ASSERT_NE(enumerator, nullptr);
    }
    // The enumerator is released while COM is still initialised on this thread; the reverse order
    // would use an object after its apartment has ended.
    void TearDown() override {
        enumerator->Release();
        CoUninitialize();
    }

    std::shared_ptr<sim::Machine> machine;
    IMMDeviceEnumerator* enumerator = nullptr;
};

TEST_F(CoreAudio, EnumeratesEndpointsOfAFlowByStateWithTheirNamesAndIds) {
    IMMDeviceCollection* collection = nullptr;
    ASSERT_EQ(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &collection), S_OK);
    UINT count = 0;
    ASSERT_EQ(collection->GetCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    IMMDevice* endpoint = nullptr;
    ASSERT_EQ(collection->Item(1, &endpoint), S_OK);
    EXPECT_EQ(idOf(endpoint), L"rt");
    IPropertyStore* properties = nullptr;
    ASSERT_EQ(endpoint->OpenPropertyStore(STGM_READ, &properties), S_OK);
    PROPVARIANT name;
    PropVariantInit(&name);
    ASSERT_EQ(properties->GetValue(PKEY_DeviceInterface_FriendlyName, &name), S_OK);
    ASSERT_EQ(name.vt, VT_LPWSTR);
    EXPECT_EQ(std::wstring(name.pwszVal), L"Speakers (Realtek Audio)");
    // Clearing frees the string and resets the type to VT_EMPTY, so the name has to be compared
    // before this.
    PropVariantClear(&name);
    EXPECT_EQ(name.vt, VT_EMPTY);
    properties->Release();
    endpoint->Release();
    // With a count of 2 the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(collection->Item(2, &endpoint), E_INVALIDARG);
    collection->Release();

    // 0xB is active (1), disabled (2) and unplugged (8) together. That adds the disabled endpoint
    // to hs and rt, making 3, while mic stays out because its flow is capture.
    ASSERT_EQ(enumerator->EnumAudioEndpoints(eRender, 0xB, &collection), S_OK);
    ASSERT_EQ(collection->GetCount(&count), S_OK);
    EXPECT_EQ(count, 3u);
    collection->Release();
}

TEST_F(CoreAudio, AHeadsetThatLeavesTakesItsEndpointsAndDefaultsAlong) {
    IMMDevice* endpoint = nullptr;
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, &endpoint), S_OK);
    EXPECT_EQ(idOf(endpoint), L"hs");

    // The endpoint object obtained earlier stays usable after the headset has gone and reports the
    // new state, while the default moves on to rt.
    machine->unplug("headset");
    DWORD state = 0;
    ASSERT_EQ(endpoint->GetState(&state), S_OK);
    EXPECT_EQ(state, DWORD{DEVICE_STATE_UNPLUGGED});
    endpoint->Release();
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, &endpoint), S_OK);
    EXPECT_EQ(idOf(endpoint), L"rt");
    endpoint->Release();

    // Plugging the headset back in does not return the default to it. The capture request fails
    // although mic is active, because being present is not the same as being the default.
    machine->plug("headset");
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint), S_OK);
    EXPECT_EQ(idOf(endpoint), L"rt");
    endpoint->Release();
    EXPECT_EQ(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &endpoint), E_NOTFOUND);
    EXPECT_EQ(endpoint, nullptr);
}

using SetDefaultEndpointEntry = HRESULT (*)(IPolicyConfigVista*, LPCWSTR, ERole);

TEST_F(CoreAudio, ThePolicyInterfaceSetsDefaultsThroughThe13thEntryOfItsTable) {
    IPolicyConfigVista* policy = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_PolicyConfigVistaClient, nullptr, CLSCTX_ALL,
                               IID_IPolicyConfigVista, reinterpret_cast<void**>(&policy)),
              S_OK);
    // A COM object starts with a pointer to its function table. Index 12 is the 13th entry,
    // counted from 0 with the three IUnknown methods first, and calling it directly pins the
    // table's layout, which a call by name would not.
    void** table = *reinterpret_cast<void***>(policy);
    const auto setDefault = reinterpret_cast<SetDefaultEndpointEntry>(table[12]);
    EXPECT_EQ(setDefault(policy, L"off", eCommunications), S_OK);
    EXPECT_EQ(policy->SetDefaultEndpoint(L"nosuchendpoint", eConsole), E_NOTFOUND);
    policy->Release();
    // Only the role that was named changes, and a disabled endpoint is accepted as its default.
    EXPECT_EQ(machine->audio().defaultEndpoint(0, eCommunications)->id, L"off");
    EXPECT_EQ(machine->audio().defaultEndpoint(0, eConsole)->id, L"hs");
}

TEST(ComApartments, ObjectsAreCreatedOnlyOnThreadsThatInitialisedCom) {
    installEndpoints();
    // A new thread is needed because COM is initialised per thread and this one must start without
    // it.
    std::thread([] {
        IUnknown* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // S_FALSE still counts as an initialisation, so two calls to CoUninitialize follow. The
        // refused change of apartment adds nothing to that count.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        object->Release();
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  CO_E_NOTINITIALIZED);
    }).join();
}

} // namespace
