#pragma once

// The detail of one device interface of a set: its path, fetched with the two calls the
// system asks for (size, then data).

#include "platform/DeviceManagement.h"

#include <cstdint>
#include <memory>

namespace cxaudio {

class InterfaceDetail {
public:
    // The log texts of each step, as each caller names them.
    struct Texts {
        std::uint32_t infoFlags;
        std::uint32_t errorFlags;
        const char* sizeQuery;
        const char* sizeQueryUnexpected;
        const char* sizeQueryFailed;
        // Logged with the size before allocating; null: not logged.
        const char* allocation;
        const char* noMemory;
        const char* fetch;
        const char* fetchFailed;
    };
    enum class Outcome { Fetched, Skipped, NoMemory };

    explicit InterfaceDetail(const Texts& texts);

    Outcome Fetch(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data);
    // Valid after Fetched, always terminated.
    const WCHAR* Path() const;

private:
    const Texts& texts_;
    // DWORDs, so that the record is aligned.
    std::unique_ptr<DWORD[]> buffer_;
};

} // namespace cxaudio
