// The functions and constants the program uses, as documented: checked while compiling, here
// against our declarations and on Windows against the system headers.

#include "platform/Com.h"
#include "platform/DeviceFiles.h"
#include "platform/DeviceManagement.h"
#include "platform/DeviceNotifications.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "platform/ProcessModules.h"
#include "platform/RpcRuntime.h"
#include "platform/RuntimeFiles.h"
#include "platform/ServiceControl.h"
#include "platform/WindowMessages.h"

#include <type_traits>

namespace {

// Holds only for exactly equal types. The address of a function carries its return type,
// parameters and, where the platform distinguishes them, calling convention, so a difference in
// any of these stops the build. Two names for one type count as equal, and parameters of equal
// type that have changed places go unnoticed.
template <class Declared, class Documented>
constexpr bool same = std::is_same_v<Declared, Documented>;

// Kernel objects, threads, waits and time.
static_assert(same<decltype(&CloseHandle), BOOL(WINAPI*)(HANDLE)>);
// The two BOOLs are manual reset and initial state, in that order. The type is the same with both
// swapped, so this check cannot catch a mix-up at a call.
static_assert(
    same<decltype(&CreateEventW), HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR)>);
static_assert(same<decltype(&SetEvent), BOOL(WINAPI*)(HANDLE)>);
static_assert(same<decltype(&ResetEvent), BOOL(WINAPI*)(HANDLE)>);
static_assert(same<decltype(&CreateMutexW), HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR)>);
static_assert(same<decltype(&ReleaseMutex), BOOL(WINAPI*)(HANDLE)>);
static_assert(same<decltype(&WaitForSingleObject), DWORD(WINAPI*)(HANDLE, DWORD)>);
// The handles are passed as a pointer to const, so an array of constant handles can be waited on
// without a cast.
static_assert(
    same<decltype(&WaitForMultipleObjects), DWORD(WINAPI*)(DWORD, const HANDLE*, BOOL, DWORD)>);
// The stack size is a SIZE_T and follows the pointer width, while the flags and the thread's ID
// stay 32 bits wide.
static_assert(
    same<decltype(&CreateThread), HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T,
                                                  LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD)>);
static_assert(same<decltype(&GetCurrentThreadId), DWORD(WINAPI*)()>);
static_assert(same<decltype(&GetExitCodeThread), BOOL(WINAPI*)(HANDLE, LPDWORD)>);
static_assert(same<decltype(&OpenThread), HANDLE(WINAPI*)(DWORD, BOOL, DWORD)>);
// This is the right a thread's handle needs for CancelSynchronousIo, which is checked further
// down; OpenThread takes it as its first argument.
static_assert(THREAD_TERMINATE == 1);
static_assert(same<decltype(&GetLastError), DWORD(WINAPI*)()>);
static_assert(same<decltype(&SetLastError), void(WINAPI*)(DWORD)>);
static_assert(same<decltype(&Sleep), void(WINAPI*)(DWORD)>);
static_assert(same<decltype(&GetTickCount), DWORD(WINAPI*)()>);
// The limit of 64 keeps the results of a wait apart: signalled objects give 0 to 63, abandoned
// mutexes 0x80 to 0xBF, and both ranges end below WAIT_TIMEOUT at 258. WAIT_FAILED and INFINITE
// share one value, but the first is a result and the second an argument. STILL_ACTIVE is an
// ordinary number too, so a thread that exits with 259 looks as if it were still running.
static_assert(MAXIMUM_WAIT_OBJECTS == 64 && WAIT_OBJECT_0 == 0 && WAIT_ABANDONED_0 == 0x80 &&
              WAIT_TIMEOUT == 258 && WAIT_FAILED == 0xFFFFFFFF && INFINITE == 0xFFFFFFFF &&
              STILL_ACTIVE == 259 && CREATE_SUSPENDED == 4 &&
              STACK_SIZE_PARAM_IS_A_RESERVATION == 0x10000);

