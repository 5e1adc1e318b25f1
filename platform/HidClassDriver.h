/*
 * Off Windows, declares the hid.dll types, status codes and functions that <hidsdi.h> supplies on
 * Windows, so the same calling code builds on both. An opened device handle is the starting point
 * for attributes, strings and reports. The HidP_ calls take no handle: they work on preparsed data
 * fetched from it with HidD_GetPreparsedData, which the caller gives back with
 * HidD_FreePreparsedData. HidD_ calls that can fail answer with a BOOLEAN, HidP_ calls with an
 * NTSTATUS, so the two families need different success tests.
 */
#pragma once

// The HID class driver's library (hid.dll): attributes, capabilities, link collections,
// feature and input reports over the control pipe, and device strings. Report buffers hold the
// report ID in their first byte.

#include "platform/WindowsTypes.h"

#ifdef _WIN32
// The header declares hid.dll's C functions without C linkage of its own.
extern "C" {
#include <hidsdi.h>
}
#else

typedef USHORT USAGE;
typedef USAGE* PUSAGE;
// Opaque: the struct is only named here, so callers can pass the pointer on but not look inside.
typedef struct _HIDP_PREPARSED_DATA* PHIDP_PREPARSED_DATA;

typedef struct _HIDD_ATTRIBUTES {
    // The caller sets this to sizeof(HIDD_ATTRIBUTES) before HidD_GetAttributes.
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
} HIDD_ATTRIBUTES, *PHIDD_ATTRIBUTES;

typedef struct _HIDP_CAPS {
    USAGE Usage;
    USAGE UsagePage;
    // The three report lengths are in bytes and include the report ID byte, so 8 bytes of data
    // give 9; 0 means the device has no report of that kind.
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    USHORT Reserved[17];
    USHORT NumberLinkCollectionNodes;
    USHORT NumberInputButtonCaps;
    USHORT NumberInputValueCaps;
    USHORT NumberInputDataIndices;
    USHORT NumberOutputButtonCaps;
    USHORT NumberOutputValueCaps;
    USHORT NumberOutputDataIndices;
    USHORT NumberFeatureButtonCaps;
    USHORT NumberFeatureValueCaps;
    USHORT NumberFeatureDataIndices;
} HIDP_CAPS, *PHIDP_CAPS;

typedef struct _HIDP_LINK_COLLECTION_NODE {
    USAGE LinkUsage;
    USAGE LinkUsagePage;
    // Parent, NextSibling and FirstChild are indices into the node array, not pointers; 0 ends a
    // chain, as node 0 is the top-level collection.
    USHORT Parent;
    USHORT NumberOfChildren;
    USHORT NextSibling;
    USHORT FirstChild;
    // The three bit-fields share one 32-bit ULONG: 8 + 1 + 23.
    ULONG CollectionType : 8;
    ULONG IsAlias : 1;
    ULONG Reserved : 23;
    PVOID UserContext;
} HIDP_LINK_COLLECTION_NODE, *PHIDP_LINK_COLLECTION_NODE;

// Success is not zero. Compare with this constant; a test against 0 would take success for
// failure.
#define HIDP_STATUS_SUCCESS ((NTSTATUS)0x00110000L)
#define HIDP_STATUS_INVALID_PREPARSED_DATA ((NTSTATUS)0xC0110001L)
#define HIDP_STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0110007L)

void WINAPI HidD_GetHidGuid(LPGUID HidGuid);
BOOLEAN WINAPI HidD_GetAttributes(HANDLE HidDeviceObject, PHIDD_ATTRIBUTES Attributes);
BOOLEAN WINAPI HidD_GetPreparsedData(HANDLE HidDeviceObject, PHIDP_PREPARSED_DATA* PreparsedData);
BOOLEAN WINAPI HidD_FreePreparsedData(PHIDP_PREPARSED_DATA PreparsedData);
NTSTATUS WINAPI HidP_GetCaps(PHIDP_PREPARSED_DATA PreparsedData, PHIDP_CAPS Capabilities);
// The length counts nodes, not bytes: the array's capacity going in, the number of nodes coming
// out.
NTSTATUS WINAPI HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE LinkCollectionNodes,
                                            PULONG LinkCollectionNodesLength,
                                            PHIDP_PREPARSED_DATA PreparsedData);
BOOLEAN WINAPI HidD_SetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer,
                               ULONG ReportBufferLength);
// The first byte chooses the report, so it must be set before the call, although the rest of the
// buffer is output.
BOOLEAN WINAPI HidD_GetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer,
                               ULONG ReportBufferLength);
BOOLEAN WINAPI HidD_GetInputReport(HANDLE HidDeviceObject, PVOID ReportBuffer,
                                   ULONG ReportBufferLength);
// For the string calls BufferLength is in bytes, so a wchar_t array passes its sizeof, not its
// element count.
BOOLEAN WINAPI HidD_GetManufacturerString(HANDLE HidDeviceObject, PVOID Buffer, ULONG BufferLength);
BOOLEAN WINAPI HidD_GetProductString(HANDLE HidDeviceObject, PVOID Buffer, ULONG BufferLength);
BOOLEAN WINAPI HidD_GetSerialNumberString(HANDLE HidDeviceObject, PVOID Buffer, ULONG BufferLength);
BOOLEAN WINAPI HidD_GetIndexedString(HANDLE HidDeviceObject, ULONG StringIndex, PVOID Buffer,
                                     ULONG BufferLength);

#endif
