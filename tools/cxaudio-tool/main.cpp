// cxaudio-tool: the Conexant library's device and file operations from the command line.

#include "platform/Extensions.h"
#include "tools/cxaudio-tool/DeviceCommand.h"
#include "tools/cxaudio-tool/ExitCode.h"
#include "tools/cxaudio-tool/FileInfoCommand.h"
#include "tools/cxaudio-tool/ListCommand.h"
#include "tools/cxaudio-tool/ToolArguments.h"
#include "tools/cxaudio-tool/UsageError.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char usage[] =
    "usage: cxaudio-tool [--vid HEX] [--pid HEX] COMMAND [OPERANDS]\n"
    "  list                     the Conexant devices found: IDs, family, chip code, chip\n"
    "                           version, firmware version\n"
    "  info FILE                what an S37 patch file or an SFS image holds\n"
    "  patch FILE               writes and verifies an S37 patch into the device's EEPROM\n"
    "  sfs-upgrade FILE         writes and verifies an SFS image into a CX20805's flash; a\n"
    "                           blank flash, or one an upgrade cut short left without a valid\n"
    "                           header, is taken too, so that the upgrade can be run again\n"
    "  eeprom save FILE         saves the whole EEPROM to FILE\n"
    "  eeprom restore FILE      writes FILE back into the EEPROM\n"
    "  eeprom blank             erases the EEPROM\n"
    "  --vid HEX, --pid HEX     the device to use (default: the first Conexant device)\n"
    "Exit codes: 0 done, 1 the library failed (its status text on standard error), 2 the\n"
    "command line cannot be used.\n";

// The file the command reads, if it reads one.
const std::string* fileRead(const ToolArguments& arguments) {
    // Indexing without a size check relies on parseToolArguments having rejected a wrong operand
    // count.
    if (arguments.command == "info" || arguments.command == "patch" ||
        arguments.command == "sfs-upgrade")
        return &arguments.operands[0];
    // For `eeprom restore FILE` the operands are "restore" and FILE, so the file is operand 1.
    // `eeprom save FILE` is left out because its file is the output and need not exist yet.
    if (arguments.command == "eeprom" && arguments.operands[0] == "restore")
        return &arguments.operands[1];
    return nullptr;
}

void checkFileRead(const ToolArguments& arguments) {
    const std::string* path = fileRead(arguments);
    std::error_code error;
    // With the error code argument a failed lookup gives false instead of throwing, so a directory
    // or a path that cannot be examined is also reported as "no such file".
    if (path && !std::filesystem::is_regular_file(*path, error))
        throw UsageError("no such file: " + *path);
}

int runCommand(const ToolArguments& arguments) {
    if (arguments.command == "list")
        return ListCommand().Run();
    if (arguments.command == "info")
        return FileInfoCommand(arguments.operands[0]).Run();
    // What is left (patch, sfs-upgrade, eeprom) needs the device IDs as well as the operands, so
    // the whole argument set is passed on.
    return DeviceCommand(arguments).Run();
}

// Turns a UsageError from parsing, the file check or the command into exit code 2; other
// exceptions pass through.
int run(int argc, char* argv[]) {
    try {
        const ToolArguments arguments =
            parseToolArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (arguments.help) {
            std::printf("%s", usage);
            return ExitSuccess;
        }
        // Checked before the command starts, so a mistyped path fails before any command object
        // exists.
        checkFileRead(arguments);
        return runCommand(arguments);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "cxaudio-tool: %s (--help shows the commands)\n", error.what());
        return ExitUsage;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    platform::startProcess();
    const int exitCode = run(argc, argv);
    // Buffered output goes out before endProcess, and the exit code is kept across both calls so
    // that main returns the command's result.
    std::fflush(stdout);
    platform::endProcess();
    return exitCode;
}
