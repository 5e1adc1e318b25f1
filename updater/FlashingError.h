#pragma once

#include <stdexcept>

namespace updater {

// Thrown inside an updater's flashing routine and caught at its top, where the code becomes
// the updater's flashingError signal.
class FlashingError : public std::runtime_error {
public:
    explicit FlashingError(int code);

    int code() const { return errorCode; }

private:
    int errorCode;
};

} // namespace updater
