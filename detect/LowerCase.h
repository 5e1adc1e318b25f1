#pragma once

#include <string>
#include <string_view>

namespace detect {

// Device paths, instance IDs and enumerator names compare without regard to the case of their
// ASCII letters; no other character changes.
std::wstring lowerCase(std::wstring_view text);
bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b);

} // namespace detect
