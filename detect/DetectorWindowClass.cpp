#include "detect/DetectorWindowClass.h"

#include "platform/KernelObjects.h"
#include "platform/ProcessModules.h"
#include "platform/RpcRuntime.h"

#include <mutex>

namespace detect {

namespace {

// A new UUID's text, a name no other part of the process uses; failing that, the program's file
// name with the tick count, and failing that a fixed name.
std::wstring windowClassName() {
    UUID uuid{};
    const RPC_STATUS created = UuidCreate(&uuid);
    RPC_WSTR text = nullptr;
    if ((created == RPC_S_OK || created == RPC_S_UUID_LOCAL_ONLY) &&
        UuidToStringW(&uuid, &text) == RPC_S_OK) {
        std::wstring name(reinterpret_cast<const wchar_t*>(text));
        RpcStringFreeW(&text);
        return name;
    }
    WCHAR module[MAX_PATH]{};
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return L"{DDC33CE2-9A53-4031-9DBE-6DD064BEAAD6}";
    const std::wstring path(module, length);
    return path.substr(path.rfind(L'\\') + 1) + L"_" + std::to_wstring(GetTickCount());
}

bool registerWindowClass(HINSTANCE module, const std::wstring& name, WNDPROC procedure) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    if (GetClassInfoExW(module, name.c_str(), &info))
        return true;
    info = {};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = procedure;
    // Room for the detector's pointer: 4 bytes in the 32-bit program, 8 in a 64-bit one.
    info.cbWndExtra = sizeof(void*);
    info.hInstance = module;
    info.lpszClassName = name.c_str();
    return RegisterClassExW(&info) != 0;
}

} // namespace

std::optional<std::wstring> DetectorWindowClass(HINSTANCE module, WNDPROC procedure) {
    static std::mutex lock;
    static std::optional<std::wstring> registered;
    const std::lock_guard guard(lock);
    if (!registered) {
        std::wstring name = windowClassName();
        if (registerWindowClass(module, name, procedure))
            registered = std::move(name);
    }
    return registered;
}

} // namespace detect
