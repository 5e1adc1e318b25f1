#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace sim {

// What the data packets since the last commit put into the download RAM: which bytes they
// covered and where each packet started, counted from the download buffer's start.
class AvneraDownload {
public:
    explicit AvneraDownload(std::size_t ramSize);

    std::size_t ramSize() const { return covered_.size(); }
    // Both take a range the caller has checked to lie inside the download RAM.
    void add(std::size_t offset, std::size_t count);
    bool covers(std::size_t offset, std::size_t count) const;
    // The first packet that starts outside [offset, offset + count), if any.
    std::optional<std::size_t> packetOutside(std::size_t offset, std::size_t count) const;
    void clear();

private:
    std::vector<bool> covered_;
    std::vector<std::size_t> packetStarts_;
};

} // namespace sim
