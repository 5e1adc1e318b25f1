// Ordinary files of the host system: wide paths become UTF-8 paths.

#include "platform/RuntimeFiles.h"

#include <string>

namespace {

// The lead byte tells the length and each following byte carries six bits. U+20AC takes the third
// branch and becomes E2 82 AC.
void appendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Takes each wchar_t as a whole code point, which suits a 32-bit wchar_t; surrogate pairs are not
// joined.
std::string utf8(const wchar_t* wide) {
    std::string text;
    for (; *wide; ++wide)
        appendUtf8(text, static_cast<char32_t>(*wide));
    return text;
}

} // namespace

FILE* _wfopen(const wchar_t* filename, const wchar_t* mode) {
    if (!filename || !mode)
        return nullptr;
    return std::fopen(utf8(filename).c_str(), utf8(mode).c_str());
}

// Offsets past 2 GiB need a 64-bit off_t, or the cast would cut them.
int _fseeki64(FILE* stream, long long offset, int origin) {
    return fseeko(stream, static_cast<off_t>(offset), origin);
}

// A failure comes back as -1 with errno set by ftello.
long long _ftelli64(FILE* stream) {
    return ftello(stream);
}
