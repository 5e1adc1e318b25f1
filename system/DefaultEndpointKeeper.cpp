#include "system/DefaultEndpointKeeper.h"

#include "platform/PolicyConfig.h"
#include "system/ComPtr.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

namespace sysaudio {

namespace {

constexpr DWORD restorableStates =
    DEVICE_STATE_ACTIVE | DEVICE_STATE_DISABLED | DEVICE_STATE_UNPLUGGED;

struct Endpoint {
    std::wstring id;
    std::optional<std::wstring> name;
};

ComPtr<IMMDeviceEnumerator> createEnumerator() {
    ComPtr<IMMDeviceEnumerator> enumerator;
    CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                     enumerator.putVoid());
    return enumerator;
}

std::optional<std::wstring> friendlyName(IMMDevice* endpoint) {
    ComPtr<IPropertyStore> properties;
    if (FAILED(endpoint->OpenPropertyStore(STGM_READ, properties.put())))
        return std::nullopt;
    PROPVARIANT value;
    PropVariantInit(&value);
    std::optional<std::wstring> name;
    if (SUCCEEDED(properties->GetValue(PKEY_DeviceInterface_FriendlyName, &value)) &&
        value.vt == VT_LPWSTR && value.pwszVal)
        name = value.pwszVal;
    PropVariantClear(&value);
    return name;
}

std::optional<std::wstring> endpointId(IMMDevice* endpoint) {
    LPWSTR id = nullptr;
    if (FAILED(endpoint->GetId(&id)))
        return std::nullopt;
    std::wstring copy = id;
    CoTaskMemFree(id);
    return copy;
}

// An endpoint's name without the number Windows puts before a device's name when it installs
// the device anew: "Microphone (2- Orvane Headset One)" and "2- Headset Earphone" give
// "Microphone (Orvane Headset One)" and "Headset Earphone". Only that number goes: a first word
// that other endpoints share ("Microphone") tells nothing of which one it was.
std::wstring unnumberedName(const std::wstring& name) {
    static const QRegularExpression windowsNumber(QStringLiteral("(^|\\()\\d+- "));
    return QString::fromStdWString(name)
        .replace(windowsNumber, QStringLiteral("\\1"))
        .toStdWString();
}

// The endpoints that can be made the default, with their names where they have one.
std::vector<Endpoint> restorableEndpoints(EDataFlow flow) {
    std::vector<Endpoint> found;
    const ComPtr<IMMDeviceEnumerator> enumerator = createEnumerator();
    ComPtr<IMMDeviceCollection> endpoints;
    UINT count = 0;
    if (!enumerator ||
        FAILED(enumerator->EnumAudioEndpoints(flow, restorableStates, endpoints.put())) ||
        FAILED(endpoints->GetCount(&count)))
        return found;
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IMMDevice> endpoint;
        if (FAILED(endpoints->Item(i, endpoint.put())))
            continue;
        if (auto id = endpointId(endpoint.get()))
            found.push_back({std::move(*id), friendlyName(endpoint.get())});
    }
    return found;
}

// The ID of the one endpoint that matches; none when several do.
std::optional<std::wstring> onlyMatch(const std::vector<Endpoint>& endpoints,
                                      const std::function<bool(const Endpoint&)>& matches) {
    const auto first = std::ranges::find_if(endpoints, matches);
    if (first == endpoints.end() || std::any_of(std::next(first), endpoints.end(), matches))
        return std::nullopt;
    return first->id;
}

// By the recorded ID, else by the whole name, else by the name without Windows' number; a name
// that several endpoints carry chooses none of them.
std::optional<std::wstring> endpointFor(const std::wstring& id, const std::wstring& name,
                                        const std::vector<Endpoint>& endpoints) {
    const std::wstring unnumbered = unnumberedName(name);
    const std::function<bool(const Endpoint&)> rules[] = {
        [&](const Endpoint& e) { return !id.empty() && e.id == id; },
        [&](const Endpoint& e) { return e.name == name; },
        [&](const Endpoint& e) { return e.name && unnumberedName(*e.name) == unnumbered; },
    };
    for (const auto& rule : rules) {
        if (auto chosen = onlyMatch(endpoints, rule))
            return chosen;
    }
    return std::nullopt;
}

void setDefaultEndpoint(LPCWSTR id, ERole role) {
    ComPtr<IPolicyConfigVista> policy;
    if (SUCCEEDED(CoCreateInstance(CLSID_PolicyConfigVistaClient, nullptr, CLSCTX_ALL,
                                   IID_IPolicyConfigVista, policy.putVoid())))
        policy->SetDefaultEndpoint(id, role);
}

} // namespace

DefaultEndpointKeeper::DefaultEndpointKeeper()
    : renderDefaults(recordDefaults(eRender))
    , captureDefaults(recordDefaults(eCapture)) {}

DefaultEndpointKeeper::~DefaultEndpointKeeper() {
    restoreDefaults(renderDefaults, eRender);
    restoreDefaults(captureDefaults, eCapture);
}

DefaultEndpointKeeper::Defaults DefaultEndpointKeeper::recordDefaults(EDataFlow flow) {
    Defaults defaults;
    const ComPtr<IMMDeviceEnumerator> enumerator = createEnumerator();
    if (!enumerator)
        return defaults;
    for (const ERole role : {eConsole, eMultimedia, eCommunications}) {
        ComPtr<IMMDevice> endpoint;
        if (FAILED(enumerator->GetDefaultAudioEndpoint(flow, role, endpoint.put())) || !endpoint)
            continue;
        if (auto name = friendlyName(endpoint.get()))
            defaults.push_back({endpointId(endpoint.get()).value_or(L""), std::move(*name), role});
    }
    return defaults;
}

void DefaultEndpointKeeper::restoreDefaults(const Defaults& defaults, EDataFlow flow) {
    if (defaults.empty())
        return;
    const std::vector<Endpoint> endpoints = restorableEndpoints(flow);
    for (const RecordedDefault& recorded : defaults) {
        if (const auto id = endpointFor(recorded.id, recorded.name, endpoints))
            setDefaultEndpoint(id->c_str(), recorded.role);
    }
}

} // namespace sysaudio
