#include "cxaudio/s37/S37MemorySource.h"

#include <cstring>

namespace cxaudio {

S37MemorySource::S37MemorySource(const char* const* lines, std::uint32_t count)
    : lines_(lines)
    , count_(count) {}

S37LineSource::Read S37MemorySource::Next(S37Line& line) {
    if (next_ == count_)
        return Read::End;
    line.Clear();
    // A missing line reads as an empty one; one character past the limit shows it overlong.
    if (const char* text = lines_[next_++])
        line.Append(text, strnlen(text, S37Line::maxLength + 1));
    return Read::Line;
}

} // namespace cxaudio
