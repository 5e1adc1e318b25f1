/*
 * Fixes the library's version text and its name, which the narrow and the wide getter must give
 * alike.
 */
#include "cxaudio/core/LibraryInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace cxaudio;

namespace {

TEST(LibraryInfoTest, NamesTheLibraryInBothForms) {
    EXPECT_STREQ(GetLibVersion(), "1.0.48.0");
    EXPECT_STREQ(GetLibName(), "DaVududEzuZuz");
    EXPECT_EQ(std::wstring(GetLibNameW()), L"DaVududEzuZuz");
}

} // namespace
