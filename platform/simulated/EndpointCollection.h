/*
 * Declares the collection object that EndpointEnumerator hands out, which holds its own endpoint
 * list.
 */
#pragma once

#include "platform/CoreAudio.h"
#include "platform/simulated/ComObject.h"
#include "sim/machine/Machine.h"

#include <memory>
#include <vector>

namespace platform::simulated {

// The endpoints one enumeration found, as they were then.
class EndpointCollection final : public ComObject<IMMDeviceCollection> {
public:
    EndpointCollection(std::shared_ptr<sim::Machine> machine,
                       std::vector<sim::AudioEndpoints::Endpoint> endpoints);

    HRESULT STDMETHODCALLTYPE GetCount(UINT* pcDevices) override;
    HRESULT STDMETHODCALLTYPE Item(UINT nDevice, IMMDevice** ppDevice) override;

private:
    // Not used by the collection itself, but passed to each EndpointDevice, which needs it to look
    // up the current state.
    const std::shared_ptr<sim::Machine> machine_;
    const std::vector<sim::AudioEndpoints::Endpoint> endpoints_;
};

} // namespace platform::simulated
