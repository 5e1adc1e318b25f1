// The sizes and offsets of the records the program hands to the system, checked while compiling:
// our declarations against the documented layouts, which the system headers have on Windows.

#include "platform/DeviceFiles.h"
#include "platform/DeviceManagement.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"

#include <cstddef>

namespace {

constexpr bool is64Bit = sizeof(void*) == 8;

static_assert(sizeof(BOOL) == 4 && sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4);
static_assert(sizeof(ULONG_PTR) == sizeof(void*) && sizeof(SIZE_T) == sizeof(void*));
static_assert(sizeof(GUID) == 16);

static_assert(sizeof(OVERLAPPED) == (is64Bit ? 32 : 20));
static_assert(offsetof(OVERLAPPED, InternalHigh) == sizeof(void*));
static_assert(offsetof(OVERLAPPED, hEvent) == (is64Bit ? 24 : 16));
static_assert(sizeof(SECURITY_ATTRIBUTES) == (is64Bit ? 24 : 12));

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
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) == 4);
// What cbSize of the detail record is set to: 6 on 32-bit Windows, 8 on 64-bit.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == (is64Bit ? 8 : 4 + sizeof(WCHAR)));

} // namespace
