#pragma once

namespace sysaudio {

// Initialises COM for the calling thread as a single-threaded apartment and uninitialises it
// again when this goes, if the initialisation succeeded. A thread that was already
// initialised with the other model keeps it; COM stays usable there.
class ScopedComInitialization {
public:
    ScopedComInitialization();
    ~ScopedComInitialization();
    ScopedComInitialization(const ScopedComInitialization&) = delete;
    ScopedComInitialization& operator=(const ScopedComInitialization&) = delete;

private:
    bool initialized;
};

} // namespace sysaudio
