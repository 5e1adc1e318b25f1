/*
 * Answers questions about one endpoint, taking name and ID from the copy made at creation but
 * asking the machine afresh for the state.
 */
#include "platform/simulated/EndpointDevice.h"

#include "platform/simulated/EndpointProperties.h"
#include "platform/simulated/TaskMemory.h"

namespace platform::simulated {

EndpointDevice::EndpointDevice(std::shared_ptr<sim::Machine> machine,
                               sim::AudioEndpoints::Endpoint endpoint)
    : machine_(std::move(machine))
    , endpoint_(std::move(endpoint)) {}

// Audio clients are not offered: the program only reads endpoints' names and IDs.
HRESULT EndpointDevice::Activate(REFIID, DWORD, PROPVARIANT*, void** ppInterface) {
    if (!ppInterface)
        return E_POINTER;
    *ppInterface = nullptr;
    return E_NOINTERFACE;
}

HRESULT EndpointDevice::OpenPropertyStore(DWORD stgmAccess, IPropertyStore** ppProperties) {
    if (stgmAccess != STGM_READ)
        return E_INVALIDARG;
    // The store gets only the name. handOut rejects a null output, so that is not tested here.
    return handOut<EndpointProperties>(ppProperties, endpoint_.name);
}

HRESULT EndpointDevice::GetId(LPWSTR* ppstrId) {
    if (!ppstrId)
        return E_POINTER;
    *ppstrId = taskMemoryCopy(endpoint_.id);
    return *ppstrId ? S_OK : E_OUTOFMEMORY;
}

HRESULT EndpointDevice::GetState(DWORD* pdwState) {
    if (!pdwState)
        return E_POINTER;
    // An endpoint that has since gone from the machine is no error: the call succeeds and reports
    // DEVICE_STATE_NOTPRESENT.
    const auto now = machine_->audio().find(endpoint_.id);
    *pdwState = now ? now->state : DWORD{DEVICE_STATE_NOTPRESENT};
    return S_OK;
}

} // namespace platform::simulated
