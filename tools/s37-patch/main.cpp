// make-s37-patch: writes an S37 patch file for demos and manual tests.

#include "tools/s37-patch/S37PatchBuilder.h"
#include "tools/s37-patch/S37RecordText.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const char usage[] =
    "usage: make-s37-patch OUTPUT [options]\n"
    "  --firmware MAJOR.MINOR  a CX2070x firmware file: \"(C) CONEXANT\" and the version\n"
    "  --ram-patch             a CX2070x RAM patch (\"P\" at address 20)\n"
    "  --layout s|S            the layout block at 32-57 with this signature\n"
    "  --layout-version N      its layout version (decimal, default 1)\n"
    "  --ids VID:PID:REV       its vendor, product and revision IDs (hex)\n"
    "  --serial ADDRESS:TEXT   a serial number string at ADDRESS (hex), pointed to by the layout\n"
    "  --signature N           the device-type signature \"CX\" N in the last record\n"
    "  --data ADDRESS:HEX      data bytes at ADDRESS (both hex)\n"
    "  --fill ADDRESS:COUNT    COUNT (decimal) bytes of a pattern from ADDRESS (hex)\n"
    "  --record-bytes N        data bytes per record (1-250, default 16)\n"
    "  --fault KIND            break the last data record: checksum, count, tail, lower-start,\n"
    "                          lower-hex\n"
    "  --no-end                leave out the S7 end record\n";

// Ends the process with exit code 1, so callers need no error path of their own; the usage text
// follows the message for a failed write too.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "make-s37-patch: %s\n%s", message.c_str(), usage);
    std::exit(1);
}

// The whole text must be a number: `end` has to reach the terminating zero, so "12x" is refused.
// Empty text needs its own test, because strtoul would stop at once on that same zero and return
// 0.
unsigned long number(const std::string& text, int base, unsigned long maximum) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (text.empty() || *end != '\0' || value > maximum)
        fail("not a number in range: " + text);
    return value;
}

// "A:B" split at its first colon.
std::pair<std::string, std::string> pair(const std::string& text) {
    // Only the first colon splits, so a serial text may hold colons itself: "1000:A:B" gives
    // "1000" and "A:B".
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        fail("expected A:B, got " + text);
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// Takes two digits at a time, so "4C08" gives the bytes 4C and 08. An odd number of digits is
// refused, since the last byte would be ambiguous.
std::vector<std::uint8_t> hexBytes(const std::string& hex) {
    if (hex.size() % 2 != 0)
        fail("hex bytes come in pairs of digits: " + hex);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(number(hex.substr(i, 2), 16, 0xFF)));
    return bytes;
}

S37Fault faultNamed(const std::string& name) {
    static const std::map<std::string, S37Fault> faults{{"checksum", S37Fault::BadChecksum},
                                                        {"count", S37Fault::WrongCount},
                                                        {"tail", S37Fault::Tail},
                                                        {"lower-start", S37Fault::LowerCaseStart},
                                                        {"lower-hex", S37Fault::LowerCaseHex}};
    const auto found = faults.find(name);
    if (found == faults.end())
        fail("unknown fault " + name);
    return found->second;
}

// What parsing gathers. Data goes straight into the builder as its option is read, while the
// layout and the signature wait here until parse has seen the whole command line.
struct Options {
    std::string output;
    S37PatchBuilder builder;
    S37LayoutBlock layout;
    bool withLayout = false;
    // Added after everything else, so that it is in the last record.
    char signature = 0;
    std::vector<S37Fault> faults;
};

