/*
 * Checks the helpers that turn a label with a number, a change or a text into one log line. Each
 * case calls a helper, then compares the line caught by the recording log sink and the helper's
 * return value, which is the sink's own answer. Numbers appear as 32-bit hexadecimal followed by
 * signed decimal, and characters beyond ASCII become question marks. Masked flags must yield 0 and
 * no line.
 */
#include "testsupport/cxaudio/RecordingSinks.h"

#include "cxaudio/core/FormattedLog.h"

#include <cstdint>
#include <functional>

using namespace cxaudio;

namespace {

using FormattedLogTest = RecordingSinks;

TEST_F(FormattedLogTest, ValuesAndTextsFollowTheirLabel) {
    // These are static so that the lambdas below can use them without a capture. Their 300
    // characters exceed what a line can hold.
    static const std::string longLabel(300, 'l');
    static const std::wstring longWideText(300, L'w');
    struct Case {
        const char* name;
        std::function<int()> log;
        std::string line;
    };
    // The expected cuts follow from the 197 character limit: "CON:" takes 4 and leaves 193 of the
    // long label, while "CON:  Path: " takes 12 and leaves 185 of the wide text.
    const Case cases[] = {
        {"value", [] { return LogValue(0x04, "  VendorID", 0x572); },
         "CON:  VendorID: 0x572 (1394)"},
        {"negative value", [] { return LogValue(0x04, "  Status", -1); },
         "CON:  Status: 0xFFFFFFFF (-1)"},
        {"lowest value", [] { return LogValue(0x04, "  Low", INT32_MIN); },
         "CON:  Low: 0x80000000 (-2147483648)"},
        {"value change", [] { return LogValueChange(0x20, "  Size", 16, -2); },
         "S37:  Size: 0x10 (16) -> 0xFFFFFFFE (-2)"},
        {"field change", [] { return LogFieldChange(0x40, "  EEPROM", 0xFFFF002B, 0xAB, 205); },
         "SFS:  EEPROM: 0xFFFF002B [0xAB (171) => 0xCD (205)]"},
        {"text", [] { return LogText(0x80, "  Device path", "\\\\?\\hid#vid_0572"); },
         "WARN:  Device path: \\\\?\\hid#vid_0572"},
        {"no text", [] { return LogText(0x04, "  Serial", nullptr); }, "CON:  Serial: "},
        {"wide text", [] { return LogWideText(0x04, "  Device path", L"\\\\?\\hid#vid_0572"); },
         "CON:  Device path: \\\\?\\hid#vid_0572"},
        {"wide text beyond ASCII",
         [] { return LogWideText(0x04, "  Product", L"Ger\u00E4t \u2122"); },
         "CON:  Product: Ger?t ?"},
        {"no wide text", [] { return LogWideText(0x04, "  Product", nullptr); }, "CON:  Product: "},
        // The flags reach LogMessage unchanged.
        {"error",
         [] {
             // The error prefix prints the current OS error, so it is set right before the call,
             // where nothing can change it in between.
             SetLastError(osError);
             return LogValue(0x0B, "  Written", 3);
         },
         "IO:ERROR(00000ABC):   Written: 0x3 (3)"},
        // Lines cut to the 197 characters before CR LF.
        {"long label", [] { return LogValue(0x04, longLabel.c_str(), 1); },
         "CON:" + longLabel.substr(0, 193)},
        {"long wide text", [] { return LogWideText(0x04, "  Path", longWideText.c_str()); },
         "CON:  Path: " + std::string(185, 'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink collects lines across cases; without this the comparison below would also see
        // the earlier ones.
        logSink.lines.clear();

        EXPECT_EQ(c.log(), logSink.answer);

        // Comparing the whole list also catches a helper that logs a second line.
        EXPECT_EQ(logSink.lines, std::vector<std::string>{c.line + "\r\n"});
    }
}

// Flags 0x08 and 0x10 are masked when no error bit accompanies them. The same 0x08 does get
// through as part of 0x0B in the error case above.
TEST_F(FormattedLogTest, MaskedLinesStayMasked) {
    EXPECT_EQ(LogValue(0x08, "  Report", 1), 0);
    EXPECT_EQ(LogWideText(0x10, "  EEPROM", L"text"), 0);
    EXPECT_TRUE(logSink.lines.empty());
}

} // namespace
