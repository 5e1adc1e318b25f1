#pragma once

#include "platform/CoreAudio.h"
#include "platform/simulated/ComObject.h"

#include <optional>
#include <string>

namespace platform::simulated {

// An endpoint's property store opened for reading: its friendly name, if it has one.
class EndpointProperties final : public ComObject<IPropertyStore> {
public:
    explicit EndpointProperties(std::optional<std::wstring> friendlyName);

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* cProps) override;
    HRESULT STDMETHODCALLTYPE GetAt(DWORD iProp, PROPERTYKEY* pkey) override;
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) override;
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT propvar) override;
    HRESULT STDMETHODCALLTYPE Commit() override;

private:
    const std::optional<std::wstring> friendlyName_;
};

} // namespace platform::simulated
