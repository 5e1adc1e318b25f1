/*
 * Command-line front end: collects the options into an SfsImageOptions, has the image built in
 * memory and then writes it to the one output path. Single values are checked here for form and
 * upper limit, while combinations are left to buildStandardSfsImage, whose exceptions end up in
 * the same fail() as parse errors. Nothing is written unless the whole image could be built.
 */
#include "tools/sfs-image/ImageFileWriter.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

const char usage[] =
    "usage: make-sfs-image [--layout reno|hudson] [--version HEX] [--partitions 1|2]\n"
    "                      [--partition-blocks N] [--files N] [--file-blocks N]\n"
    "                      [--protected-files N] [--partial] [--blocks N] OUTPUT\n"
    "Writes an SFS image: per partition its bootloaders, IMAGE, CHUNK, ENCAPSULATION with the\n"
    "files and PADDING; then the protected files, the END block and erased blocks up to\n"
    "--blocks. --partial keeps only the first partition and its padding's first block.\n";

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "make-sfs-image: %s\n%s", message.c_str(), usage);
    std::exit(1);
}

unsigned long number(std::string_view option, const char* text, int base, unsigned long maximum) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, base);
    // The text must be non-empty and used up to its end, so "12x" is refused. strtoul gives
    // ULONG_MAX on overflow, which is above the limits used in this file, so that is refused as
    // well.
    if (!*text || *end || value > maximum)
        fail(std::string(option) + " needs a number up to " + std::to_string(maximum));
    return value;
}

std::uint16_t blocks(std::string_view option, const char* text) {
    // The limit is the builder's maxBlocks and makes the narrowing lossless. Zero passes.
    return static_cast<std::uint16_t>(number(option, text, 10, 4096));
}

SfsLayout layout(const char* text) {
    const std::string_view name(text);
    if (name != "reno" && name != "hudson")
        fail("--layout is reno or hudson");
    return name == "reno" ? SfsLayout::Reno : SfsLayout::Hudson;
}

// Applies the option at argv[i] (and its value); returns the index of the next argument.
int applyOption(int argc, char* argv[], int i, SfsImageOptions& options) {
    const std::string_view option(argv[i]);
    // Handled before the check for a value because it takes none and may be the last argument.
    if (option == "--partial") {
        options.partial = true;
        return i + 1;
    }
    if (i + 1 >= argc)
        fail(std::string(option) + " needs a value");
    const char* value = argv[i + 1];
    if (option == "--layout")
        options.layout = layout(value);
    else if (option == "--version")
        options.version = static_cast<std::uint32_t>(number(option, value, 16, 0xFFFFFFFE));
    else if (option == "--partitions")
        options.partitions = static_cast<std::uint16_t>(number(option, value, 10, 2));
    else if (option == "--partition-blocks")
        options.partitionBlocks = blocks(option, value);
    else if (option == "--files")
        options.filesPerPartition = blocks(option, value);
    else if (option == "--file-blocks")
        options.fileBlocks = blocks(option, value);
    else if (option == "--protected-files")
        options.protectedFiles = blocks(option, value);
    else if (option == "--blocks")
        options.blocks = blocks(option, value);
    else
        fail("unknown option " + std::string(option));
    return i + 2;
}

} // namespace

int main(int argc, char* argv[]) {
    SfsImageOptions options;
    const char* output = nullptr;
    // There is no step in the loop header: applyOption moves on by one or two arguments, and the
    // output path by one. A repeated option overrides the earlier one.
    for (int i = 1; i < argc;) {
        if (std::string_view(argv[i]).starts_with("--")) {
            i = applyOption(argc, argv, i, options);
        } else {
            if (output)
                fail("one output file only");
            output = argv[i++];
        }
    }
    if (!output)
        fail("no output file");
    try {
        const SfsBuiltImage image = buildStandardSfsImage(options);
        if (!writeImageFile(output, image.bytes))
            fail(std::string("cannot write ") + output);
    } catch (const std::invalid_argument& error) {
        fail(error.what());
    }
    return 0;
}
