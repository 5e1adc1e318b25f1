// The sizes and offsets of the records the program hands to the system, checked while compiling:
// our declarations against the documented layouts, which the system headers have on Windows.

#include "platform/Com.h"
#include "platform/DeviceFiles.h"
#include "platform/DeviceManagement.h"
#include "platform/DeviceNotifications.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "platform/ServiceControl.h"
#include "platform/WindowMessages.h"

#include <cstddef>

namespace {

// Pointer size decides between the two layouts below, since pointers and handles grow from 4 to 8
// bytes and bring padding with them.
constexpr bool is64Bit = sizeof(void*) == 8;

// LONG and ULONG stay at 4 bytes even where the compiler's own long has 8.
static_assert(sizeof(BOOL) == 4 && sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4);
static_assert(sizeof(ULONG_PTR) == sizeof(void*) && sizeof(SIZE_T) == sizeof(void*));
static_assert(sizeof(GUID) == 16);

// Two pointer-sized fields, 8 bytes of file offset and a handle: 8+8+8+8 = 32, or 4+4+8+4 = 20.
static_assert(sizeof(OVERLAPPED) == (is64Bit ? 32 : 20));
static_assert(offsetof(OVERLAPPED, InternalHigh) == sizeof(void*));
static_assert(offsetof(OVERLAPPED, hEvent) == (is64Bit ? 24 : 16));
static_assert(sizeof(SECURITY_ATTRIBUTES) == (is64Bit ? 24 : 12));

// The fields end at byte 10; alignment to 4 rounds the size up to 12.
static_assert(sizeof(HIDD_ATTRIBUTES) == 12);
static_assert(offsetof(HIDD_ATTRIBUTES, VersionNumber) == 8);
static_assert(sizeof(HIDP_CAPS) == 64);
static_assert(offsetof(HIDP_CAPS, NumberLinkCollectionNodes) == 44);
static_assert(sizeof(HIDP_LINK_COLLECTION_NODE) == (is64Bit ? 24 : 20));
static_assert(offsetof(HIDP_LINK_COLLECTION_NODE, UserContext) == 16);

static_assert(sizeof(SP_DEVINFO_DATA) == (is64Bit ? 32 : 28));
static_assert(offsetof(SP_DEVINFO_DATA, DevInst) == 20);
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == (is64Bit ? 32 : 28));
static_assert(offsetof(SP_DEVICE_INTERFACE_DATA, Flags) == 20);
// The path starts right behind cbSize, at 4, and not at the record's size of 6 or 8.
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) == 4);
// What cbSize of the detail record is set to: 6 on 32-bit Windows, 8 on 64-bit.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == (is64Bit ? 8 : 4 + sizeof(WCHAR)));

static_assert(sizeof(WNDCLASSEXW) == (is64Bit ? 80 : 48));
static_assert(offsetof(WNDCLASSEXW, cbWndExtra) == (is64Bit ? 20 : 16));
static_assert(offsetof(WNDCLASSEXW, lpszClassName) == (is64Bit ? 64 : 40));
// On 64-bit the fields end at 44 and the size is rounded up to 48; on 32-bit they fill 28 without
// padding.
static_assert(sizeof(MSG) == (is64Bit ? 48 : 28));
static_assert(offsetof(MSG, wParam) == (is64Bit ? 16 : 8));
static_assert(offsetof(MSG, time) == (is64Bit ? 32 : 16));
static_assert(offsetof(MSG, pt) == (is64Bit ? 36 : 20));

static_assert(sizeof(DEV_BROADCAST_HDR) == 12);
// The name's first character ends at 30, rounded up to 32, so the name starts at 28 and not at the
// size.
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32);
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) == 28);
// The handle needs 8-byte alignment on 64-bit, which moves it from 12 to 16 and the later fields
// with it.
static_assert(offsetof(DEV_BROADCAST_HANDLE, dbch_handle) == (is64Bit ? 16 : 12));
static_assert(offsetof(DEV_BROADCAST_HANDLE, dbch_eventguid) == (is64Bit ? 32 : 20));
static_assert(offsetof(DEV_BROADCAST_HANDLE, dbch_data) == (is64Bit ? 52 : 40));

static_assert(sizeof(SERVICE_STATUS) == 28);
static_assert(sizeof(SERVICE_STATUS_PROCESS) == 36);
// Two pointers and 28 bytes of status make 44 on 64-bit, rounded up to 48, and 36 on 32-bit.
static_assert(sizeof(ENUM_SERVICE_STATUSW) == (is64Bit ? 48 : 36));
static_assert(offsetof(ENUM_SERVICE_STATUSW, ServiceStatus) == 2 * sizeof(void*));

static_assert(sizeof(PROPERTYKEY) == 20);
static_assert(sizeof(PROPVARIANT) == (is64Bit ? 24 : 16));
static_assert(offsetof(PROPVARIANT, pwszVal) == 8);

} // namespace