// Device files and overlapped I/O.
static_assert(
    same<decltype(&CreateFileW),
         HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)>);
// ReadFile fills its buffer and WriteFile only reads it, hence LPVOID here and LPCVOID below. The
// DWORD limits one transfer to less than 4 GiB.
static_assert(
    same<decltype(&ReadFile), BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)>);
static_assert(
    same<decltype(&WriteFile), BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)>);
// The last BOOL chooses between waiting for the request and asking about it; without waiting, an
// unfinished request fails with ERROR_IO_INCOMPLETE.
static_assert(
    same<decltype(&GetOverlappedResult), BOOL(WINAPI*)(HANDLE, LPOVERLAPPED, LPDWORD, BOOL)>);
// CancelIo reaches only requests the calling thread issued, while CancelIoEx also reaches those of
// other threads and can pick a single one by its OVERLAPPED.
static_assert(same<decltype(&CancelIo), BOOL(WINAPI*)(HANDLE)>);
static_assert(same<decltype(&CancelIoEx), BOOL(WINAPI*)(HANDLE, LPOVERLAPPED)>);
// The handle is that of the blocked thread, not of a file. Both are HANDLE, so the compiler
// accepts either.
static_assert(same<decltype(&CancelSynchronousIo), BOOL(WINAPI*)(HANDLE)>);
// GENERIC_WRITE and FILE_FLAG_OVERLAPPED have the same value but belong to different arguments of
// CreateFileW, so exchanging them compiles. The share modes are bits that may be combined, as 1 |
// 2 for reading and writing; the values from CREATE_NEW to TRUNCATE_EXISTING are plain numbers of
// which a call takes one.
static_assert(GENERIC_READ == 0x80000000 && GENERIC_WRITE == 0x40000000 && FILE_SHARE_READ == 1 &&
              FILE_SHARE_WRITE == 2 && FILE_SHARE_DELETE == 4 && CREATE_NEW == 1 &&
              CREATE_ALWAYS == 2 && OPEN_EXISTING == 3 && OPEN_ALWAYS == 4 &&
              TRUNCATE_EXISTING == 5 && FILE_ATTRIBUTE_NORMAL == 0x80 &&
              FILE_FLAG_OVERLAPPED == 0x40000000 && MAX_PATH == 260);

// Ordinary files through the C runtime.
static_assert(same<decltype(&_wfopen), FILE* (*)(const wchar_t*, const wchar_t*)>);
// Offsets are long long because long has 32 bits on Windows and would end at 2 GiB.
static_assert(same<decltype(&_fseeki64), int (*)(FILE*, long long, int)>);
static_assert(same<decltype(&_ftelli64), long long (*)(FILE*)>);

// Error codes.
static_assert(ERROR_SUCCESS == 0 && ERROR_INVALID_FUNCTION == 1 && ERROR_FILE_NOT_FOUND == 2 &&
              ERROR_ACCESS_DENIED == 5 && ERROR_INVALID_HANDLE == 6 &&
              ERROR_NOT_ENOUGH_MEMORY == 8 && ERROR_INVALID_DATA == 13 && ERROR_GEN_FAILURE == 31 &&
              ERROR_SHARING_VIOLATION == 32 && ERROR_NOT_SUPPORTED == 50 &&
              ERROR_INVALID_PARAMETER == 87 && ERROR_INSUFFICIENT_BUFFER == 122 &&
              ERROR_MOD_NOT_FOUND == 126 && ERROR_PROC_NOT_FOUND == 127 &&
              ERROR_ALREADY_EXISTS == 183 && ERROR_NO_MORE_ITEMS == 259 && ERROR_NOT_OWNER == 288 &&
              ERROR_OPERATION_ABORTED == 995 && ERROR_IO_INCOMPLETE == 996 &&
              ERROR_IO_PENDING == 997 && ERROR_DEVICE_NOT_CONNECTED == 1167 &&
              ERROR_NOT_FOUND == 1168 && ERROR_CANCELLED == 1223 &&
              ERROR_INVALID_USER_BUFFER == 1784 && ERROR_NO_SUCH_DEVINST == 0xE000020B &&
              ERROR_INVALID_REG_PROPERTY == 0xE0000209);

