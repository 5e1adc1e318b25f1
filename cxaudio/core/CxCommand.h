#pragma once

// One command of the CX20805's command channel, and its reply in the same form: 60 bytes of
// little-endian words.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace cxaudio {

struct CxCommand {
    static constexpr std::uint32_t maxDataWords = 13;
    // Set by the chip in a reply's header once the reply is ready.
    static constexpr std::uint32_t readyBit = 0x80000000;
    static constexpr std::uint32_t commandModule = 0xB32D2300;
    static constexpr std::uint32_t streamerModule = 0xB72D3300;

    // Read through the accessors below; Make builds it for a request.
    std::uint32_t header = 0;
    std::uint32_t moduleId = commandModule;
    std::uint32_t data[maxDataWords] = {};

    // A request of `commandId` carrying `words` (at most 13; more are left out).
    static CxCommand Make(std::uint16_t commandId, std::initializer_list<std::uint32_t> words,
                          std::uint32_t moduleId = commandModule);

    std::uint16_t CommandId() const { return (header >> 16) & 0x7FFF; }
    bool IsReady() const { return (header & readyBit) != 0; }
    // The low 16 bits of the header as the chip means them: negative for an error.
    std::int16_t Status() const { return static_cast<std::int16_t>(header & 0xFFFF); }
    // The data words a reply carries, as far as the record holds them; 0 for an error.
    std::uint32_t WordCount() const;
};

static_assert(sizeof(CxCommand) == 60);
static_assert(offsetof(CxCommand, moduleId) == 4);
static_assert(offsetof(CxCommand, data) == 8);

} // namespace cxaudio