// Handles the options that take a value. Those that add data do so at once, so their order on the
// command line is the order of their records.
void takeOption(Options& options, const std::string& name, const std::string& value) {
    S37PatchBuilder& builder = options.builder;
    if (name == "--firmware") {
        const std::size_t dot = value.find('.');
        if (dot == std::string::npos)
            fail("--firmware needs MAJOR.MINOR");
        builder.firmware(static_cast<std::uint8_t>(number(value.substr(0, dot), 10, 0xFF)),
                         static_cast<std::uint8_t>(number(value.substr(dot + 1), 10, 0xFF)));
    } else if (name == "--layout") {
        if (value != "s" && value != "S")
            fail("--layout needs s or S");
        options.layout.signature = value[0];
        options.withLayout = true;
    } else if (name == "--layout-version") {
        // This and the other layout fields reach the file only if --layout is given too, since
        // that alone sets withLayout.
        options.layout.version = static_cast<std::uint8_t>(number(value, 10, 0xFF));
    } else if (name == "--ids") {
        const auto [vendor, rest] = pair(value);
        // The second split works on what followed the first colon: "1234:5678:1" gives 1234, then
        // 5678 and 1.
        const auto [product, revision] = pair(rest);
        options.layout.vendorId = static_cast<std::uint16_t>(number(vendor, 16, 0xFFFF));
        options.layout.productId = static_cast<std::uint16_t>(number(product, 16, 0xFFFF));
        options.layout.revisionId = static_cast<std::uint16_t>(number(revision, 16, 0xFFFF));
    } else if (name == "--serial") {
        const auto [address, text] = pair(value);
        options.layout.serialNumberAddress =
            static_cast<std::uint16_t>(number(address, 16, 0xFFFF));
        // The descriptor is written even without --layout; only the pointer to it depends on the
        // layout block.
        builder.serialNumber(options.layout.serialNumberAddress, text);
    } else if (name == "--signature") {
        if (value.size() != 1)
            fail("--signature needs one character");
        // The character itself is stored, so `--signature 5` writes the byte 0x35 and not 5.
        options.signature = value[0];
    } else if (name == "--data") {
        const auto [address, hex] = pair(value);
        builder.data(static_cast<std::uint32_t>(number(address, 16, 0xFFFFFFFF)), hexBytes(hex));
    } else if (name == "--fill") {
        const auto [address, count] = pair(value);
        // The limit of 1 << 24 caps the fill at 16 MiB.
        std::vector<std::uint8_t> bytes(number(count, 10, 1 << 24));
        // The pattern runs 3, 10, 17 and so on, modulo 256. As 7 is odd, each full run of 256
        // bytes holds every byte value once, which makes a shifted or missing byte show.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        builder.data(static_cast<std::uint32_t>(number(address, 16, 0xFFFFFFFF)), bytes);
    } else if (name == "--record-bytes") {
        builder.recordBytes(number(value, 10, 250));
    } else if (name == "--fault") {
        options.faults.push_back(faultNamed(value));
    } else {
        fail("unknown option " + name);
    }
}

// Reads the command line from left to right. An option that needs a value but stands last, and a
// second output name, both end in the "unexpected" failure. The argument after such an option is
// taken as its value even if it starts with "--".
Options parse(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--ram-patch")
            options.builder.ramPatch();
        else if (argument == "--no-end")
            options.builder.withoutEndRecord();
        else if (argument.rfind("--", 0) == 0 && i + 1 < argc)
            takeOption(options, argument, argv[++i]);
        else if (argument.rfind("--", 0) != 0 && options.output.empty())
            options.output = argument;
        else
            fail("unexpected " + argument);
    }
    if (options.output.empty())
        fail("no output file");
    // Added after the loop, so --ids, --layout-version and --serial count whether they stand
    // before or after --layout.
    if (options.withLayout)
        options.builder.layout(options.layout);
    // Must stay the last addition, so that the signature is in the last data record; zero means
    // that none was asked for.
    if (options.signature)
        options.builder.deviceSignature(options.signature);
    return options;
}

// The lines with the faults put into the last data record.
std::vector<std::string> faultyLines(const Options& options) {
    std::vector<std::string> lines = options.builder.lines();
    // Searches from the end to step over the S7 record. With --signature the line found is the
    // signature's record; without any data record the lines stay unchanged.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->rfind("S3", 0) != 0)
            continue;
        // Each fault works on the result of the one before, so order matters: tail then lower-hex
        // ends the line in "x", lower-hex then tail in "X".
        for (S37Fault fault : options.faults)
            *line = withFault(*line, fault);
        break;
    }
    return lines;
}

} // namespace

int main(int argc, char* argv[]) {
    // The whole command line is parsed before the output is opened, so a bad option leaves an
    // existing file untouched.
    const Options options = parse(argc, argv);
    if (!writeS37File(options.output, faultyLines(options)))
        fail("cannot write " + options.output);
    return 0;
}
