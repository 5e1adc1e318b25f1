#pragma once

// Records that callers hand to the library start with the size they declare: the library reads
// and fills no more than that, and no more than the record it knows.

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace cxaudio {

// How many bytes of `Record` the caller's record at `destination` takes.
template <typename Record> std::size_t DeclaredBytes(const void* destination) {
    std::uint32_t declared = 0;
    std::memcpy(&declared, destination, sizeof declared);
    return std::min<std::size_t>(declared, sizeof(Record));
}

// Copies `record` into the caller's record, if there is one, as far as it declares.
template <typename Record> void CopyToDeclaredSize(const Record& record, void* destination) {
    if (destination)
        std::memcpy(destination, &record, DeclaredBytes<Record>(destination));
}

} // namespace cxaudio
