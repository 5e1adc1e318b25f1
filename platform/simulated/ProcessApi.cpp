// The process and its modules on the simulated machine.

#include "platform/ProcessModules.h"

#include "platform/simulated/MachineAccess.h"
#include "platform/simulated/ThreadState.h"
#include "sim/pnp/TextCase.h"

#include <algorithm>
#include <filesystem>
#include <string>

using namespace platform::simulated;

namespace {

// The modules a lookup can find: the program itself and kernel32.
HINSTANCE__ executableModule;
// The addresses of these two objects serve as module handles; their contents are not read.
HINSTANCE__ kernel32Module;

// A null name means the program itself. Otherwise the whole text must match, so a path that ends
// in kernel32.dll is not found.
HMODULE knownModule(LPCWSTR name) {
    if (!name)
        return &executableModule;
    const std::wstring_view text(name);
    return sim::equalsIgnoringCase(text, L"kernel32.dll") ||
                   sim::equalsIgnoringCase(text, L"kernel32")
               ? &kernel32Module
               : nullptr;
}

// GetProcAddress hands this out in place of IsWow64Process when the machine's query is set to
// fail, so the caller finds the function but gets no answer from it.
BOOL WINAPI failingIsWow64Process(HANDLE, PBOOL) {
    return failWith(ERROR_ACCESS_DENIED, FALSE);
}

} // namespace

HANDLE WINAPI GetCurrentProcess() {
    // The pseudo handle of the process, which is not an entry in a handle table. IsWow64Process
    // accepts no other value.
    return reinterpret_cast<HANDLE>(LONG_PTR{-1});
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    // A null module means the program. The kernel32 handle is refused here, since no path exists
    // for it.
    if (hModule && hModule != &executableModule)
        return failWith(ERROR_MOD_NOT_FOUND, DWORD{0});
    std::error_code error;
    const std::wstring path = std::filesystem::read_symlink("/proc/self/exe", error).wstring();
    // A size of 0 has to be turned away before nSize - 1, which would wrap around to a huge count.
    if (error || nSize == 0 || !lpFilename)
        return failWith(ERROR_INSUFFICIENT_BUFFER, DWORD{0});
    // A path that does not fit is cut, still terminated, and reported as nSize.
    const std::size_t count = std::min<std::size_t>(path.size(), nSize - 1);
    std::copy_n(path.begin(), count, lpFilename);
    lpFilename[count] = L'\0';
    // With a path of 20 characters, nSize 10 copies 9 and returns 10, while nSize 21 copies all
    // and returns 20.
    if (count < path.size())
        return failWith(ERROR_INSUFFICIENT_BUFFER, nSize);
    ThreadState::current().lastError = ERROR_SUCCESS;
    return static_cast<DWORD>(count);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    const HMODULE module = knownModule(lpModuleName);
    return module ? module : failWith(ERROR_MOD_NOT_FOUND, HMODULE{nullptr});
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    if (!lpLibFileName)
        return failWith(ERROR_INVALID_PARAMETER, HMODULE{nullptr});
    // No reference count is kept: loading is a lookup, and FreeLibrary just checks the handle.
    return GetModuleHandleW(lpLibFileName);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    return hLibModule == &kernel32Module || hLibModule == &executableModule
               ? TRUE
               : failWith(ERROR_INVALID_HANDLE, FALSE);
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    using Query = sim::ProcessFacts::Wow64Query;
    const Query query = MachineAccess::current()->processFacts().wow64Query;
    // The function name is compared with its case, unlike module names. Query::Missing makes the
    // lookup fail as on a system without the function.
    if (hModule != &kernel32Module || !lpProcName ||
        std::string_view(lpProcName) != "IsWow64Process" || query == Query::Missing)
        return failWith(ERROR_PROC_NOT_FOUND, FARPROC{nullptr});
    // Through void(*)(): the generic function pointer, so the casts say what they mean.
    const auto function = query == Query::Failing ? &failingIsWow64Process : &IsWow64Process;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// TRUE in the result means a 32-bit program on 64-bit Windows, so the answer follows from the
// machine's windows64 alone.
BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process) {
    if (hProcess != GetCurrentProcess() || !Wow64Process)
        return failWith(ERROR_INVALID_PARAMETER, FALSE);
    *Wow64Process = MachineAccess::current()->processFacts().windows64 ? TRUE : FALSE;
    return TRUE;
}
