/*
 * Packs a request's id and word count into one header word, and takes a reply's word count from
 * the same place.
 */
#include "cxaudio/core/CxCommand.h"

#include <algorithm>

namespace cxaudio {

CxCommand CxCommand::Make(std::uint16_t commandId, std::initializer_list<std::uint32_t> words,
                          std::uint32_t moduleId) {
    CxCommand command;
    const auto count = std::min<std::size_t>(words.size(), maxDataWords);
    // Id 0x12 with two words gives 0x00120002.
    command.header = std::uint32_t{commandId} << 16 | static_cast<std::uint32_t>(count);
    command.moduleId = moduleId;
    std::copy_n(words.begin(), count, command.data);
    return command;
}

std::uint32_t CxCommand::WordCount() const {
    const std::int16_t status = Status();
    if (status < 0)
        return 0;
    // A reply can claim up to 32767 words.
    return std::min<std::uint32_t>(static_cast<std::uint32_t>(status), maxDataWords);
}

} // namespace cxaudio
