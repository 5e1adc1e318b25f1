/*
 * Carries a numeric code beside the fixed what() text "FlashingError".
 */
#include "app/FlashingError.h"

FlashingError::FlashingError(int code)
    : std::runtime_error("FlashingError")
    , errorCode(code) {}
