/*
 * Acts as a read-only property store holding at most one property, the friendly name, which may be
 * absent.
 */
#include "platform/simulated/EndpointProperties.h"

#include "platform/simulated/TaskMemory.h"

namespace platform::simulated {
namespace {

constexpr HRESULT accessDenied = static_cast<HRESULT>(0x80030005L); // STG_E_ACCESSDENIED

// A property key matches only if both its GUID and its number do.
bool operator==(REFPROPERTYKEY a, REFPROPERTYKEY b) {
    return a.fmtid == b.fmtid && a.pid == b.pid;
}

} // namespace

EndpointProperties::EndpointProperties(std::optional<std::wstring> friendlyName)
    : friendlyName_(std::move(friendlyName)) {}

HRESULT EndpointProperties::GetCount(DWORD* cProps) {
    if (!cProps)
        return E_POINTER;
    *cProps = friendlyName_ ? 1 : 0;
    return S_OK;
}

HRESULT EndpointProperties::GetAt(DWORD iProp, PROPERTYKEY* pkey) {
    if (!pkey)
        return E_POINTER;
    // With one property at most, 0 is the only valid index, and only if there is a name.
    if (!friendlyName_ || iProp != 0)
        return E_INVALIDARG;
    *pkey = PKEY_DeviceInterface_FriendlyName;
    return S_OK;
}

// A property the store does not hold reads as an empty value, as the system's stores do.
HRESULT EndpointProperties::GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) {
    if (!pv)
        return E_POINTER;
    // Initialising first makes the value VT_EMPTY, which is what the caller gets for an unknown
    // key.
    PropVariantInit(pv);
    if (!friendlyName_ || !(key == PKEY_DeviceInterface_FriendlyName))
        return S_OK;
    pv->pwszVal = taskMemoryCopy(*friendlyName_);
    if (!pv->pwszVal)
        return E_OUTOFMEMORY;
    // The type is set only after the copy succeeds, so a failed allocation leaves an empty value
    // rather than a string type with a null pointer.
    pv->vt = VT_LPWSTR;
    return S_OK;
}

HRESULT EndpointProperties::SetValue(REFPROPERTYKEY, REFPROPVARIANT) {
    return accessDenied;
}

HRESULT EndpointProperties::Commit() {
    return accessDenied;
}

} // namespace platform::simulated
