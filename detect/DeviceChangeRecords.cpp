/*
 * Turns the raw record of a device-change message into a checked value. Both readers pass through
 * one header check, which compares the type and size before anything beyond the header is read.
 */
#include "detect/DeviceChangeRecords.h"

#include <algorithm>
#include <cstddef>

namespace detect {

namespace {

// Returns null for a null record, a wrong type or too small a size. The header's own size is
// tested before its type is read.
const DEV_BROADCAST_HDR* headerOf(LPARAM record, DWORD type, std::size_t neededSize) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(record);
    if (!header || header->dbch_size < sizeof(DEV_BROADCAST_HDR) ||
        header->dbch_devicetype != type || header->dbch_size < neededSize)
        return nullptr;
    return header;
}

} // namespace

std::optional<InterfaceRecord> interfaceRecordOf(LPARAM record) {
    constexpr std::size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    const auto* header = headerOf(record, DBT_DEVTYP_DEVICEINTERFACE, nameOffset);
    if (!header)
        return std::nullopt;
    const auto* entry = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    // The name runs past its declared one character, up to the record's size.
    const auto* name =
        reinterpret_cast<const wchar_t*>(reinterpret_cast<const std::byte*>(header) + nameOffset);
    // The name starts at byte 28, so a record of 33 bytes has room for (33 - 28) / 2 = 2
    // characters; the odd byte is dropped. A record of 28 bytes has room for none and yields an
    // empty name.
    const std::size_t room = (header->dbch_size - nameOffset) / sizeof(wchar_t);
    InterfaceRecord result{entry->dbcc_classguid,
                           std::wstring(name, std::find(name, name + room, L'\0'))};
    // A nameless interface cannot be identified, and would read as the end-of-enumeration mark.
    if (result.name.empty())
        return std::nullopt;
    return result;
}

std::optional<HANDLE> handleRecordOf(LPARAM record) {
    constexpr std::size_t handleEnd = offsetof(DEV_BROADCAST_HANDLE, dbch_handle) + sizeof(HANDLE);
    const auto* header = headerOf(record, DBT_DEVTYP_HANDLE, handleEnd);
    if (!header)
        return std::nullopt;
    return reinterpret_cast<const DEV_BROADCAST_HANDLE*>(header)->dbch_handle;
}

} // namespace detect
