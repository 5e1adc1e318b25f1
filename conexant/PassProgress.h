#pragma once

#include <cstdint>

namespace conexant {

// Turns the byte counts a patch reports into percent of its total. A patch may run in passes
// (write, then verify), each counting from zero again: the second pass goes on from where the
// first ended.
class PassProgress {
public:
    explicit PassProgress(std::uint32_t totalBytes);

    // The percent after `reportedBytes`, at most 100; 0 while the total is unknown.
    int percentAfter(std::uint32_t reportedBytes);

private:
    std::uint64_t total;
    std::uint64_t position = 0;
    std::uint64_t lastPosition = 0;
    std::uint64_t passOffset = 0;
    bool inLaterPass = false;
};

} // namespace conexant
