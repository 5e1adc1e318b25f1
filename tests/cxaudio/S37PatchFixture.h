#pragma once

#include "testsupport/cxaudio/RecordingSinks.h"
#include "testsupport/files/TemporaryFile.h"

#include "cxaudio/s37/ApplyPatch.h"
#include "cxaudio/s37/PatchFileInfo.h"
#include "cxaudio/s37/PatchState.h"

#include <string>
#include <vector>

// Runs ApplyPatch on record lines in memory or in a file of its own, with both log sinks
// recording.
class S37PatchFixture : public RecordingSinks {
protected:
    struct Pass {
        std::int32_t status = -1;
        cxaudio::PatchFileInfo info;
    };

    // An information pass over `lines`, as GetPatchInfo runs it on memory type 0.
    static Pass inform(const std::vector<std::string>& lines, std::uint32_t memoryType = 0) {
        const std::vector<const char*> pointers = pointersOf(lines);
        Pass pass;
        pass.status =
            cxaudio::ApplyPatch(memoryType, 0, nullptr, pointers.data(),
                                static_cast<std::uint32_t>(pointers.size()), &pass.info, nullptr);
        return pass;
    }

    // An information pass over the file holding `text`.
    Pass informFromFile(const std::string& text) {
        writeFile(text);
        Pass pass;
        pass.status = cxaudio::ApplyPatch(0, 0, file.widePath(), nullptr, 0, &pass.info, nullptr);
        return pass;
    }

    void writeFile(const std::string& text) { file.write(text); }

    static std::vector<const char*> pointersOf(const std::vector<std::string>& lines) {
        std::vector<const char*> pointers;
        for (const std::string& line : lines)
            pointers.push_back(line.c_str());
        return pointers;
    }

    static bool anyHas(const Sink& sink, const std::string& text) {
        for (const std::string& line : sink.lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    bool logged(const std::string& text) const { return anyHas(logSink, text); }
    bool loggedError(const std::string& text) const { return anyHas(errorSink, text); }

    static const cxaudio::PatchImage& image() { return cxaudio::ProcessPatchState().image; }

    TemporaryFile file;
};
