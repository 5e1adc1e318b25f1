#include "system/DefaultEndpointKeeper.h"

#include "platform/PolicyConfig.h"
#include "system/ComPtr.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace {

constexpr DWORD restorableStates =
    DEVICE_STATE_ACTIVE | DEVICE_STATE_DISABLED | DEVICE_STATE_UNPLUGGED;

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

// The recording side names endpoints by their leading words: "2- Headset Earphone" becomes
// "Headset Earphone", "Speakers (USB Audio)" becomes "Speakers ".
std::wstring normalizedName(const std::wstring& name) {
    static const QRegularExpression pattern(QStringLiteral("(?:\\d*[- ]*)([A-Za-z ]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(QString::fromStdWString(name)).captured(1).toStdWString();
}

void setDefaultEndpoint(LPCWSTR id, int role) {
    ComPtr<IPolicyConfigVista> policy;
    if (SUCCEEDED(CoCreateInstance(CLSID_PolicyConfigVistaClient, nullptr, CLSCTX_ALL,
                                   IID_IPolicyConfigVista, policy.putVoid())))
        policy->SetDefaultEndpoint(id, static_cast<ERole>(role));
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
        if (const auto name = friendlyName(endpoint.get()))
            defaults.emplace(normalizedName(*name), role);
    }
    return defaults;
}

// The first endpoint whose whole name equals a recorded one takes all the roles recorded
// under that name.
void DefaultEndpointKeeper::restoreDefaults(Defaults defaults, EDataFlow flow) {
    const ComPtr<IMMDeviceEnumerator> enumerator = createEnumerator();
    if (!enumerator)
        return;
    ComPtr<IMMDeviceCollection> endpoints;
    UINT count = 0;
    if (FAILED(enumerator->EnumAudioEndpoints(flow, restorableStates, endpoints.put())) ||
        FAILED(endpoints->GetCount(&count)))
        return;
    for (UINT i = 0; i < count && !defaults.empty(); ++i) {
        ComPtr<IMMDevice> endpoint;
        if (FAILED(endpoints->Item(i, endpoint.put())))
            continue;
        const auto name = friendlyName(endpoint.get());
        if (!name)
            continue;
        const auto [first, last] = defaults.equal_range(*name);
        LPWSTR id = nullptr;
        if (first == last || FAILED(endpoint->GetId(&id)))
            continue;
        for (auto it = first; it != last; ++it)
            setDefaultEndpoint(id, it->second);
        CoTaskMemFree(id);
        defaults.erase(first, last);
    }
}
