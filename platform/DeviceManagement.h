/*
 * Gives access to Windows device enumeration, with declarations of the same names for builds
 * without the system headers. A caller opens an information set, walks its devices or interfaces
 * by index, reads paths and registry properties, and destroys the set at the end. The DevInst of a
 * device found this way leads on to the CM_ functions, which walk to parents and read status and
 * properties. The two families report errors differently: the SetupDi functions through
 * GetLastError, the CM_ functions by their return value.
 */
#pragma once

// SetupAPI and the configuration manager: device information sets, device interfaces and
// their paths, registry properties of device nodes, the device tree, device node properties
// (the location paths), and pending driver installations.

#include "platform/WindowsTypes.h"

#ifdef _WIN32
#include <cfgmgr32.h>
#include <setupapi.h>
// No system library holds the property keys: they are defined, mergeable, where they are used.
#include <initguid.h>

#include <devpkey.h>
#else

typedef PVOID HDEVINFO;
typedef DWORD DEVINST;
typedef DEVINST* PDEVINST;
typedef WCHAR* DEVINSTID_W;
typedef DWORD CONFIGRET;
typedef ULONG DEVPROPTYPE, *PDEVPROPTYPE;
typedef ULONG DEVPROPID, *PDEVPROPID;
typedef GUID DEVPROPGUID, *PDEVPROPGUID;

typedef struct _DEVPROPKEY {
    DEVPROPGUID fmtid;
    DEVPROPID pid;
} DEVPROPKEY, *PDEVPROPKEY;

// The setup API's records are packed to 8 bytes on 64-bit systems and to 1 byte on 32-bit ones.
#if UINTPTR_MAX > 0xFFFFFFFFu
#pragma pack(push, 8)
#else
#pragma pack(push, 1)
#endif

// The caller sets cbSize to the size of the record before passing it in, and a wrong size is
// refused. The packing decides it: 4 + 16 + 4 + 8 = 32 bytes on 64-bit systems, 28 on 32-bit ones.
typedef struct _SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

typedef struct _SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

// A header for a path of variable length, which starts at offset 4 and runs past the declared
// array. cbSize is the size of this fixed record, not of the allocated buffer: 8 on 64-bit
// systems, and 6 on 32-bit ones, where the packing removes the padding.
typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[ANYSIZE_ARRAY];
} SP_DEVICE_INTERFACE_DETAIL_DATA_W, *PSP_DEVICE_INTERFACE_DETAIL_DATA_W;

#pragma pack(pop)

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
// Makes the class GUID passed to SetupDiGetClassDevsW an interface class; without it the GUID
// means a setup class.
#define DIGCF_DEVICEINTERFACE 0x00000010

#define SPINT_ACTIVE 0x00000001
#define SPINT_DEFAULT 0x00000002
#define SPINT_REMOVED 0x00000004

#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_HARDWAREID 0x00000001
#define SPDRP_FRIENDLYNAME 0x0000000C
#define SPDRP_ENUMERATOR_NAME 0x00000016

#define REG_SZ 1
// Several strings one after another, each with its terminator, and an empty string at the end.
#define REG_MULTI_SZ 7

#define ERROR_NO_SUCH_DEVINST ((DWORD)0xE000020B)
#define ERROR_INVALID_REG_PROPERTY ((DWORD)0xE0000209)

// These codes have their own numbering and must not be compared with Win32 error codes.
#define CR_SUCCESS 0x00000000
#define CR_INVALID_POINTER 0x00000003
#define CR_INVALID_FLAG 0x00000004
#define CR_INVALID_DEVNODE 0x00000005
// An alias of the same value, so a switch cannot have a case for both names.
#define CR_INVALID_DEVINST CR_INVALID_DEVNODE
#define CR_NO_SUCH_DEVNODE 0x0000000D
#define CR_NO_SUCH_DEVINST CR_NO_SUCH_DEVNODE
#define CR_BUFFER_SMALL 0x0000001A
#define CR_NO_SUCH_VALUE 0x00000025

#define CM_LOCATE_DEVNODE_NORMAL 0x00000000
// Also finds device nodes that are known to the system but not present now.
#define CM_LOCATE_DEVNODE_PHANTOM 0x00000001

#define DN_DRIVER_LOADED 0x00000002
#define DN_STARTED 0x00000008
// The problem number from CM_Get_DevNode_Status has a meaning when this bit is set.
#define DN_HAS_PROBLEM 0x00000400
#define DN_PRIVATE_PROBLEM 0x00008000
#define DN_WILL_BE_REMOVED 0x00040000

#define CM_PROB_FAILED_START 0x0000000A
#define CM_PROB_DISABLED 0x00000016

#define DEVPROP_TYPEMOD_LIST 0x00002000
#define DEVPROP_TYPE_EMPTY 0x00000000
#define DEVPROP_TYPE_STRING 0x00000012
// Combines the base type with the list modifier: 0x12 | 0x2000 = 0x2012. A comparison with
// DEVPROP_TYPE_STRING alone does not match it.
#define DEVPROP_TYPE_STRING_LIST (DEVPROP_TYPE_STRING | DEVPROP_TYPEMOD_LIST)

// Where the device sits on its buses, one path per bus description
// (PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2), ...): a DEVPROP_TYPE_STRING_LIST.
extern const DEVPROPKEY DEVPKEY_Device_LocationPaths;

// Failure is INVALID_HANDLE_VALUE, not null.
HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent,
                                     DWORD Flags);
// Called with MemberIndex 0, 1, 2 and so on until it returns FALSE; ERROR_NO_MORE_ITEMS then marks
// the normal end.
BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
// Usually called twice: first without a buffer, to learn RequiredSize in bytes from a call that
// fails with ERROR_INSUFFICIENT_BUFFER, then with a buffer of that size.
BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(
    HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
    PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
    DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData);
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                  PSP_DEVINFO_DATA DeviceInfoData);
// Sizes here count characters, while SetupDiGetDeviceRegistryPropertyW counts bytes.
BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        PWSTR DeviceInstanceId, DWORD DeviceInstanceIdSize,
                                        PDWORD RequiredSize);
BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet,
                                              PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);

CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
// The length leaves out the terminator, so the buffer for CM_Get_Device_IDW needs one character
// more.
CONFIGRET WINAPI CM_Get_Device_ID_Size(PULONG pulLen, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst,
                                       ULONG ulFlags);
// PropertyBufferSize holds the buffer's bytes on entry and the property's bytes on return;
// CR_BUFFER_SMALL means the call is to be repeated with that size.
CONFIGRET WINAPI CM_Get_DevNode_PropertyW(DEVINST dnDevInst, const DEVPROPKEY* PropertyKey,
                                          DEVPROPTYPE* PropertyType, PBYTE PropertyBuffer,
                                          PULONG PropertyBufferSize, ULONG ulFlags);
// A timeout of 0 checks without waiting; WAIT_TIMEOUT then means that installations are still
// pending.
DWORD WINAPI CMP_WaitNoPendingInstallEvents(DWORD dwTimeout);

#endif
