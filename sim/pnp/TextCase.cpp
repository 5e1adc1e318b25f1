/*
 * Folds only the letters A to Z, without a locale, so other characters keep their value and a text
 * keeps its length.
 */
#include "sim/pnp/TextCase.h"

#include <algorithm>

namespace sim {
namespace {

wchar_t lower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

} // namespace

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    // Texts of different length are unequal; a prefix does not match.
    return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

std::wstring toLower(std::wstring_view text) {
    std::wstring result(text);
    std::ranges::transform(result, result.begin(), lower);
    return result;
}

} // namespace sim
