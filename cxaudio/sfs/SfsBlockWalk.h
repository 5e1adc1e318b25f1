#pragma once

// The walk over an SFS file system's structures, block by block, shared by the image scan and the
// flash's files: a structure is stepped over by its length, an ENCAPSULATION (whose content is
// walked) and an END by one block, any other content by one block. Every step moves on and no
// structure may run past the walk's end, so a walk ends whatever the blocks hold.

#include "cxaudio/sfs/SfsFormat.h"

#include <cstdint>
#include <functional>
#include <span>

namespace cxaudio {

class SfsBlockWalk {
public:
    // What a block starts with.
    struct Start {
        std::uint32_t tag = 0;
        std::uint16_t length = 0;
    };

    // Reads the start of a block: StatusOk, or the failure that ends the walk.
    using ReadStart = std::function<std::int32_t(std::uint32_t block, Start& start)>;
    // Told each block the walk stops at and how many blocks it moves past; false ends the walk.
    using Visit =
        std::function<bool(std::uint32_t block, const Start& start, std::uint32_t blocks)>;

    // Blocks from `first` up to `end`, which is not walked. A partial image keeps only the first
    // block of its padding.
    SfsBlockWalk(std::uint32_t first, std::uint32_t end, bool partialImage);

    // StatusOk when the walk reached its end or was ended by `visit`; 48 for a structure that
    // runs past the end, its length logged under `overrunText`; or the failure of a read.
    std::int32_t Run(const ReadStart& read, const Visit& visit, const char* overrunText) const;

    // How many blocks the walk moves past the structure.
    std::uint32_t StepOver(const Start& start) const;

    template <std::size_t size> static Start StartOf(std::span<const std::uint8_t, size> bytes) {
        return {SfsWord32<sfsTagOffset>(bytes), SfsWord16<sfsLengthOffset>(bytes)};
    }

private:
    const std::uint32_t first_;
    const std::uint32_t end_;
    const bool partialImage_;
};

} // namespace cxaudio
