/*
 * Declares the entry object for audio endpoint queries. Collections and devices are created from
 * it, each with its own reference count and a share in the machine. QueryInterface answers for
 * IID_IMMDeviceEnumerator as well as IUnknown, because the interface's ID is passed to ComObject.
 */
#pragma once

#include "platform/CoreAudio.h"
#include "platform/simulated/ComObject.h"
#include "sim/machine/Machine.h"

#include <memory>

namespace platform::simulated {

// The Core Audio device enumerator over the machine's audio endpoints.
class EndpointEnumerator final : public ComObject<IMMDeviceEnumerator, IID_IMMDeviceEnumerator> {
public:
    explicit EndpointEnumerator(std::shared_ptr<sim::Machine> machine);

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                                 IMMDeviceCollection** ppDevices) override;
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role,
                                                      IMMDevice** ppEndpoint) override;
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) override;
    HRESULT STDMETHODCALLTYPE
    RegisterEndpointNotificationCallback(IMMNotificationClient* pClient) override;
    HRESULT STDMETHODCALLTYPE
    UnregisterEndpointNotificationCallback(IMMNotificationClient* pClient) override;

private:
    // Handed on to every collection and device, and keeps the machine alive while any of them
    // exists.
    const std::shared_ptr<sim::Machine> machine_;
};

} // namespace platform::simulated
