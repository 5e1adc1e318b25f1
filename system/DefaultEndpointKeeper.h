#pragma once

#include "platform/CoreAudio.h"

#include <string>
#include <vector>

namespace sysaudio {

// Records the default audio endpoints of playback and recording for the three roles when
// made, and makes them the defaults again when destroyed. Needs COM on its thread; without it
// nothing is recorded or restored.
class DefaultEndpointKeeper {
public:
    DefaultEndpointKeeper();
    ~DefaultEndpointKeeper();
    DefaultEndpointKeeper(const DefaultEndpointKeeper&) = delete;
    DefaultEndpointKeeper& operator=(const DefaultEndpointKeeper&) = delete;

private:
    // The default endpoint of one role; the ID is empty when it could not be read.
    struct RecordedDefault {
        std::wstring id;
        std::wstring name;
        ERole role;
    };
    using Defaults = std::vector<RecordedDefault>;

    static Defaults recordDefaults(EDataFlow flow);
    static void restoreDefaults(const Defaults& defaults, EDataFlow flow);

    Defaults renderDefaults;
    Defaults captureDefaults;
};

} // namespace sysaudio
