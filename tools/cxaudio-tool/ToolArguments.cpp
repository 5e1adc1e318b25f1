/*
 * Turns the command line into ToolArguments in one pass, then checks the command and its operands.
 * Problems are thrown as UsageError, so a caller that gets a result without the help flag has a
 * known command with the right number of operands.
 */
#include "tools/cxaudio-tool/ToolArguments.h"

#include "tools/cxaudio-tool/UsageError.h"

#include <cctype>
#include <map>

namespace {

// How many operands each command takes.
const std::map<std::string, std::size_t> operandCounts = {
    {"list", 0}, {"info", 1}, {"patch", 1}, {"sfs-upgrade", 1}, {"eeprom", 2},
};

// The count is checked before the eeprom operation is compared, which guarantees that operands[0]
// exists there.
void checkOperands(const ToolArguments& arguments) {
    const auto command = operandCounts.find(arguments.command);
    if (command == operandCounts.end())
        throw UsageError("unknown command: " + arguments.command);
    // `eeprom blank` needs no file.
    const bool blank = arguments.command == "eeprom" && !arguments.operands.empty() &&
                       arguments.operands[0] == "blank";
    // `eeprom blank` takes one operand; save and restore take the two from the table.
    const std::size_t expected = blank ? 1 : command->second;
    if (arguments.operands.size() != expected)
        throw UsageError(arguments.command + " takes " + std::to_string(expected) +
                         " operand(s), got " + std::to_string(arguments.operands.size()));
    if (arguments.command == "eeprom" && arguments.operands[0] != "save" &&
        arguments.operands[0] != "restore" && !blank)
        throw UsageError("eeprom takes save, restore or blank, got " + arguments.operands[0]);
}

} // namespace

std::uint16_t parseHexId(const std::string& option, const std::string& text) {
    // A bare "0x" does not count as a prefix and is refused below for its "x".
    const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = prefixed ? text.substr(2) : text;
    // Four digits at most keep the value within 16 bits, so neither stoul() nor the cast can
    // overflow: "0x1a2b" gives 0x1A2B, while "12345" is refused.
    bool valid = !digits.empty() && digits.size() <= 4;
    for (const char digit : digits)
        valid = valid && std::isxdigit(static_cast<unsigned char>(digit));
    if (!valid)
        throw UsageError(option + " needs a hexadecimal number from 0 to ffff, got \"" + text +
                         "\"");
    return static_cast<std::uint16_t>(std::stoul(digits, nullptr, 16));
}

ToolArguments parseToolArguments(const std::vector<std::string>& arguments) {
    ToolArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Returns before the checks, so help needs no command. Errors in earlier arguments are
        // still thrown.
        if (argument == "--help" || argument == "-h") {
            parsed.help = true;
            return parsed;
        }
        if (argument == "--vid" || argument == "--pid") {
            if (i + 1 == arguments.size())
                throw UsageError(argument + " needs a value");
            // Steps past the value, so the loop does not see it again: in "--vid --help" the
            // second word is a malformed ID, not a request for help.
            const std::uint16_t id = parseHexId(argument, arguments[++i]);
            (argument == "--vid" ? parsed.vendorId : parsed.productId) = id;
        } else if (argument.starts_with("-")) {
            throw UsageError("unknown option: " + argument);
        } else if (parsed.command.empty()) {
            // The first argument that is no option is the command and later ones are operands;
            // options may stand between them.
            parsed.command = argument;
        } else {
            parsed.operands.push_back(argument);
        }
    }
    if (parsed.command.empty())
        throw UsageError("no command given");
    checkOperands(parsed);
    return parsed;
}
