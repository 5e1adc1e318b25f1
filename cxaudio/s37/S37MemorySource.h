#pragma once

// Record lines held by the caller, each a terminated text with or without its line end.

#include "cxaudio/s37/S37LineSource.h"

#include <cstdint>

namespace cxaudio {

class S37MemorySource : public S37LineSource {
public:
    S37MemorySource(const char* const* lines, std::uint32_t count);

    Read Next(S37Line& line) override;

private:
    const char* const* lines_;
    std::uint32_t count_;
    std::uint32_t next_ = 0;
};

} // namespace cxaudio
