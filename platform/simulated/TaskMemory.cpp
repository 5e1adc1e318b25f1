/*
 * Hands wide strings to callers that free them through COM's task allocator.
 */
#include "platform/simulated/TaskMemory.h"

#include "platform/Com.h"

#include <cstring>

namespace platform::simulated {

LPWSTR taskMemoryCopy(const std::wstring& text) {
    // In bytes: "ab" takes (2 + 1) * 2 = 6.
    const std::size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy)
        std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

} // namespace platform::simulated
