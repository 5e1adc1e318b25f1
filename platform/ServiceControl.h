/*
 * Off Windows, declares the service control manager's handles, records, rights and functions.
 * Control runs from OpenSCManagerW to OpenServiceW, and the service handle then serves the query,
 * stop, enumerate and start calls, as far as the rights asked for on opening allow. Stopping and
 * starting are only requested by ControlService and StartServiceW: the service passes through a
 * pending state, so a caller that needs the outcome polls QueryServiceStatusEx until the state
 * settles.
 */
#pragma once

// The service control manager: opening services, their status and dependents, stopping and
// starting them.

#include "platform/WindowsTypes.h"

#ifndef _WIN32

// A type of its own, so passing a window or module handle here by mistake does not compile.
DECLARE_HANDLE(SC_HANDLE);
typedef SC_HANDLE* LPSC_HANDLE;

typedef enum _SC_STATUS_TYPE { SC_STATUS_PROCESS_INFO = 0 } SC_STATUS_TYPE;

typedef struct _SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;

// Begins with the same seven fields as SERVICE_STATUS and adds the process ID and flags. It is the
// record QueryServiceStatusEx writes for SC_STATUS_PROCESS_INFO.
typedef struct _SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;
    DWORD dwServiceFlags;
} SERVICE_STATUS_PROCESS, *LPSERVICE_STATUS_PROCESS;

typedef struct _ENUM_SERVICE_STATUSW {
    // Both strings lie in the buffer given to EnumDependentServicesW, behind the records, so they
    // are valid only as long as that buffer.
    LPWSTR lpServiceName;
    LPWSTR lpDisplayName;
    SERVICE_STATUS ServiceStatus;
} ENUM_SERVICE_STATUSW, *LPENUM_SERVICE_STATUSW;

#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_CREATE_SERVICE 0x0002
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004
#define SC_MANAGER_LOCK 0x0008
#define SC_MANAGER_QUERY_LOCK_STATUS 0x0010
#define SC_MANAGER_MODIFY_BOOT_CONFIG 0x0020
// The six manager rights above (together 0x3F) plus the standard rights 0xF0000.
#define SC_MANAGER_ALL_ACCESS 0xF003F

#define SERVICE_QUERY_CONFIG 0x0001
#define SERVICE_CHANGE_CONFIG 0x0002
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_ENUMERATE_DEPENDENTS 0x0008
#define SERVICE_START 0x0010
#define SERVICE_STOP 0x0020
#define SERVICE_PAUSE_CONTINUE 0x0040
#define SERVICE_INTERROGATE 0x0080
#define SERVICE_USER_DEFINED_CONTROL 0x0100
// The nine service rights above (together 0x1FF) plus the standard rights 0xF0000.
#define SERVICE_ALL_ACCESS 0xF01FF

#define SERVICE_CONTROL_STOP 0x00000001

#define SERVICE_ACTIVE 0x00000001
#define SERVICE_INACTIVE 0x00000002
// A filter made of bits: SERVICE_ACTIVE | SERVICE_INACTIVE, 1 | 2 = 3.
#define SERVICE_STATE_ALL 0x00000003

// Current states are plain numbers, not bits: 3 is SERVICE_STOP_PENDING, not a mix of 1 and 2.
// Compare them with ==.
#define SERVICE_STOPPED 0x00000001
#define SERVICE_START_PENDING 0x00000002
#define SERVICE_STOP_PENDING 0x00000003
#define SERVICE_RUNNING 0x00000004

#define SERVICE_WIN32_OWN_PROCESS 0x00000010
#define SERVICE_WIN32_SHARE_PROCESS 0x00000020
#define SERVICE_ACCEPT_STOP 0x00000001

#define ERROR_INVALID_LEVEL 124L
#define ERROR_MORE_DATA 234L
// ControlService fails with this when a stop is asked for while dependents still run, so those are
// enumerated and stopped first.
#define ERROR_DEPENDENT_SERVICES_RUNNING 1051L
#define ERROR_INVALID_SERVICE_CONTROL 1052L
#define ERROR_SERVICE_REQUEST_TIMEOUT 1053L
#define ERROR_SERVICE_ALREADY_RUNNING 1056L
#define ERROR_SERVICE_DOES_NOT_EXIST 1060L
#define ERROR_SERVICE_CANNOT_ACCEPT_CTRL 1061L
#define ERROR_SERVICE_NOT_ACTIVE 1062L

SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName,
                                DWORD dwDesiredAccess);
SC_HANDLE WINAPI OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess);
BOOL WINAPI QueryServiceStatusEx(SC_HANDLE hService, SC_STATUS_TYPE InfoLevel, LPBYTE lpBuffer,
                                 DWORD cbBufSize, LPDWORD pcbBytesNeeded);
BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus);
// cbBufSize is in bytes, and must cover the strings as well as the records. A buffer too small
// fails with ERROR_MORE_DATA and pcbBytesNeeded tells what is still needed, so callers usually ask
// once for the size and again for the data.
BOOL WINAPI EnumDependentServicesW(SC_HANDLE hService, DWORD dwServiceState,
                                   LPENUM_SERVICE_STATUSW lpServices, DWORD cbBufSize,
                                   LPDWORD pcbBytesNeeded, LPDWORD lpServicesReturned);
BOOL WINAPI StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCWSTR* lpServiceArgVectors);
// Closes manager and service handles alike; CloseHandle is not for these.
BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject);

#endif
