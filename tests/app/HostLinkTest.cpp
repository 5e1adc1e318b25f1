/*
 * Checks the bytes and the behaviour of the two local connections between the controller and its
 * host. Commands go in as frames on one; on the other, lines written to the standard streams come
 * back in batches, on request or, in some cases, unasked. The fixture builds a controller with a
 * package that does not exist and records its finished code. Most tests first take the batch that
 * greets a new message connection, since it would otherwise be mistaken for the answer to their
 * first request.
 */
#include "app/FirmwareFamilies.h"
#include "app/FlashingController.h"
#include "testsupport/host/TestHost.h"
#include "testsupport/qt/EventLoop.h"
#include "tools/hostlink/CommandFrame.h"

#include <QCoreApplication>
#include <QDataStream>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace {

// The length is spelled out because the bytes begin with a zero, at which a plain string literal
// would end.
const QByteArray emptyBatch("\x00\x00\x00\x02\x0A\x00", 6);

// A controller wired to a test host, with its finished code recorded.
class HostLink : public testing::Test {
protected:
    // Leaves the message connection to the test, since connecting it already brings a batch.
    void SetUp() override {
        updater::TargetDevice device;
        device.devicePath = L"\\\\?\\hid#vid_3f2a&pid_0a4f";
        device.vid = 0x3F2A;
        device.pid = 0x0A4F;
        device.role = updater::DeviceRole::Host;
        controller = std::make_unique<app::FlashingController>(
            QCoreApplication::instance(), 0x3F2A, std::list<updater::TargetDevice>{device},
            "no-such-package.zip", host.commandServerName(), host.messageServerName(),
            app::firmwareFamily("avnera"));
        QObject::connect(controller.get(), &app::FlashingController::finished,
                         [this](int code) { finishedCode = code; });
        ASSERT_TRUE(host.acceptCommandConnection());
    }

    // Declared before the controller, so it is destroyed after it and the servers outlast their
    // client.
    TestHost host;
    std::unique_ptr<app::FlashingController> controller;
    // Empty until the controller finishes; a second finish overwrites the first, so a test that
    // counts them needs its own list.
    std::optional<int> finishedCode;
};

TEST_F(HostLink, ConnectingReceivesTheEmptyBatchAndSoDoesEachRequest) {
    ASSERT_TRUE(host.connectToMessages());
    EXPECT_EQ(host.takeRawBytes(6), emptyBatch);
    host.sendCommand("pendingMessagesRequest");
    EXPECT_EQ(host.takeRawBytes(6), emptyBatch);
    host.sendCommand("pendingMessagesRequest");
    EXPECT_EQ(host.takeRawBytes(6), emptyBatch);
}

TEST_F(HostLink, ABatchCarriesStandardOutputAndErrorLinesOldestFirst) {
    ASSERT_TRUE(host.connectToMessages());
    host.takeRawBytes(6);
    std::cout << "first" << std::endl;
    std::cerr << "second\n";
    std::cout << "third\n";

    QByteArray expected;
    QDataStream out(&expected, QIODevice::WriteOnly);
    // Fixes the stream format, so the expected bytes do not change with the Qt version the test is
    // built with.
    out.setVersion(16);
    out << QByteArray("first") << QByteArray("stderr: second") << QByteArray("third");
    // A batch with lines ends in the same six bytes that make up an empty one, so a host can tell
    // where it stops.
    expected += emptyBatch;
    host.sendCommand("pendingMessagesRequest");
    EXPECT_EQ(host.takeRawBytes(expected.size()), expected);
}

TEST_F(HostLink, FramesArrivingTogetherOrInPiecesAreAllObeyed) {
    ASSERT_TRUE(host.connectToMessages());
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));

    std::cout << "one\n";
    // Two requests in one write must bring two answers: the first empties the queue, the second
    // finds nothing left.
    host.sendRaw(encodeCommand("pendingMessagesRequest") + encodeCommand("pendingMessagesRequest"));
    ASSERT_TRUE(host.nextBatch(batch));
    EXPECT_EQ(batch, QList<QByteArray>{"one"});
    ASSERT_TRUE(host.nextBatch(batch));
    EXPECT_TRUE(batch.isEmpty());

    std::cout << "two\n";
    const QByteArray frame = encodeCommand("pendingMessagesRequest");
    // The command name alone has 22 letters, so the frame takes at least five pieces. Handling
    // events between them lets the controller see an unfinished frame and have to wait for the
    // rest.
    for (int i = 0; i < frame.size(); i += 5) {
        host.sendRaw(frame.mid(i, 5));
        processEventsFor(5);
    }
    ASSERT_TRUE(host.nextBatch(batch));
    EXPECT_EQ(batch, QList<QByteArray>{"two"});
}

struct BrokenFrame {
    const char* name;
    QByteArray bytes;
};

// GoogleTest finds this function by its name and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const BrokenFrame& frame, std::ostream* out) {
    *out << frame.name;
}

class HostLinkBrokenFrame : public HostLink, public testing::WithParamInterface<BrokenFrame> {};

