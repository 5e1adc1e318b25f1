#pragma once

// One line of an S37 patch file as it was read: at most maxLength characters, line end
// included, and whether the line went on past them.

#include <cstddef>

namespace cxaudio {

struct S37Line {
    static constexpr std::size_t maxLength = 524;

    char text[maxLength + 1] = {};
    std::size_t length = 0;
    // Characters past maxLength were dropped: the line is no record.
    bool overlong = false;

    void Clear();
    // Keeps what fits, always terminated.
    void Append(const char* characters, std::size_t count);
};

} // namespace cxaudio
