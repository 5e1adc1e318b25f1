#pragma once

#include "platform/DeviceNotifications.h"

#include <optional>
#include <string>

namespace detect {

// The records of WM_DEVICECHANGE messages, read with their sizes checked: nothing is read
// outside the size a record gives, and a name ends at its first NUL or at the record's end.

struct InterfaceRecord {
    GUID interfaceClass;
    std::wstring name;
};

// A device interface record with a name; empty for any other record.
std::optional<InterfaceRecord> interfaceRecordOf(LPARAM record);
// The handle of a handle record; empty for any other record.
std::optional<HANDLE> handleRecordOf(LPARAM record);

} // namespace detect