// The HID class driver.
static_assert(same<decltype(&HidD_GetHidGuid), void(WINAPI*)(LPGUID)>);
// The HidD_ functions with a result return BOOLEAN, a single byte, and not the int-sized BOOL.
// Declared with BOOL, a caller could read bytes the function never set.
static_assert(same<decltype(&HidD_GetAttributes), BOOLEAN(WINAPI*)(HANDLE, PHIDD_ATTRIBUTES)>);
// The function hands out a pointer through its second argument. The caller owns that data and
// gives it back with HidD_FreePreparsedData, which takes the pointer itself and not its address.
static_assert(
    same<decltype(&HidD_GetPreparsedData), BOOLEAN(WINAPI*)(HANDLE, PHIDP_PREPARSED_DATA*)>);
static_assert(same<decltype(&HidD_FreePreparsedData), BOOLEAN(WINAPI*)(PHIDP_PREPARSED_DATA)>);
static_assert(same<decltype(&HidP_GetCaps), NTSTATUS(WINAPI*)(PHIDP_PREPARSED_DATA, PHIDP_CAPS)>);
// The PULONG works both ways: it brings in the number of nodes the array can hold and takes out
// the number there are.
static_assert(same<decltype(&HidP_GetLinkCollectionNodes),
                   NTSTATUS(WINAPI*)(PHIDP_LINK_COLLECTION_NODE, PULONG, PHIDP_PREPARSED_DATA)>);
// The buffer is not const even where it is only sent. Its first byte is the report ID, which the
// length includes.
static_assert(same<decltype(&HidD_SetFeature), BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG)>);
static_assert(same<decltype(&HidD_GetFeature), BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG)>);
static_assert(same<decltype(&HidD_GetInputReport), BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG)>);
static_assert(same<decltype(&HidD_GetManufacturerString), BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG)>);
static_assert(same<decltype(&HidD_GetProductString), BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG)>);
static_assert(same<decltype(&HidD_GetSerialNumberString), BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG)>);
// The string's index comes before the buffer, and the buffer's length last. Both are ULONG.
static_assert(
    same<decltype(&HidD_GetIndexedString), BOOLEAN(WINAPI*)(HANDLE, ULONG, PVOID, ULONG)>);
// Success is not zero here, so a test for 0 would take every success for a failure. The casts turn
// the unsigned literals into the negative values that the signed NTSTATUS holds for errors.
static_assert(HIDP_STATUS_SUCCESS == 0x00110000 &&
              HIDP_STATUS_INVALID_PREPARSED_DATA == static_cast<NTSTATUS>(0xC0110001) &&
              HIDP_STATUS_BUFFER_TOO_SMALL == static_cast<NTSTATUS>(0xC0110007));

// SetupAPI and the configuration manager.
static_assert(
    same<decltype(&SetupDiGetClassDevsW), HDEVINFO(WINAPI*)(const GUID*, PCWSTR, HWND, DWORD)>);
// The DWORD is an index that callers count up from 0 until the call fails with
// ERROR_NO_MORE_ITEMS; the class is passed again although the set was made for it.
static_assert(
    same<decltype(&SetupDiEnumDeviceInterfaces),
         BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD, PSP_DEVICE_INTERFACE_DATA)>);
// The detail record has a variable length because the path follows in it, so callers ask for the
// size first and then call again with a buffer that large.
static_assert(
    same<decltype(&SetupDiGetDeviceInterfaceDetailW),
         BOOL(WINAPI*)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_W,
                       DWORD, PDWORD, PSP_DEVINFO_DATA)>);
static_assert(
    same<decltype(&SetupDiEnumDeviceInfo), BOOL(WINAPI*)(HDEVINFO, DWORD, PSP_DEVINFO_DATA)>);
