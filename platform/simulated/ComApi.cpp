// COM on the simulated machine: apartments per thread, the classes the machine offers, task
// memory and property values.

#include "platform/Com.h"
#include "platform/CoreAudio.h"
#include "platform/PolicyConfig.h"

#include "platform/simulated/EndpointEnumerator.h"
#include "platform/simulated/MachineAccess.h"
#include "platform/simulated/PolicyConfigObject.h"

#include <cstdlib>

using namespace platform::simulated;

// These identifiers are matched by value in CoCreateInstance and QueryInterface, so a changed
// digit makes a class or interface impossible to find.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_MMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
const IID IID_IMMDeviceEnumerator = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
const PROPERTYKEY PKEY_DeviceInterface_FriendlyName = {
    {0x026E516E, 0xB814, 0x414B, {0x83, 0xCD, 0x85, 0x6D, 0x6F, 0xEF, 0x48, 0x22}}, 2};

namespace {

// The calling thread's COM initialisations and the concurrency model of the first.
struct Apartment {
    // While this is 0 the thread counts as not initialised and `model` has no meaning.
    ULONG initialisations = 0;
    DWORD model = COINIT_MULTITHREADED;
};

// thread_local gives every thread its own count: initialising COM on one thread does nothing for
// another.
Apartment& apartment() {
    thread_local Apartment state;
    return state;
}

// Takes over the reference the new object starts with. If QueryInterface succeeds, the caller's
// reference keeps the object alive after the Release; if it fails, the Release drops the last one
// and the object goes.
template <class Interface> HRESULT created(Interface* object, REFIID riid, LPVOID* ppv) {
    const HRESULT result = object->QueryInterface(riid, ppv);
    object->Release();
    return result;
}

} // namespace

// The first call on a thread fixes the model and returns S_OK, a second with the same model
// S_FALSE. Both count and each needs its CoUninitialize. A call with the other model fails without
// counting, so it must not be paired with one.
HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
    Apartment& current = apartment();
    // Only the apartment bit matters; other flags are dropped, so they cannot cause a false
    // mismatch.
    const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    if (current.initialisations == 0)
        current.model = model;
    else if (current.model != model)
        return RPC_E_CHANGED_MODE;
    return current.initialisations++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize() {
    Apartment& current = apartment();
    // The test keeps a surplus call from wrapping the unsigned count. Once it is back at 0, the
    // thread may choose another model.
    if (current.initialisations > 0)
        --current.initialisations;
}

// Checks the output pointer first and clears it, so every later failure leaves the caller with
// null rather than a stale pointer.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (apartment().initialisations == 0)
        return CO_E_NOTINITIALIZED;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    // The machine's classes are in-process servers.
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    if (rclsid == CLSID_MMDeviceEnumerator)
        return created(new EndpointEnumerator(MachineAccess::current()), riid, ppv);
    if (rclsid == CLSID_PolicyConfigVistaClient)
        return created(new PolicyConfigObject(MachineAccess::current()), riid, ppv);
    return REGDB_E_CLASSNOTREG;
}

// Plain malloc, so memory from here must go back through CoTaskMemFree, which accepts null as free
// does.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
    return std::malloc(cb);
}

void WINAPI CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}

HRESULT WINAPI PropVariantClear(PROPVARIANT* pvar) {
    if (!pvar)
        return S_OK;
    // The two string types hold task memory, so their pointer is freed before the reset below
    // loses it.
    if (pvar->vt == VT_LPWSTR || pvar->vt == VT_LPSTR)
        CoTaskMemFree(pvar->vt == VT_LPWSTR ? static_cast<LPVOID>(pvar->pwszVal)
                                            : static_cast<LPVOID>(pvar->pszVal));
    // Leaves the value empty, so clearing it a second time frees nothing.
    PropVariantInit(pvar);
    return S_OK;
}
