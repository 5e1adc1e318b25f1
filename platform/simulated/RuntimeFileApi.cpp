// Ordinary files on the machine the program runs on: their paths are UTF-8 there.

#include "platform/RuntimeFiles.h"

#include <string>

namespace {

void appendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18 & 0x07));
        text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8(const wchar_t* text) {
    std::string converted;
    for (; *text; ++text)
        appendUtf8(converted, static_cast<char32_t>(*text));
    return converted;
}

} // namespace

std::FILE* _wfopen(const wchar_t* filename, const wchar_t* mode) {
    if (!filename || !mode)
        return nullptr;
    return std::fopen(utf8(filename).c_str(), utf8(mode).c_str());
}
