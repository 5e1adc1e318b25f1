#pragma once

// Stops the audio service for the start of a run and starts it again when destroyed.
// No service control exists yet: there is no service to stop or start.
class ScopedAudioServiceStopper {
public:
    ScopedAudioServiceStopper() = default;
    ScopedAudioServiceStopper(const ScopedAudioServiceStopper&) = delete;
    ScopedAudioServiceStopper& operator=(const ScopedAudioServiceStopper&) = delete;

    void stopService() {}
};
