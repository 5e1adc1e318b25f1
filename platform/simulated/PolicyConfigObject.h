/*
 * Implements the policy interface on top of ComObject with one working call, which changes the
 * default endpoint of the machine given at construction. The reserved calls just answer E_NOTIMPL.
 */
#pragma once

#include "platform/PolicyConfig.h"
#include "platform/simulated/ComObject.h"
#include "sim/machine/Machine.h"

#include <memory>

namespace platform::simulated {

// The audio policy configuration object: sets the machine's default endpoints.
class PolicyConfigObject final : public ComObject<IPolicyConfigVista, IID_IPolicyConfigVista> {
public:
    explicit PolicyConfigObject(std::shared_ptr<sim::Machine> machine);

    // The reserved calls take no parameters, so they serve as placeholders and touch neither
    // arguments nor the machine.
    HRESULT STDMETHODCALLTYPE reserved4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(LPCWSTR wszDeviceId, ERole eRole) override;

private:
    // Shared ownership keeps the machine alive as long as this object, even when
    // MachineAccess::install has put another one in place.
    const std::shared_ptr<sim::Machine> machine_;
};

} // namespace platform::simulated
