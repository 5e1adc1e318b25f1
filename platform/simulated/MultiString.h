#pragma once

#include <string>
#include <vector>

namespace platform::simulated {

// Strings as the system lists them in one buffer: each ends in a NUL, and one more NUL ends the
// list.
inline std::wstring multiString(const std::vector<std::wstring>& strings) {
    std::wstring list;
    for (const auto& text : strings)
        list += text + L'\0';
    return list + L'\0';
}

} // namespace platform::simulated
