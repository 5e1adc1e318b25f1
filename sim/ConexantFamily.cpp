/*
 * Holds the table of chip families, each with its report lengths, frame format and the layout of
 * its five memory types. The table is built once, on first use, from two layouts and two helpers
 * for short and long reports; kinds() and byKind() read it. likeCx20562() derives a further
 * variant from a family by taking over the parts of layout A that shape the frames.
 */
#include "sim/ConexantFamily.h"

#include <algorithm>

namespace sim {
namespace {

using Layout = std::array<ConexantMemoryType, 5>;

// One-letter names keep the rows of the tables below short enough to compare column by column.
constexpr std::uint8_t r = ConexantMemoryType::readable;
constexpr std::uint8_t w = ConexantMemoryType::writable;
constexpr std::uint8_t c = ConexantMemoryType::addressInControl;

// Memory types 0 (EEPROM), 1 (registers and RAM) and 2 to 4.
constexpr Layout layoutA{{
    {r, 0, 0x1FFF, 0x2000, 0x1FFF, 8, 9, 1, 1, 4, 2},
    {r | w, 0, 0x1BFF, 0x1C00, 0x1FFF, 8, 9, 1, 1, 4, 2},
    {r, 0x1C00, 0x7BFF, 0x6000, 0x1FFF, 8, 9, 1, 1, 4, 2},
    {r | w | c, 0, 0x27FF, 0x2800, 0x1FFF, 8, 9, 2, 2, 3, 1},
    {r | c, 0, 0x27FF, 0x2800, 0x1FFF, 8, 9, 2, 2, 3, 1},
}};

// Memory types 0 to 2 carry up to 32 bytes here, from offset 5 of an output report and offset 1 of
// an input report, which fills 37 and 33 bytes. Types 3 and 4 carry one two-byte word.
constexpr Layout layoutB{{
    {r | w, 0, 0x1FFFF, 0x20000, 0x1FFFF, 4, 5, 1, 32, 5, 1},
    {r | w, 0, 0x27FF, 0x2800, 0xFFFF, 4, 5, 1, 32, 5, 1},
    {r, 0, 0x27FF, 0x2800, 0xFFFF, 4, 5, 1, 32, 5, 1},
    {r | w | c, 0, 0x27FF, 0x2800, 0xFFF, 4, 5, 2, 2, 4, 1},
    {r | c, 0, 0x27FF, 0x2800, 0xFFF, 4, 5, 2, 2, 4, 1},
}};

// Format 0 with checksum, answering writes; or format 1.
ConexantFamily shortReports(std::string kind, const Layout& layout) {
    // The values go by position, so a new or moved member of ConexantFamily has to be followed up
    // here and in longReports().
    return {std::move(kind), 0, true, true, 0x80, 0x40, 0x20, 3, 6, layout};
}

ConexantFamily longReports(std::string kind, std::uint16_t inputLength,
                           std::uint16_t outputLength) {
    return {std::move(kind), 1, false, false, 0x40, 0x80, 0x20, inputLength, outputLength, layoutB};
}

std::vector<ConexantFamily> families() {
    // The CX2076x's EEPROM takes writes; the CX20562's only through a RAM program of its own.
    Layout cx2076xLayout = layoutA;
    cx2076xLayout[0].access |= w;
    // Layout C is layout B for the chip: only the payload the program starts with differs.
    return {shortReports("cx20562", layoutA), longReports("cx2070x", 33, 37),
            longReports("cx2077x", 33, 37),   shortReports("cx2076x", cx2076xLayout),
            longReports("cx2085x", 33, 37),   longReports("cx2089x", 35, 39)};
}

// A static inside a function is set up on the first call, so the table is ready even for code that
// runs during static initialisation.
const std::vector<ConexantFamily>& all() {
    static const std::vector<ConexantFamily> table = families();
    return table;
}

} // namespace

const std::vector<std::string>& ConexantFamily::kinds() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& family : all())
            result.push_back(family.kind);
        return result;
    }();
    return names;
}

// The kind has to match exactly, including case. The caller gets a copy, which it can change
// without touching the table.
std::optional<ConexantFamily> ConexantFamily::byKind(const std::string& kind) {
    const auto it = std::ranges::find(all(), kind, &ConexantFamily::kind);
    if (it == all().end())
        return std::nullopt;
    return *it;
}

ConexantFamily ConexantFamily::likeCx20562() const {
    ConexantFamily like = *this;
    like.addressFormat = 0;
    like.answersWrites = true;
    like.checksum = true;
    like.inputReportLength = 3;
    like.outputReportLength = 6;
    for (std::size_t type = 0; type < like.memoryTypes.size(); ++type) {
        ConexantMemoryType& memoryType = like.memoryTypes[type];
        // The starting address, the default size and the report IDs stay those of the family
        // itself, as does the access of memory types 1 to 4.
        const ConexantMemoryType& cx20562 = layoutA[type];
        memoryType.highestAddress = cx20562.highestAddress;
        memoryType.width = cx20562.width;
        memoryType.largestPayload = cx20562.largestPayload;
        memoryType.outputPayloadOffset = cx20562.outputPayloadOffset;
        memoryType.inputPayloadOffset = cx20562.inputPayloadOffset;
    }
    // The EEPROM takes writes in this variant, unlike in layout A.
    like.memoryTypes[0].access = r | w;
    return like;
}

} // namespace sim
