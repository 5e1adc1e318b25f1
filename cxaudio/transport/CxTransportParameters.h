#pragma once

// How patiently a device object writes and reads its reports; fixed when the object is built.

#include <cstdint>

namespace cxaudio {

struct CxTransportParameters {
    // Unexpected or failed input reports tolerated before a read gives up.
    std::uint32_t readAttempts = 1000;
    std::uint32_t readTimeoutMs = 100;
    std::uint32_t writeTimeoutMs = 100;
    // Tries of a write whose completion reports the device's general failure.
    std::uint32_t writeTries = 5;
    std::uint32_t writeRetryPauseMs = 1;
    // A write whose completion never comes is issued again at most this often.
    std::uint32_t writeReissues = 50;
    std::uint32_t lockWaitMs = 5000;
};

} // namespace cxaudio