static_assert(same<decltype(&SetupDiGetDeviceInstanceIdW),
                   BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, PWSTR, DWORD, PDWORD)>);
// The property's number goes in as a DWORD and its registry type comes out through the first
// PDWORD; the second receives the size needed.
static_assert(same<decltype(&SetupDiGetDeviceRegistryPropertyW),
                   BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD)>);
static_assert(same<decltype(&SetupDiDestroyDeviceInfoList), BOOL(WINAPI*)(HDEVINFO)>);
// The CM_ functions return their own CONFIGRET codes, so their failures are read from the result
// and not from GetLastError.
static_assert(
    same<decltype(&CM_Locate_DevNodeW), CONFIGRET(WINAPI*)(PDEVINST, DEVINSTID_W, ULONG)>);
static_assert(same<decltype(&CM_Get_Parent), CONFIGRET(WINAPI*)(PDEVINST, DEVINST, ULONG)>);
// The size leaves out the terminator: an ID of 20 characters needs a buffer of 21.
static_assert(same<decltype(&CM_Get_Device_ID_Size), CONFIGRET(WINAPI*)(PULONG, DEVINST, ULONG)>);
static_assert(same<decltype(&CM_Get_Device_IDW), CONFIGRET(WINAPI*)(DEVINST, PWSTR, ULONG, ULONG)>);
static_assert(
    same<decltype(&CM_Get_DevNode_Status), CONFIGRET(WINAPI*)(PULONG, PULONG, DEVINST, ULONG)>);
static_assert(
    same<decltype(&CM_Get_DevNode_PropertyW),
         CONFIGRET(WINAPI*)(DEVINST, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, PULONG, ULONG)>);
// The result is that of a wait, so it is compared with WAIT_OBJECT_0 and WAIT_TIMEOUT and is no
// BOOL: 0 means that nothing is pending any more.
static_assert(same<decltype(&CMP_WaitNoPendingInstallEvents), DWORD(WINAPI*)(DWORD)>);
// The DIGCF_ and SPINT_ values are bits; the present interfaces of a class are asked for with 2 |
// 0x10, which is 0x12. The SPDRP_ values are plain numbers and must not be combined.
static_assert(DIGCF_DEFAULT == 1 && DIGCF_PRESENT == 2 && DIGCF_ALLCLASSES == 4 &&
              DIGCF_PROFILE == 8 && DIGCF_DEVICEINTERFACE == 0x10 && SPINT_ACTIVE == 1 &&
              SPINT_DEFAULT == 2 && SPINT_REMOVED == 4 && SPDRP_DEVICEDESC == 0 &&
              SPDRP_HARDWAREID == 1 && SPDRP_FRIENDLYNAME == 0x0C &&
              SPDRP_ENUMERATOR_NAME == 0x16 && REG_SZ == 1 && REG_MULTI_SZ == 7);
// The DEVNODE and DEVINST spellings are two names for one code, 5 and 0x0D, so a switch cannot
// have a case for both. The DN_ values are bits of the status, whereas the CM_PROB_ values are
// numbers that arrive separately, through the second PULONG of CM_Get_DevNode_Status.
static_assert(CR_SUCCESS == 0 && CR_INVALID_POINTER == 3 && CR_INVALID_FLAG == 4 &&
              CR_INVALID_DEVNODE == 5 && CR_INVALID_DEVINST == 5 && CR_NO_SUCH_DEVNODE == 0x0D &&
              CR_NO_SUCH_DEVINST == 0x0D && CR_BUFFER_SMALL == 0x1A &&
              CM_LOCATE_DEVNODE_NORMAL == 0 && CM_LOCATE_DEVNODE_PHANTOM == 1 &&
              DN_DRIVER_LOADED == 2 && DN_STARTED == 8 && DN_HAS_PROBLEM == 0x400 &&
              DN_PRIVATE_PROBLEM == 0x8000 && DN_WILL_BE_REMOVED == 0x40000 &&
              CM_PROB_FAILED_START == 0x0A && CM_PROB_DISABLED == 0x16 && CR_NO_SUCH_VALUE == 0x25);
