/*
 * Serves a fixed list of audio endpoints by index, creating a new device object for each request.
 */
#include "platform/simulated/EndpointCollection.h"

#include "platform/simulated/EndpointDevice.h"

namespace platform::simulated {

EndpointCollection::EndpointCollection(std::shared_ptr<sim::Machine> machine,
                                       std::vector<sim::AudioEndpoints::Endpoint> endpoints)
    : machine_(std::move(machine))
    , endpoints_(std::move(endpoints)) {}

HRESULT EndpointCollection::GetCount(UINT* pcDevices) {
    if (!pcDevices)
        return E_POINTER;
    *pcDevices = static_cast<UINT>(endpoints_.size());
    return S_OK;
}

HRESULT EndpointCollection::Item(UINT nDevice, IMMDevice** ppDevice) {
    if (!ppDevice)
        return E_POINTER;
    *ppDevice = nullptr;
    // Valid indexes run from 0 to the count less one, so an empty collection refuses even 0. On
    // refusal the output is already null.
    if (nDevice >= endpoints_.size())
        return E_INVALIDARG;
    return handOut<EndpointDevice>(ppDevice, machine_, endpoints_[nDevice]);
}

} // namespace platform::simulated
