/*
 * Finds audio endpoints on the machine by direction and state, by default role or by ID, and wraps
 * the results in COM objects. Each query reads the machine's current endpoints, and the results
 * share ownership of the machine, so they can outlive the enumerator.
 */
#include "platform/simulated/EndpointEnumerator.h"

#include "platform/simulated/EndpointCollection.h"
#include "platform/simulated/EndpointDevice.h"

namespace platform::simulated {

EndpointEnumerator::EndpointEnumerator(std::shared_ptr<sim::Machine> machine)
    : machine_(std::move(machine)) {}

HRESULT EndpointEnumerator::EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                               IMMDeviceCollection** ppDevices) {
    // Any bit outside the known states is refused, as is a flow beyond eAll.
    if (dataFlow < eRender || dataFlow > eAll || (dwStateMask & ~DWORD{DEVICE_STATEMASK_ALL}) != 0)
        return E_INVALIDARG;
    std::vector<sim::AudioEndpoints::Endpoint> endpoints;
    // eAll is answered with two queries, so render endpoints come before capture endpoints in the
    // collection's indexes.
    for (const int flow : {eRender, eCapture}) {
        if (dataFlow == eAll || dataFlow == flow) {
            const auto found = machine_->audio().endpoints(flow, dwStateMask);
            endpoints.insert(endpoints.end(), found.begin(), found.end());
        }
    }
    return handOut<EndpointCollection>(ppDevices, machine_, std::move(endpoints));
}

HRESULT EndpointEnumerator::GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role,
                                                    IMMDevice** ppEndpoint) {
    if (!ppEndpoint)
        return E_POINTER;
    *ppEndpoint = nullptr;
    // eAll is allowed when enumerating but not here, since a default belongs to one direction and
    // one role.
    if (dataFlow < eRender || dataFlow > eCapture || role < eConsole || role > eCommunications)
        return E_INVALIDARG;
    const auto endpoint = machine_->audio().defaultEndpoint(dataFlow, role);
    // Valid arguments with no default endpoint give E_NOTFOUND, with the output already null.
    if (!endpoint)
        return E_NOTFOUND;
    return handOut<EndpointDevice>(ppEndpoint, machine_, *endpoint);
}

HRESULT EndpointEnumerator::GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) {
    if (!ppDevice || !pwstrId)
        return E_POINTER;
    *ppDevice = nullptr;
    // The lookup is by ID alone, without a state filter.
    const auto endpoint = machine_->audio().find(pwstrId);
    if (!endpoint)
        return E_NOTFOUND;
    return handOut<EndpointDevice>(ppDevice, machine_, *endpoint);
}

// Endpoint notifications are not offered: nothing of the program registers for them.
HRESULT EndpointEnumerator::RegisterEndpointNotificationCallback(IMMNotificationClient*) {
    return E_NOTIMPL;
}

HRESULT EndpointEnumerator::UnregisterEndpointNotificationCallback(IMMNotificationClient*) {
    return E_NOTIMPL;
}

} // namespace platform::simulated
