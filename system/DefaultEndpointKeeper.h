#pragma once

// Records the default audio endpoints when made and sets them back when destroyed.
// No endpoint access exists yet: nothing is recorded, so nothing is restored.
class DefaultEndpointKeeper {
public:
    DefaultEndpointKeeper() = default;
    DefaultEndpointKeeper(const DefaultEndpointKeeper&) = delete;
    DefaultEndpointKeeper& operator=(const DefaultEndpointKeeper&) = delete;
};