// A list type is the base type with the list modifier added: 0x2000 + 0x12 = 0x2012.
static_assert(same<DEVPROPTYPE, ULONG> && same<DEVPROPID, ULONG> &&
              same<decltype(DEVPROPKEY::fmtid), GUID> &&
              same<decltype(DEVPROPKEY::pid), DEVPROPID> && DEVPROP_TYPE_EMPTY == 0 &&
              DEVPROP_TYPE_STRING == 0x12 && DEVPROP_TYPEMOD_LIST == 0x2000 &&
              DEVPROP_TYPE_STRING_LIST == 0x2012);

// The process and its modules.
static_assert(same<decltype(&GetCurrentProcess), HANDLE(WINAPI*)()>);
// There is no argument for the size needed: a result equal to the buffer's size means that the
// path was cut off.
static_assert(same<decltype(&GetModuleFileNameW), DWORD(WINAPI*)(HMODULE, LPWSTR, DWORD)>);
static_assert(same<decltype(&GetModuleHandleW), HMODULE(WINAPI*)(LPCWSTR)>);
static_assert(same<decltype(&LoadLibraryW), HMODULE(WINAPI*)(LPCWSTR)>);
static_assert(same<decltype(&FreeLibrary), BOOL(WINAPI*)(HMODULE)>);
// The name is a narrow string even though the module functions around it take wide ones, because
// exported names are stored that way.
static_assert(same<decltype(&GetProcAddress), FARPROC(WINAPI*)(HMODULE, LPCSTR)>);
// ProcessTest.cpp calls the function through a pointer of this same type, obtained at run time.
static_assert(same<decltype(&IsWow64Process), BOOL(WINAPI*)(HANDLE, PBOOL)>);

// Window classes, windows and the message loop.
static_assert(same<decltype(&RegisterClassExW), ATOM(WINAPI*)(const WNDCLASSEXW*)>);
static_assert(same<decltype(&GetClassInfoExW), BOOL(WINAPI*)(HINSTANCE, LPCWSTR, LPWNDCLASSEXW)>);
// The four ints are position and size. The final LPVOID reaches the window procedure in the
// creation message, which is how an object can be tied to its window.
static_assert(
    same<decltype(&CreateWindowExW), HWND(WINAPI*)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int,
                                                   int, HWND, HMENU, HINSTANCE, LPVOID)>);
static_assert(same<decltype(&DestroyWindow), BOOL(WINAPI*)(HWND)>);
static_assert(same<decltype(&DefWindowProcW), LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM)>);
static_assert(same<WNDPROC, LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM)>);
// The BOOL has three outcomes: positive for a message, 0 for WM_QUIT and -1 for an error, so a
// loop that only tests for non-zero runs on after a failure.
static_assert(same<decltype(&GetMessageW), BOOL(WINAPI*)(LPMSG, HWND, UINT, UINT)>);
static_assert(same<decltype(&DispatchMessageW), LRESULT(WINAPI*)(const MSG*)>);
// The target is a thread ID and not a handle; a thread without a message queue makes the call fail
// with ERROR_INVALID_THREAD_ID.
static_assert(same<decltype(&PostThreadMessageW), BOOL(WINAPI*)(DWORD, UINT, WPARAM, LPARAM)>);
static_assert(WM_QUIT == 0x12 && WM_DEVICECHANGE == 0x219 && ERROR_INVALID_WINDOW_HANDLE == 1400 &&
              ERROR_CANNOT_FIND_WND_CLASS == 1407 && ERROR_CLASS_ALREADY_EXISTS == 1410 &&
              ERROR_CLASS_DOES_NOT_EXIST == 1411 && ERROR_INVALID_INDEX == 1413 &&
              ERROR_INVALID_THREAD_ID == 1444);

