/*
 * Keeps a flag per RAM byte and a list of packet starts; `add` feeds both, the two queries read
 * one each, and `clear` empties both together so that they describe the same packets.
 */
#include "sim/chips/avnera/AvneraDownload.h"

#include <algorithm>

namespace sim {

AvneraDownload::AvneraDownload(std::size_t ramSize)
    : covered_(ramSize, false) {}

void AvneraDownload::add(std::size_t offset, std::size_t count) {
    std::fill_n(covered_.begin() + static_cast<std::ptrdiff_t>(offset), count, true);
    packetStarts_.push_back(offset);
}

bool AvneraDownload::covers(std::size_t offset, std::size_t count) const {
    const auto first = covered_.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::all_of(first, first + static_cast<std::ptrdiff_t>(count), [](bool b) { return b; });
}

std::optional<std::size_t> AvneraDownload::packetOutside(std::size_t offset,
                                                         std::size_t count) const {
    const auto it = std::ranges::find_if(packetStarts_, [&](std::size_t start) {
        // Testing `start < offset` first keeps the unsigned subtraction from wrapping. For offset
        // 16 and count 8, start 23 lies inside and 24 outside.
        return start < offset || start - offset >= count;
    });
    return it == packetStarts_.end() ? std::nullopt : std::optional(*it);
}

void AvneraDownload::clear() {
    std::fill(covered_.begin(), covered_.end(), false);
    packetStarts_.clear();
}

} // namespace sim
