/*
 * Formats S37 records as upper-case hex, joins them into a file and puts faults into finished
 * lines. s37DataLine gathers count, address and data in one byte list, so the checksum covers
 * exactly the bytes written before it. withFault edits the text of its own copy of a line and does
 * not recompute the checksum.
 */
#include "tools/s37-patch/S37RecordText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

// The one-byte count also covers four address bytes and the checksum: 250 + 5 = 255.
constexpr std::size_t maxData = 250;
constexpr std::size_t countPosition = 2;

void appendHex(std::string& text, std::uint8_t byte) {
    // Two digits and the terminating zero that snprintf writes.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
}

std::uint8_t hexByteAt(const std::string& line, std::size_t position) {
    return static_cast<std::uint8_t>(std::stoul(line.substr(position, 2), nullptr, 16));
}

void replaceHexByte(std::string& line, std::size_t position, std::uint8_t byte) {
    std::string digits;
    appendHex(digits, byte);
    line.replace(position, 2, digits);
}

} // namespace

std::string s37DataLine(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    if (data.size() > maxData)
        throw std::invalid_argument("an S3 record holds at most 250 data bytes");
    std::vector<std::uint8_t> bytes{
        static_cast<std::uint8_t>(data.size() + 5), static_cast<std::uint8_t>(address >> 24),
        static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    std::string line = "S3";
    for (std::uint8_t byte : bytes) {
        appendHex(line, byte);
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    // The checksum is the ones' complement of the sum's low byte. For the byte 4C at address 0x20:
    // 06 + 20 + 4C = 72, FF - 72 = 8D, so the line is S306000000204C8D.
    appendHex(line, static_cast<std::uint8_t>(0xFF - sum));
    return line;
}

std::string s37EndLine() {
    // Count 05, a zero address and the checksum FF - 05 = FA.
    return "S70500000000FA";
}

std::string s37FileText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

bool writeS37File(const std::string& path, const std::vector<std::string>& lines) {
    // Binary mode keeps the CR LF ends as they are; text mode on Windows would add a second CR.
    std::ofstream file(path, std::ios::binary);
    file << s37FileText(lines);
    // Closing flushes the buffer, so a write error that shows up only then still reaches the
    // fail() check.
    file.close();
    return !file.fail();
}

std::string withFault(std::string line, S37Fault fault) {
    switch (fault) {
    case S37Fault::BadChecksum:
        replaceHexByte(line, line.size() - 2,
                       static_cast<std::uint8_t>(hexByteAt(line, line.size() - 2) + 1));
        break;
    case S37Fault::WrongCount:
        // The checksum stays as it was, so it no longer matches the changed count either.
        replaceHexByte(line, countPosition,
                       static_cast<std::uint8_t>(hexByteAt(line, countPosition) + 1));
        break;
    case S37Fault::Tail:
        line += 'X';
        break;
    case S37Fault::LowerCaseStart:
        line[0] = 's';
        break;
    case S37Fault::LowerCaseHex:
        std::transform(line.begin() + 2, line.end(), line.begin() + 2, [](char c) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        });
        break;
    }
    return line;
}
