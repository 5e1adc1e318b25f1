#pragma once

// The process and its modules: the executable's path, functions resolved at run time, and
// whether the 32-bit process runs on 64-bit Windows.

#include "platform/WindowsTypes.h"

#ifndef _WIN32

HANDLE WINAPI GetCurrentProcess();
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process);

#endif
