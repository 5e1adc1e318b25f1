/*
 * Lets the same COM code build on Windows and elsewhere. With _WIN32 the system headers supply
 * everything; otherwise the declarations below stand in under the same names. Apart from
 * PropVariantInit the functions are just declared, so a build that calls them has to link
 * definitions.
 */
#pragma once

// COM as the program uses it: result codes, IUnknown, apartments, object creation, task
// memory and property values.

#include "platform/WindowsTypes.h"

#ifdef _WIN32
#include <objbase.h>
#include <propidl.h>
#else

typedef LONG HRESULT;
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef unsigned short VARTYPE;

#define STDMETHODCALLTYPE
// Tests the sign, so S_FALSE counts as success; comparing with S_OK would not accept it.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Puts a Win32 code into facility 7 and sets the failure bit: 0x57 becomes 0x80070057, which is
// E_INVALIDARG. Zero stays S_OK, and a value that is already negative passes unchanged. The
// argument is evaluated more than once, so it should have no side effects.
#define HRESULT_FROM_WIN32(x)                                                                      \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x)&0x0000FFFF) | (7 << 16) | 0x80000000)))

#define S_OK ((HRESULT)0L)
#define S_FALSE ((HRESULT)1L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)

typedef enum tagCOINIT {
    COINIT_APARTMENTTHREADED = 0x2,
    // Being zero, this cannot be tested as a bit; it is the absence of COINIT_APARTMENTTHREADED.
    COINIT_MULTITHREADED = 0x0,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_ALL                                                                                 \
    (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define STGM_READ 0x00000000L

// The order of the methods is the binary interface and must not change. There is no virtual
// destructor: objects end through Release, not delete.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

extern const IID IID_IUnknown;

typedef struct _tagpropertykey {
    GUID fmtid;
    DWORD pid;
} PROPERTYKEY;
typedef const PROPERTYKEY& REFPROPERTYKEY;

enum VARENUM { VT_EMPTY = 0, VT_I4 = 3, VT_UI4 = 19, VT_LPSTR = 30, VT_LPWSTR = 31 };

typedef struct tagBLOB {
    ULONG cbSize;
    BYTE* pBlobData;
} BLOB;

// The blob member gives the record its documented size: 24 bytes on 64-bit Windows.
typedef struct tagPROPVARIANT {
    // Says which union member holds the value, such as lVal for VT_I4 or pwszVal for VT_LPWSTR.
    // Reading another member misinterprets the bytes.
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        ULONG ulVal;
        LPSTR pszVal;
        LPWSTR pwszVal;
        BLOB blob;
    };
} PROPVARIANT;
typedef const PROPVARIANT& REFPROPVARIANT;

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void WINAPI CoUninitialize();
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                REFIID riid, LPVOID* ppv);
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
void WINAPI CoTaskMemFree(LPVOID pv);

// Zeroing sets vt to VT_EMPTY, so a later PropVariantClear finds nothing to free.
inline void PropVariantInit(PROPVARIANT* pvar) {
    *pvar = PROPVARIANT{};
}
HRESULT WINAPI PropVariantClear(PROPVARIANT* pvar);

#endif
