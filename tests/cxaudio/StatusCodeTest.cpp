/*
 * Checks the texts of the status codes in their narrow and wide forms. Codes 0 to 60 have a text
 * each, and a code on either side of that range gets one common text. The wide form is compared
 * with the narrow one widened, so the two cannot drift apart unnoticed.
 */
#include "cxaudio/core/StatusCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

using namespace cxaudio;

namespace {

const std::string invalidStatus = "Invalid status";

// An ASCII text in the wide form, unit by unit.
std::wstring widened(const char* text) {
    return std::wstring(text, text + std::strlen(text));
}

TEST(StatusCodeTest, CodesAtTheEndsOfTheTableAndBeyond) {
    struct Case {
        std::int32_t status;
        std::string text;
    };
    const Case cases[] = {
        {0, "OK"},
        {1, "Operation aborted by user"},
        {46, "EEPROM storage area is not supported"},
        {47, "CAPE: Firmware command returned with error"},
        {60, "CAPE: Attempt to read/write beyond file"},
        {61, invalidStatus},
        {-1, invalidStatus},
        {INT32_MAX, invalidStatus},
        {INT32_MIN, invalidStatus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(GetStatusName(c.status), c.text);
        EXPECT_EQ(std::wstring(GetStatusNameW(c.status)), widened(c.text.c_str()));
    }
}

TEST(StatusCodeTest, EveryCodeHasTextOfItsOwnInBothForms) {
    std::set<std::string> texts;
    for (std::int32_t status = 0; status <= 60; ++status) {
        SCOPED_TRACE(status);
        const char* text = GetStatusName(status);
        EXPECT_EQ(std::wstring(GetStatusNameW(status)), widened(text));
        // The string operand makes this a comparison of the texts, not of pointers.
        EXPECT_NE(text, invalidStatus);
        texts.insert(text);
    }
    // The set drops duplicates, so 61 entries mean that no two codes share a text.
    EXPECT_EQ(texts.size(), 61u);
}

} // namespace
