#pragma once

namespace sim {

// Access wanted for an opened handle and access granted to later opens.
struct OpenMode {
    bool read = false;
    bool write = false;
    bool shareRead = false;
    bool shareWrite = false;
};

} // namespace sim