// A frame longer than any command would swallow every later one, "abort" among them: the
// link is broken, and the run ends as when the host is lost.
TEST_P(HostLinkBrokenFrame, EndsTheRunAsALostHostDoes) {
    ASSERT_TRUE(host.connectToMessages());
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));
    // The valid request behind the broken bytes must stay unanswered, which the last check waits
    // for in vain.
    host.sendRaw(GetParam().bytes + encodeCommand("pendingMessagesRequest"));
    ASSERT_TRUE(waitUntil([&] { return finishedCode.has_value(); }));
    EXPECT_EQ(finishedCode, -2);
    EXPECT_FALSE(host.nextBatch(batch, 300));
}

// The second case adds one space to the longest command, just past the limit. In the third, two
// stray bytes shift the frame behind them, so its length is read from the wrong place.
INSTANTIATE_TEST_SUITE_P(
    , HostLinkBrokenFrame,
    testing::Values(BrokenFrame{"HeaderClaimingFourGigabytes", QByteArray("\xFF\xFF\xFF\xFE", 4)},
                    BrokenFrame{"OneLongerThanTheLongestCommand",
                                encodeCommand(QByteArray("pendingMessagesRequest") + ' ')},
                    BrokenFrame{"StrayBytesBeforeAFrame", QByteArray("\x00\x01", 2)}),
    [](const auto& info) { return info.param.name; });

TEST_F(HostLink, OtherTextsAreIgnored) {
    // Commands match exactly: other capitals, a trailing space or an empty text make no command.
    for (const char* ignored : {"Close", "ABORT", "start ", ""})
        host.sendCommand(ignored);
    processEventsFor(50);
    EXPECT_FALSE(finishedCode.has_value());
}

struct EndCase {
    const char* name;
    QByteArray command;
    int code;
};

class HostLinkEnd : public HostLink, public testing::WithParamInterface<EndCase> {};

// The first of "close" and "abort" decides; nothing the host sends after it is obeyed, not
// even what came in the same write.
TEST_P(HostLinkEnd, EndsTheRunWithItsCodeAndObeysNothingAfterIt) {
    // The fixture keeps only the latest code, which would hide a second finish; this list shows
    // that there is exactly one.
    std::vector<int> codes;
    QObject::connect(controller.get(), &app::FlashingController::finished,
                     [&](int code) { codes.push_back(code); });
    ASSERT_TRUE(host.connectToMessages());
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));
    host.sendRaw(encodeCommand(GetParam().command) + encodeCommand("close") +
                 encodeCommand("abort") + encodeCommand("start"));
    ASSERT_TRUE(waitUntil([&] { return !codes.empty(); }));
    processEventsFor(100);
    EXPECT_EQ(codes, std::vector<int>{GetParam().code});
    // A "start" would have tried the package and reported it missing, unasked.
    host.sendCommand("pendingMessagesRequest");
    EXPECT_FALSE(host.nextBatch(batch, 300));
}

// "abort" ends with -2, the same code as a broken link.
INSTANTIATE_TEST_SUITE_P(, HostLinkEnd,
                         testing::Values(EndCase{"Close", "close", 0},
                                         EndCase{"Abort", "abort", -2}),
                         [](const auto& info) { return info.param.name; });

TEST_F(HostLink, AReconnectingHostGetsEverythingQueuedInBetween) {
    ASSERT_TRUE(host.connectToMessages());
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));
    host.disconnectFromMessages();
    // Gives the controller time to notice the lost connection before the next line is written.
    processEventsFor(50);

    std::cout << "while away 1\n";
    host.sendCommand("pendingMessagesRequest"); // nobody to send to: stays queued
    processEventsFor(50);
    std::cerr << "while away 2\n";

    ASSERT_TRUE(host.connectToMessages());
    // No request is sent after reconnecting: the greeting batch itself carries the queued lines.
    ASSERT_TRUE(host.nextBatch(batch));
    EXPECT_EQ(batch, (QList<QByteArray>{"while away 1", "stderr: while away 2"}));
}

TEST_F(HostLink, ARunThatCannotStartPushesItsBatchUnasked) {
    ASSERT_TRUE(host.connectToMessages());
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));
    std::cout << "before\n";
    host.sendCommand("start");
    ASSERT_TRUE(host.nextBatch(batch));
    EXPECT_EQ(batch, (QList<QByteArray>{"before", "Finished: Error: 2"}));
}

TEST_F(HostLink, ALineIsQueuedUpToItsFirstZeroByte) {
    ASSERT_TRUE(host.connectToMessages());
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));
    // The length of 7 keeps the zero byte and "off" in the string; without it the text would end
    // at "cut" and the test would show nothing.
    std::cout << std::string("cut\0off", 7) << '\n';
    EXPECT_EQ(host.requestMessages(), QList<QByteArray>{"cut"});
}

TEST_F(HostLink, QtWarningsReachTheHostAndDebugLinesNever) {
    ASSERT_TRUE(host.connectToMessages());
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));
    // Keeps the console's copy of both lines out of the test output; it is dropped unread.
    testing::internal::CaptureStderr();
    qDebug("only on the console");
    qWarning("careful");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(host.requestMessages(), QList<QByteArray>{"stderr: Warning: careful"});
}

} // namespace
