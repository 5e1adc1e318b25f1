/*
 * Tests LogMessage: which sinks get a line, how its prefix is chosen, what is returned, and when
 * the OS error is remembered for GetLastOsError. The flags combine category bits with an error
 * bit, 0x01, and a bit that asks to keep the OS error, 0x02. The recording sinks collect the
 * lines, and each test sets the OS error right before the call that should see it. Lines beyond
 * the buffer are cut but keep their CR LF.
 */
#include "testsupport/cxaudio/RecordingSinks.h"

#include <algorithm>
#include <cstdint>
#include <optional>

using namespace cxaudio;

namespace {

using LogTest = RecordingSinks;

// Makes `error` the remembered OS error, through the one way there is.
void rememberOsError(DWORD error) {
    SetLastError(error);
    LogMessage(LogError | LogRememberOsError, "remembered");
}

// Turns an optional line into a list of none or one, so that a sink's whole record can be compared
// and extra lines are noticed.
std::vector<std::string> linesOf(std::optional<std::string> line) {
    if (!line)
        return {};
    return {*line};
}

TEST_F(LogTest, LinesReachTheSinksByCategoryAndErrorBits) {
    // Must differ from osError, or a remembered error could not be told from one left alone.
    constexpr DWORD earlier = 0x5E7;
    const std::string ioError = "IO:ERROR(00000ABC): text\r\n";
    // An empty optional means that the sink must receive nothing.
    struct Routing {
        std::uint32_t flags;
        std::optional<std::string> errorLine;
        std::optional<std::string> logLine;
        bool remembersOsError;
    };
    // Where several categories are set, 0x80 goes before 0x04, then 0x20, then 0x40. For example,
    // 0x24 is labelled CON and 0x60 is labelled S37. A masked bit does not silence a line that has
    // an open category as well: 0x0C still appears.
    const Routing routings[] = {
        // Report I/O and EEPROM information is masked out.
        {0x08, {}, {}, false},
        {0x10, {}, {}, false},
        // Failures go to both sinks whatever their category; only 0x02 keeps the OS error.
        {0x0B, ioError, ioError, true},
        {0x09, ioError, ioError, false},
        {0x07, "CON:ERROR(00000ABC): text\r\n", "CON:ERROR(00000ABC): text\r\n", true},
        {0x21, "S37:ERROR(00000ABC): text\r\n", "S37:ERROR(00000ABC): text\r\n", false},
        {0x43, "SFS:ERROR(00000ABC): text\r\n", "SFS:ERROR(00000ABC): text\r\n", true},
        {0x11, "INFO:ERROR(00000ABC): text\r\n", "INFO:ERROR(00000ABC): text\r\n", false},
        {0x01, "INFO:ERROR(00000ABC): text\r\n", "INFO:ERROR(00000ABC): text\r\n", false},
        // Without 0x01 there is no failure to remember.
        {0x02, {}, "INFO:text\r\n", false},
        // The first matching category names the line.
        {0x04, {}, "CON:text\r\n", false},
        {0x20, {}, "S37:text\r\n", false},
        {0x30, {}, "S37:text\r\n", false},
        {0x40, {}, "SFS:text\r\n", false},
        {0x80, {}, "WARN:text\r\n", false},
        {0xA0, {}, "WARN:text\r\n", false},
        {0x84, {}, "WARN:text\r\n", false},
        {0x24, {}, "CON:text\r\n", false},
        {0x0C, {}, "CON:text\r\n", false},
        {0x60, {}, "S37:text\r\n", false},
        {0x48, {}, "SFS:text\r\n", false},
    };
    for (const Routing& routing : routings) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << routing.flags);
        // Starts each row from the same remembered error. This logs lines itself, so the sinks are
        // cleared after it and not before.
        rememberOsError(earlier);
        errorSink.lines.clear();
        logSink.lines.clear();

        SetLastError(osError);
        const int result = LogMessage(routing.flags, "text");

        EXPECT_EQ(errorSink.lines, linesOf(routing.errorLine));
        EXPECT_EQ(logSink.lines, linesOf(routing.logLine));
        EXPECT_EQ(GetLastOsError(), routing.remembersOsError ? osError : earlier);
        // The log sink is called last, so its answer is returned even when the error sink was
        // called too; a masked line gives 0.
        EXPECT_EQ(result, routing.logLine ? logSink.answer : 0);
    }
}

// With the log sink removed, a failure still reaches the error sink, whose answer then counts.
// Plain information has no sink left and gives 0.
TEST_F(LogTest, ReturnsTheAnswerOfTheLastSinkCalled) {
    SetLogCallback(&logSink, nullptr);
    EXPECT_EQ(LogMessage(LogError, "failure"), errorSink.answer);
    EXPECT_EQ(LogMessage(LogConnection, "information"), 0);
}

TEST_F(LogTest, WithoutSinksOnlyTheRememberedOsErrorChanges) {
    SetErrorCallback(&errorSink, nullptr);
    SetLogCallback(&logSink, nullptr);

    SetLastError(osError);
    EXPECT_EQ(LogMessage(0x0B, "remembered"), 0);
    // A different error with flags 0x09, which lack 0x02: if it were remembered, the check below
    // would find osError + 1.
    SetLastError(osError + 1);
    EXPECT_EQ(LogMessage(0x09, "not remembered"), 0);
    EXPECT_EQ(LogMessage(0x04, "information"), 0);

    EXPECT_EQ(GetLastOsError(), osError);
    EXPECT_TRUE(errorSink.lines.empty());
    EXPECT_TRUE(logSink.lines.empty());
}

// "CON:" has 4 characters and 193 more make 197, so 194 is the first length to lose one. The error
// head has 20, which puts the same edge at 177 and 178.
TEST_F(LogTest, LineTooLongForItsBufferIsCutAndStillEndsTheLine) {
    struct Case {
        std::uint32_t flags;
        std::string head;
        std::size_t textLength;
    };
    // The longest line has 197 characters before CR LF and the terminator.
    const Case cases[] = {
        {0x04, "CON:", 193},
        {0x04, "CON:", 194},
        {0x04, "CON:", 1000},
        {0x0B, "IO:ERROR(00000ABC): ", 177},
        {0x0B, "IO:ERROR(00000ABC): ", 178},
        {0x0B, "IO:ERROR(00000ABC): ", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head + std::to_string(c.textLength));
        logSink.lines.clear();
        const std::string text(c.textLength, 'x');

        SetLastError(osError);
        LogMessage(c.flags, text.c_str());

        // The head is kept whole and only the text is shortened, to what remains of the 197
        // characters.
        const std::size_t kept = std::min(c.textLength, 197 - c.head.size());
        EXPECT_EQ(logSink.lines, linesOf(c.head + std::string(kept, 'x') + "\r\n"));
    }
}

} // namespace