// Device notifications.
static_assert(
    same<decltype(&RegisterDeviceNotificationW), HDEVNOTIFY(WINAPI*)(HANDLE, LPVOID, DWORD)>);
static_assert(same<decltype(&UnregisterDeviceNotification), BOOL(WINAPI*)(HDEVNOTIFY)>);
// 0 and 1 say whether the HANDLE is a window or a service. 4 is a flag that is added to either.
static_assert(DEVICE_NOTIFY_WINDOW_HANDLE == 0 && DEVICE_NOTIFY_SERVICE_HANDLE == 1 &&
              DEVICE_NOTIFY_ALL_INTERFACE_CLASSES == 4 && DBT_DEVICEARRIVAL == 0x8000 &&
              DBT_DEVICEQUERYREMOVE == 0x8001 && DBT_DEVICEQUERYREMOVEFAILED == 0x8002 &&
              DBT_DEVICEREMOVEPENDING == 0x8003 && DBT_DEVICEREMOVECOMPLETE == 0x8004 &&
              DBT_DEVTYP_DEVICEINTERFACE == 5 && DBT_DEVTYP_HANDLE == 6 &&
              BROADCAST_QUERY_DENY == 0x424D5144);

// The RPC runtime's UUIDs.
static_assert(same<decltype(&UuidCreate), RPC_STATUS(RPC_ENTRY*)(UUID*)>);
// The runtime allocates the string, and RpcStringFreeW releases it. That function takes the
// address of the pointer so that it can clear it.
static_assert(same<decltype(&UuidToStringW), RPC_STATUS(RPC_ENTRY*)(UUID*, RPC_WSTR*)>);
static_assert(same<decltype(&RpcStringFreeW), RPC_STATUS(RPC_ENTRY*)(RPC_WSTR*)>);
// RPC_S_UUID_LOCAL_ONLY is not zero, yet a UUID was made; it is only not sure to be unique on
// other computers.
static_assert(RPC_S_OK == 0 && RPC_S_OUT_OF_MEMORY == 14 && RPC_S_INVALID_ARG == 87 &&
              RPC_S_UUID_NO_ADDRESS == 1739 && RPC_S_UUID_LOCAL_ONLY == 1824);

// The service control manager.
static_assert(same<decltype(&OpenSCManagerW), SC_HANDLE(WINAPI*)(LPCWSTR, LPCWSTR, DWORD)>);
static_assert(same<decltype(&OpenServiceW), SC_HANDLE(WINAPI*)(SC_HANDLE, LPCWSTR, DWORD)>);
// The record is passed as bytes with its size, so callers cast it, and a wrong size shows only at
// run time.
static_assert(same<decltype(&QueryServiceStatusEx),
                   BOOL(WINAPI*)(SC_HANDLE, SC_STATUS_TYPE, LPBYTE, DWORD, LPDWORD)>);
static_assert(same<decltype(&ControlService), BOOL(WINAPI*)(SC_HANDLE, DWORD, LPSERVICE_STATUS)>);
// The two LPDWORDs at the end are the bytes needed and the number of records, in that order;
// swapped, they would still compile.
static_assert(
    same<decltype(&EnumDependentServicesW),
         BOOL(WINAPI*)(SC_HANDLE, DWORD, LPENUM_SERVICE_STATUSW, DWORD, LPDWORD, LPDWORD)>);
