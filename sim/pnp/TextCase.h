#pragma once

#include <string>
#include <string_view>

namespace sim {

// Device paths and instance IDs are ASCII and compare without regard to letter case.
bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b);
std::wstring toLower(std::wstring_view text);

} // namespace sim
