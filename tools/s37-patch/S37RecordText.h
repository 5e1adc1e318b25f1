#pragma once

// The text of single S37 record lines, and the faults tests put into them.

#include <cstdint>
#include <string>
#include <vector>

// An "S3" line of `data` at `address`, upper-case hex, without a line end. Up to 250 bytes.
std::string s37DataLine(std::uint32_t address, const std::vector<std::uint8_t>& data);
// The "S7" end record.
std::string s37EndLine();

// The lines as a file's text, each ended with CR LF.
std::string s37FileText(const std::vector<std::string>& lines);
// False when the file cannot be written.
bool writeS37File(const std::string& path, const std::vector<std::string>& lines);

enum class S37Fault {
    // The checksum is one off.
    BadChecksum,
    // The count claims one byte more than the line holds.
    WrongCount,
    // A character after the checksum.
    Tail,
    // "s3" instead of "S3".
    LowerCaseStart,
    // Every hex digit in lower case.
    LowerCaseHex,
};

std::string withFault(std::string line, S37Fault fault);
