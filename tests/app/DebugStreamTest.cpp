/*
 * Tests that app::DebugStream turns what is written to an ostream into whole lines for a callback,
 * and that app::messageHandler sends Qt's messages where they belong. While a redirection lives,
 * the stream's own buffer gets nothing; destroying it hands over the unfinished line and puts that
 * buffer back. A retired redirection also hands over its line, but later output goes through to
 * the original buffer. The handler tests use a DebugStream on std::cerr to tell which messages
 * pass through that stream.
 */
#include "app/DebugStream.h"
#include "app/MessageHandler.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LineCase {
    const char* name;
    std::vector<std::string> writes;
    std::vector<std::string> linesBeforeDestruction;
    // The text after the last newline, due as a line only on destruction. Empty means that nothing
    // more may come: a lone "\n" gives one empty line, not two.
    std::string heldBack;
};

class DebugStreamLines : public testing::TestWithParam<LineCase> {};

TEST_P(DebugStreamLines, DeliversCompletedLinesAndTheRestOnDestruction) {
    const LineCase& c = GetParam();
    std::ostringstream stream;
    std::streambuf* original = stream.rdbuf();
    std::vector<std::string> lines;
    {
        // Lives in an inner block so that its destruction can be checked. For {"a", "b\nc"} the
        // newline delivers "ab", and the end of the block delivers "c".
        app::DebugStream redirection(stream,
                                     [&](const std::string& line) { lines.push_back(line); });
        for (const std::string& piece : c.writes) {
            if (piece.size() == 1)
                stream.put(piece[0]); // one character at a time goes through overflow
            else
                stream << piece;
        }
        EXPECT_EQ(lines, c.linesBeforeDestruction);
    }
    std::vector<std::string> expected = c.linesBeforeDestruction;
    if (!c.heldBack.empty())
        expected.push_back(c.heldBack);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(stream.rdbuf(), original);
    // Nothing may have leaked into the original buffer while the redirection was in place.
    EXPECT_TRUE(stream.str().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DebugStreamLines,
    testing::Values(LineCase{"PiecesJoinUntilTheNewline", {"a", "b\nc"}, {"ab"}, "c"},
                    LineCase{"NewlineAloneIsAnEmptyLine", {"\n"}, {""}, ""},
                    LineCase{"CharactersOneByOne", {"x", "y", "\n", "z"}, {"xy"}, "z"},
                    LineCase{"SeveralLinesInOneWrite", {"l1\nl2\n\nl3"}, {"l1", "l2", ""}, "l3"},
                    LineCase{"CarriageReturnIsKept", {"dos\r\n"}, {"dos\r"}, ""},
                    LineCase{"UnfinishedLineOnly", {"abc"}, {}, "abc"}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// "whole" comes with its newline and "partial" when the redirection is retired. The later text is
// written both as a string and as a single character, and neither may reach the callback.
TEST(DebugStream, ARetiredRedirectionHandsOverItsLineAndPassesTheRestOn) {
    std::ostringstream stream;
    std::vector<std::string> lines;
    auto redirection = std::make_unique<app::DebugStream>(
        stream, [&](const std::string& line) { lines.push_back(line); });
    stream << "whole\npartial";
    app::DebugStream::retire(std::move(redirection));
    stream << "later\n";
    stream.put('!');
    stream.flush();
    EXPECT_EQ(lines, (std::vector<std::string>{"whole", "partial"}));
    EXPECT_EQ(stream.str(), "later\n!");
}

// Two threads write a line each in pieces that take turns, as the device notifications and an
// updater's error may: each line comes whole.
TEST(DebugStream, LinesOfTwoThreadsWrittenInTurnsComeWhole) {
    std::ostringstream stream;
    std::vector<std::string> lines;
    app::DebugStream redirection(stream, [&](const std::string& line) { lines.push_back(line); });
    std::mutex mutex;
    std::condition_variable turnTaken;
    int turn = 0;
    // The caller with first = 0 takes turns 0, 2 and 4, the one with first = 1 takes 1, 3 and 5.
    // Both need the same number of pieces, or one could wait for a turn that never comes.
    const auto writeInTurns = [&](int first, const std::vector<std::string>& pieces) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // Held during the write too, so the pieces alternate but the writes themselves don't
            // overlap.
            std::unique_lock guard(mutex);
            turnTaken.wait(guard, [&] { return turn == first + 2 * int(i); });
            stream << pieces[i];
            ++turn;
            turnTaken.notify_all();
        }
    };
    std::thread other([&] { writeInTurns(1, {"FlashingError: ", "2639", " 406\n"}); });
    writeInTurns(0, {"DD: ", "DBT_DEVICEARRIVAL", "\n"});
    // Joined before `lines` is read, as the other thread's last piece completes the second line.
    other.join();
    EXPECT_EQ(lines,
              (std::vector<std::string>{"DD: DBT_DEVICEARRIVAL", "FlashingError: 2639 406"}));
}

// Captures what reaches std::cerr as lines while a test runs.
class StandardErrorLines {
public:
    StandardErrorLines()
        : redirection(std::cerr, [this](const std::string& line) { lines.push_back(line); }) {}
    // Declared before the redirection, so it is destroyed after it: the redirection's destructor
    // may still deliver an unfinished line into it.
    std::vector<std::string> lines;

private:
    app::DebugStream redirection;
};

class MessageHandlerRouting : public testing::Test {
protected:
    // Qt's message handler is one for the whole process, so the previous one is kept and put back
    // after each test.
    void SetUp() override { previous = qInstallMessageHandler(app::messageHandler); }
    void TearDown() override { qInstallMessageHandler(previous); }
    QtMessageHandler previous = nullptr;
};

TEST_F(MessageHandlerRouting, WarningsAndCriticalsGoToTheStandardErrorStream) {
    StandardErrorLines captured;
    qWarning("disk %d", 7);
    qCritical("broken");
    // Compared while the redirection still lives, so the handler must have ended each message with
    // a newline.
    EXPECT_EQ(captured.lines, (std::vector<std::string>{"Warning: disk 7", "Critical: broken"}));
}

TEST_F(MessageHandlerRouting, DebugLinesBypassTheStandardErrorStream) {
    StandardErrorLines captured;
    // Captures the process's standard error below the C++ stream, where a debug line must arrive
    // although std::cerr is redirected.
    testing::internal::CaptureStderr();
    qDebug("quiet");
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(captured.lines.empty());
    // With position 0, rfind tests for a prefix; whatever follows the message, such as a line end,
    // is left open.
    EXPECT_EQ(console.rfind("Debug: quiet", 0), 0u) << console;
}

using MessageHandlerDeathTest = MessageHandlerRouting;

// In the "threadsafe" style the child runs the test binary anew up to this statement, so SetUp()
// installs the handler there as well. The test passes only if the child dies and its standard
// error matches the text.
TEST_F(MessageHandlerDeathTest, FatalIsWrittenThenAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(qFatal("no way out"), "Fatal: no way out");
}

} // namespace
