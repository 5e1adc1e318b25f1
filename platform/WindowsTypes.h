/*
 * Gives the other platform headers one vocabulary of integer types, handles, records and error
 * codes on either kind of system. The integer types are chosen by width rather than by the C name
 * Windows uses, so that records and casts keep their sizes on a 64-bit system. Handles are either
 * plain void* or distinct pointer types made by DECLARE_HANDLE. Apart from the GUID comparisons,
 * it holds declarations only.
 */
#pragma once

// Base types, records and error codes of the Windows API, as the program uses them. On Windows
// they come from the system headers; elsewhere they are declared here, with the documented
// names, values and layouts (wide strings are wchar_t).

#ifdef _WIN32
#include <windows.h>
#else

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define ANYSIZE_ARRAY 1
// Makes each handle a pointer to a struct of its own, so that the compiler rejects one kind where
// another is expected. The struct's member is never meant to be used.
#define DECLARE_HANDLE(name)                                                                       \
    struct name##__ {                                                                              \
        int unused;                                                                                \
    };                                                                                             \
    typedef struct name##__* name

typedef int BOOL;
typedef unsigned char BOOLEAN;
typedef unsigned char BYTE;
typedef unsigned char UCHAR;
typedef char CHAR;
typedef unsigned short USHORT;
typedef unsigned short WORD;
typedef int INT;
typedef unsigned int UINT;
// int, not long: long is 64 bits wide on 64-bit Linux, while Windows keeps LONG, ULONG and DWORD
// at 32.
typedef int LONG;
typedef unsigned int ULONG;
typedef unsigned int DWORD;
typedef wchar_t WCHAR;
typedef std::intptr_t INT_PTR;
// Wide enough for a pointer, unlike LONG, so pointers can travel in message parameters and window
// bytes.
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
typedef std::size_t SIZE_T;
// Signed, so error codes of the form 0xC....... are negative.
typedef LONG NTSTATUS;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef USHORT* PUSHORT;
typedef ULONG* PULONG;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWCHAR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;

DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
DECLARE_HANDLE(HWND);

// Only a placeholder signature: cast the pointer to the function's real type before calling it.
typedef INT_PTR(WINAPI* FARPROC)();

typedef struct _GUID {
    unsigned int Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
} GUID;
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
typedef const GUID& REFGUID;

// Compares field by field, with the cheap integer fields first, and reads the last eight bytes
// only when those agree.
inline bool operator==(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i])
            return false;
    }
    return true;
}
inline bool operator!=(REFGUID a, REFGUID b) {
    return !(a == b);
}

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Must stay in place and untouched until the operation it was passed to has completed, since the
// result is written into it.
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    // The file position is split into two 32-bit halves: 5 GiB, 0x140000000, is OffsetHigh 1 and
    // Offset 0x40000000.
    union {
        // An unnamed struct is an extension in C++; __extension__ keeps the compiler from warning
        // about it.
        __extension__ struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
// All bits set, not null. Some calls fail with this value and others with null, so check for the
// one the call uses.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFF
#define STATUS_PENDING ((DWORD)0x00000103L)
// 0x103 is 259, the same number as ERROR_NO_MORE_ITEMS; only the call it came from tells which is
// meant.
#define STILL_ACTIVE STATUS_PENDING

#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOT_OWNER 288L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_IO_INCOMPLETE 996L
#define ERROR_IO_PENDING 997L
#define ERROR_DEVICE_NOT_CONNECTED 1167L
#define ERROR_NOT_FOUND 1168L
#define ERROR_CANCELLED 1223L
#define ERROR_INVALID_USER_BUFFER 1784L

#endif
