/*
 * Declares the device object that the enumerator and its collections hand out. Each one starts
 * with a single reference owned by whoever receives it, and deletes itself on the last Release.
 */
#pragma once

#include "platform/CoreAudio.h"
#include "platform/simulated/ComObject.h"
#include "sim/machine/Machine.h"

#include <memory>

namespace platform::simulated {

// One audio endpoint of the machine; its state is the endpoint's current one.
class EndpointDevice final : public ComObject<IMMDevice> {
public:
    EndpointDevice(std::shared_ptr<sim::Machine> machine, sim::AudioEndpoints::Endpoint endpoint);

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD dwClsCtx, PROPVARIANT* pActivationParams,
                                       void** ppInterface) override;
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD stgmAccess,
                                                IPropertyStore** ppProperties) override;
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* ppstrId) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD* pdwState) override;

private:
    // Shared ownership lets the device go on asking for its state after the enumerator or
    // collection that created it is released.
    const std::shared_ptr<sim::Machine> machine_;
    const sim::AudioEndpoints::Endpoint endpoint_;
};

} // namespace platform::simulated
