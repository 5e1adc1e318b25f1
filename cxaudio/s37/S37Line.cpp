/*
 * Builds up a line from one or more pieces, cutting at maxLength; once a character is dropped,
 * `overlong` stays set until Clear.
 */
#include "cxaudio/s37/S37Line.h"

#include <algorithm>
#include <cstring>

namespace cxaudio {

void S37Line::Clear() {
    length = 0;
    overlong = false;
    text[0] = '\0';
}

void S37Line::Append(const char* characters, std::size_t count) {
    const std::size_t kept = std::min(count, maxLength - length);
    std::memcpy(text + length, characters, kept);
    length += kept;
    text[length] = '\0';
    overlong = overlong || kept < count;
}

} // namespace cxaudio