static_assert(same<decltype(&StartServiceW), BOOL(WINAPI*)(SC_HANDLE, DWORD, LPCWSTR*)>);
static_assert(same<decltype(&CloseServiceHandle), BOOL(WINAPI*)(SC_HANDLE)>);
// Equal numbers here belong to different arguments or fields: 0x10 is both the right to start and
// the type of a service with its own process, and 1 stands for a stop control, an active service
// and a stopped state alike. SERVICE_STATE_ALL is the two filters together, 1 | 2.
static_assert(SC_MANAGER_CONNECT == 1 && SC_MANAGER_ALL_ACCESS == 0xF003F &&
              SERVICE_QUERY_STATUS == 4 && SERVICE_ENUMERATE_DEPENDENTS == 8 &&
              SERVICE_START == 0x10 && SERVICE_STOP == 0x20 && SERVICE_ALL_ACCESS == 0xF01FF &&
              SERVICE_CONTROL_STOP == 1 && SERVICE_ACTIVE == 1 && SERVICE_INACTIVE == 2 &&
              SERVICE_STATE_ALL == 3 && SERVICE_STOPPED == 1 && SERVICE_START_PENDING == 2 &&
              SERVICE_STOP_PENDING == 3 && SERVICE_RUNNING == 4 &&
              SERVICE_WIN32_OWN_PROCESS == 0x10 && SERVICE_WIN32_SHARE_PROCESS == 0x20 &&
              SERVICE_ACCEPT_STOP == 1 && SC_STATUS_PROCESS_INFO == 0);
static_assert(ERROR_INVALID_LEVEL == 124 && ERROR_MORE_DATA == 234 &&
              ERROR_DEPENDENT_SERVICES_RUNNING == 1051 && ERROR_INVALID_SERVICE_CONTROL == 1052 &&
              ERROR_SERVICE_ALREADY_RUNNING == 1056 && ERROR_SERVICE_DOES_NOT_EXIST == 1060 &&
              ERROR_SERVICE_CANNOT_ACCEPT_CTRL == 1061 && ERROR_SERVICE_NOT_ACTIVE == 1062);

// COM.
static_assert(same<decltype(&CoInitializeEx), HRESULT(WINAPI*)(LPVOID, DWORD)>);
static_assert(same<decltype(&CoUninitialize), void(WINAPI*)()>);
static_assert(same<decltype(&CoCreateInstance),
                   HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*)>);
// Memory that COM functions hand to the caller is released with CoTaskMemFree, not with free or
// delete.
static_assert(same<decltype(&CoTaskMemAlloc), LPVOID(WINAPI*)(SIZE_T)>);
static_assert(same<decltype(&CoTaskMemFree), void(WINAPI*)(LPVOID)>);
static_assert(same<decltype(&PropVariantClear), HRESULT(WINAPI*)(PROPVARIANT*)>);
// Failures have the top bit set and are negative as HRESULTs, hence the casts; S_FALSE is 1 and
// counts as a success, so results are tested by sign and not against S_OK alone. CLSCTX_ALL is a
// set of bits, 1 | 2 | 4 | 0x10. The VT_ numbers are decimal here, unlike most constants above.
static_assert(S_OK == 0 && S_FALSE == 1 && E_NOTIMPL == static_cast<HRESULT>(0x80004001) &&
              E_NOINTERFACE == static_cast<HRESULT>(0x80004002) &&
              E_POINTER == static_cast<HRESULT>(0x80004003) &&
              E_FAIL == static_cast<HRESULT>(0x80004005) &&
              E_OUTOFMEMORY == static_cast<HRESULT>(0x8007000E) &&
              E_INVALIDARG == static_cast<HRESULT>(0x80070057) &&
              CO_E_NOTINITIALIZED == static_cast<HRESULT>(0x800401F0) &&
              RPC_E_CHANGED_MODE == static_cast<HRESULT>(0x80010106) &&
              REGDB_E_CLASSNOTREG == static_cast<HRESULT>(0x80040154) &&
              CLASS_E_NOAGGREGATION == static_cast<HRESULT>(0x80040110) &&
              COINIT_APARTMENTTHREADED == 2 && COINIT_MULTITHREADED == 0 && CLSCTX_ALL == 0x17 &&
              STGM_READ == 0 && VT_EMPTY == 0 && VT_I4 == 3 && VT_UI4 == 19 && VT_LPSTR == 30 &&
              VT_LPWSTR == 31);

} // namespace
