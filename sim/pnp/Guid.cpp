/*
 * Formats a GUID as text; its 38 characters and the terminator fit the buffer of 40.
 */
#include "sim/pnp/Guid.h"

#include <cwchar>

namespace sim {

std::wstring Guid::text() const {
    wchar_t buffer[40];
    std::swprintf(buffer, std::size(buffer), L"{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  data1, data2, data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                  data4[6], data4[7]);
    return buffer;
}

} // namespace sim
