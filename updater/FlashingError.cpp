/*
 * Carries the numeric code beside a fixed what() text, so handlers must read code().
 */
#include "updater/FlashingError.h"

namespace updater {

FlashingError::FlashingError(int code)
    : std::runtime_error("FlashingError")
    , errorCode(code) {}

} // namespace updater
