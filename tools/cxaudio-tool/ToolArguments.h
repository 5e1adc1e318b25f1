#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command line of cxaudio-tool, checked: the command, its operands and the device to use.
struct ToolArguments {
    bool help = false;
    std::string command;
    // The command's operands, in order ("save" and the file for `eeprom save FILE`).
    std::vector<std::string> operands;
    // 0: any.
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// Throws UsageError for an unknown option or command, a bad ID or a wrong operand count.
ToolArguments parseToolArguments(const std::vector<std::string>& arguments);

// A 16-bit hexadecimal number, with or without "0x"; throws UsageError naming `option`.
std::uint16_t parseHexId(const std::string& option, const std::string& text);
