// An S37 patch file read in information mode, from the file and from its lines in memory.

#include "cxaudio/s37/ApplyPatch.h"
#include "cxaudio/s37/PatchFileInfo.h"
#include "fuzz/FuzzTarget.h"
#include "testsupport/files/TemporaryFile.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

void readFromFile(const std::uint8_t* data, std::size_t size) {
    static TemporaryFile file;
    file.write({data, size});
    cxaudio::PatchFileInfo info;
    // Here the path is given and the line array is null with a count of 0; readFromLines passes
    // them the other way round.
    cxaudio::ApplyPatch(0, 0, file.widePath(), nullptr, 0, &info, nullptr);
}

void readFromLines(const std::uint8_t* data, std::size_t size) {
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> lines;
    // getline drops the newline, but a carriage return before it stays in the line.
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    // Collected only once lines is complete: growing that vector moves its strings, which can
    // leave pointers taken earlier dangling.
    std::vector<const char*> pointers;
    for (const std::string& line : lines)
        pointers.push_back(line.c_str());
    cxaudio::PatchFileInfo info;
    cxaudio::ApplyPatch(0, 0, nullptr, pointers.data(), std::uint32_t(pointers.size()), &info,
                        nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readFromFile(data, size);
    readFromLines(data, size);
    return 0;
}
