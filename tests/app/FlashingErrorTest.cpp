/*
 * Throws an error with code 404, catches it as a std::exception, and checks its fixed message and
 * that a copy keeps the code.
 */
#include "updater/FlashingError.h"

#include <gtest/gtest.h>

TEST(FlashingError, CarriesItsCodeThroughCopiesUnderAFixedMessage) {
    try {
        throw updater::FlashingError(404);
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "FlashingError");
        const auto& error = dynamic_cast<const updater::FlashingError&>(caught);
        const updater::FlashingError copy = error;
        EXPECT_EQ(copy.code(), 404);
    }
}
