#pragma once

#include "platform/CoreAudio.h"

#include <map>
#include <string>

// Records the default audio endpoints of playback and recording for the three roles when
// made, by friendly name, and makes the endpoints of those names the defaults again when
// destroyed. Needs COM on its thread; without it nothing is recorded or restored.
class DefaultEndpointKeeper {
public:
    DefaultEndpointKeeper();
    ~DefaultEndpointKeeper();
    DefaultEndpointKeeper(const DefaultEndpointKeeper&) = delete;
    DefaultEndpointKeeper& operator=(const DefaultEndpointKeeper&) = delete;

private:
    // Endpoint name to role; a name occurs once per role it is the default for.
    using Defaults = std::multimap<std::wstring, int>;

    static Defaults recordDefaults(EDataFlow flow);
    static void restoreDefaults(Defaults defaults, EDataFlow flow);

    Defaults renderDefaults;
    Defaults captureDefaults;
};
