/*
 * Drives a simulated CX20805 headset chip through the Windows HID calls a real program would use,
 * and checks both its replies and the state it ends in. A test installs a machine from JSON chip
 * fields, opens a Channel, exchanges commands, then reads violations, flash and counters out of
 * the final state. Installation must precede the Channel, whose constructor looks the device up in
 * the current machine. Erasing or programming flash succeeds once the flash is unprotected and the
 * streamer reset; transfers also need an open tunnel. The refusal tests open no device: they build
 * a scenario from faulty JSON and examine the ScenarioError.
 */
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "platform/simulated/MachineAccess.h"
#include "sim/scenario/Scenario.h"
#include "sim/scenario/ScenarioError.h"
#include "testsupport/cases/CaseName.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"
#include "testsupport/platform/OverlappedRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

// The second word of a command names the module it is addressed to. The streamer reset goes to
// streamerModule, and the chip answers unknownCommand when a command reaches the wrong one of the
// two.
constexpr std::uint32_t commandModule = 0xB32D2300;
constexpr std::uint32_t streamerModule = 0xB72D3300;
constexpr std::int16_t unknownCommand = -1;
// Answers a command the chip knows but will not carry out. It does not by itself imply a recorded
// violation: a 0x00C probe without data words gets this status and leaves the list of violations
// empty.
constexpr std::int16_t refused = -1058;

// A read request: 13 data words, 0 and the 52 bytes a reply holds, then zeros.
const Words readRequest{0, 52, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The defaults describe a reply that is not ready, which is also what await() uses when a poll
// fails.
struct Reply {
    bool ready = false;
    std::uint16_t command = 0;
    // The number of data words, or the chip's error.
    std::int16_t status = 0;
    // Filled for a positive status and left empty for zero or an error, so comparing it with an
    // empty list also checks that no data came.
    Words words;
};

// Little-endian: bytes 78 56 34 12 give 0x12345678. The top byte is converted before its shift
// because a BYTE promotes to int, where a value of 0x80 or more shifted by 24 would reach the sign
// bit. Four bytes must be readable.
std::uint32_t wordAt(const BYTE* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
}

// The program's side of a CX20805's command channel: commands as output reports with ID 1,
// replies fetched as input report 1 over the control pipe.
class Channel {
public:
    Channel() {
        // Takes the first HID path of the current machine, which suffices because install() adds a
        // single device.
        const auto path =
            testsupport::hidPaths(*platform::simulated::MachineAccess::current()).at(0);
        // The overlapped flag obliges send() to pass an OVERLAPPED with its write.
        handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    }
    ~Channel() { CloseHandle(handle_); }
    // The destructor closes the handle, so a copy would close the same handle twice.
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Lays out a 62-byte report: the ID in byte 0, a zero in byte 1, then little-endian words for
    // header, module and data. The header holds the command above the data word count, so 0x103
    // with four words gives 0x01030004, sent as 04 00 03 01. Returns the outcome of the write, not
    // the chip's answer, which poll() fetches.
    DWORD send(std::uint16_t id, const Words& data, std::uint32_t module = commandModule,
               std::uint8_t reportId = 1) {
        Words command{std::uint32_t(id) << 16 | std::uint32_t(data.size()), module};
        command.insert(command.end(), data.begin(), data.end());
        Bytes report(62, 0);
        report[0] = reportId;
        // Fifteen words end at byte 2 + 4 * 14 + 3 = 61, the last of the report. Header and module
        // take two of them, which leaves room for 13 data words.
        for (std::size_t i = 0; i < command.size() && i < 15; ++i) {
            for (std::size_t b = 0; b < 4; ++b)
                report[2 + 4 * i + b] = static_cast<std::uint8_t>(command[i] >> (8 * b));
        }
        // An overlapped write may still be pending when WriteFile returns, so its return value is
        // ignored and the result is taken from the request, which must outlive the write.
        OverlappedRequest request;
        WriteFile(handle_, report.data(), DWORD(report.size()), nullptr, &request.overlapped);
        return request.outcome(handle_);
    }
    // One input report 1; nullopt when the request fails.
    std::optional<Reply> poll(std::uint8_t reportId = 1) {
        std::array<BYTE, 62> report{};
        // HidD_GetInputReport takes the ID of the wanted report from the first byte of the buffer,
        // so it has to be set before the call.
        report[0] = reportId;
        if (!HidD_GetInputReport(handle_, report.data(), ULONG(report.size())))
            return std::nullopt;
        // Bit 31 is the ready flag, bits 16 to 30 repeat the command and the low half is a signed
        // status. For example 0x81030004 is a ready reply to 0x103 with four words, and a low half
        // of 0xFBDE reads as -1058.
        const std::uint32_t header = wordAt(&report[2]);
        Reply reply{.ready = (header & 0x80000000) != 0,
                    .command = std::uint16_t((header >> 16) & 0x7FFF),
                    .status = std::int16_t(header & 0xFFFF)};
        // A negative status skips the loop. Data starts at byte 10, after the header and one word
        // not read here; 13 words end exactly at byte 62, so the limit keeps the reads inside the
        // report.
        for (int i = 0; i < reply.status && i < 13; ++i)
            reply.words.push_back(wordAt(&report[10 + 4 * i]));
        return reply;
    }
    // Polls until the reply is ready, at most `polls` times; the last reply seen.
    Reply await(int polls = 10) {
        Reply reply;
        // A failed request becomes a default Reply and uses up one of the polls, so a device that
        // has gone ends the loop after `polls` attempts rather than hanging the test.
        for (int i = 0; i < polls && !reply.ready; ++i)
            reply = poll().value_or(Reply{});
        return reply;
    }
    // One full round trip. A failed send is reported but does not stop the test, and a chip that
    // needs more than ten polls yields a reply that is not ready.
    Reply exchange(std::uint16_t id, const Words& data, std::uint32_t module = commandModule) {
        EXPECT_EQ(send(id, data, module), DWORD{ERROR_SUCCESS});
        return await();
    }

    // Has to come before 0x00F and 0x00E, which are otherwise refused. It takes no data words;
    // with any, the chip refuses the reset itself.
    void resetStreamer() { exchange(0x001, {}, streamerModule); }
    // The size is sent twice because the chip refuses two different sizes. It bounds the bytes one
    // write() can gather; a size of 0 closes the tunnel.
    void openTunnel(std::uint32_t size) { exchange(0x00C, {0, 1, size, size, 0}); }
    void protect(bool on) { exchange(0x010, {0, on ? 1u : 0u}); }
    // Data commands of up to 12 words, then the set-up that commits them.
    std::int16_t write(std::uint32_t address, const Bytes& bytes) {
        Bytes padded = bytes;
        // Data travels in whole words, so the tail is filled with 0xFF, the value of erased flash:
        // 1001 bytes become 1004. The set-up below still counts the real bytes, which keeps the
        // filling out of the flash.
        padded.resize((bytes.size() + 3) / 4 * 4, 0xFF);
        // 48 bytes are 12 words, and with the leading 0 they make the 13 data words a report can
        // carry. The 1004 padded bytes take 21 commands, the last one with 11 words of data.
        for (std::size_t at = 0; at < padded.size(); at += 48) {
            Words data{0};
            for (std::size_t i = at; i < padded.size() && i < at + 48; i += 4)
                data.push_back(wordAt(&padded[i]));
            exchange(0x00D, data);
        }
        // This command programs the flash, so its status is the one returned; those of the data
        // commands are not looked at. The padded data must fit the tunnel buffer opened
        // beforehand.
        return exchange(0x00E, {0, address, std::uint32_t(bytes.size())}).status;
    }
    // Sets up the transfer, then requests replies until `count` bytes have arrived or a reply has
    // no data. An error therefore gives a short or empty result, which shows up when the caller
    // compares it. The tunnel must be open.
    Bytes read(std::uint32_t address, std::uint32_t count) {
        exchange(0x10E, {0, address, count});
        Bytes bytes;
        for (Reply reply = exchange(0x10D, readRequest); reply.status > 0;
             reply = exchange(0x10D, readRequest)) {
            for (const std::uint32_t word : reply.words) {
                for (int b = 0; b < 4; ++b)
                    bytes.push_back(std::uint8_t(word >> (8 * b)));
            }
            // Leaves before the loop sends another request, which matters where a test counts
            // commands: reading one byte costs two, the set-up and a single request.
            if (bytes.size() >= count)
                break;
        }
        // Replies hold whole words, so asking for 3 bytes brings 4. Taking the minimum trims the
        // surplus without padding a short read with zeros.
        bytes.resize(std::min<std::size_t>(bytes.size(), count));
        return bytes;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Installs a machine with one device named "headset", the name the tests use to look up its state.
// Without fields the chip has its defaults, among them a write-protected flash of 0x400000 bytes.
// The caller keeps the pointer to read the final state later.
std::shared_ptr<sim::Machine> install(const QJsonObject& chipFields = {}) {
    testsupport::MachineBuilder machine;
    machine.add(testsupport::cx20805Device("headset", chipFields));
    return machine.install();
}

// Asks the machine anew on each call, so a test that sends more commands afterwards must call it
// again to see their effect.
testsupport::FinalState finalState(const sim::Machine& machine) {
    return testsupport::FinalState(machine.finalState());
}

// Byte i is seed + 7 * i modulo 256, so seed 3 starts 3, 10, 17. As 7 is odd, values repeat only
// after 256 bytes, and 48-byte pieces written in the wrong order would not match.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(seed + i * 7);
    return bytes;
}

// A command and the complete reply expected for it; `status` is the number of words or the chip's
// error. The defaults serve rows that expect no words or address the command module.
struct Exchange {
    std::string name;
    std::uint16_t command;
    Words data;
    std::int16_t status;
    Words words = {};
    std::uint32_t module = commandModule;
};

// In order, on one chip: each exchange may rely on those before it.
const std::vector<Exchange> exchanges{
    {"FirmwareVersion", 0x103, {0, 0, 0, 0}, 4, {3, 1, 25, 7}},
    {"ReadDword", 0x106, {1, 0x3F912, 0, 0}, 1, {0x12345678}},
    {"WriteDwordUnderMask", 0x006, {1, 0x3F912, 0xAAAAAAAA, 0x0000FFFF}, 0},
    {"ReadDwordWritten", 0x106, {1, 0x3F912, 0, 0}, 1, {0x1234AAAA}},
    {"ReadDwordOfSpace0", 0x106, {0, 0x100, 0, 0}, 1, {0x55}},
    {"ReadDwordTheChipHasNot", 0x106, {0, 0x3F912, 0, 0}, refused},
    {"StreamerReset", 0x001, {}, 0, {}, streamerModule},
    {"I2cMasterProbe", 0x008, {}, 0},
    {"SpiMemoryProbe", 0x00C, {}, refused},
    {"TunnelLargerThanTheChipHas", 0x00C, {0, 1, 2048, 2048, 0}, -1049},
    {"TunnelAsLargeAsTheChipHas", 0x00C, {0, 1, 1024, 1024, 0}, 0},
    {"MemoryId", 0x10B, {0, 0}, 1, {0x1640C8}},
    {"Unprotect", 0x010, {0, 0}, 0},
    {"EraseBlock1", 0x00F, {0, 0x1000}, 0},
    {"TunnelClosed", 0x00C, {0, 1, 0, 0, 0}, 0},
};

TEST(Cx20805Commands, AreAnsweredInTheirReplies) {
    const auto machine = install(
        {{"firmwareVersion", QJsonArray{3, 1, 25, 7}},
         {"largestTunnelBuffer", 1024},
         {"dwords",
          QJsonArray{QJsonObject{{"space", 1}, {"address", "0x3F912"}, {"value", "0x12345678"}},
                     QJsonObject{{"space", 0}, {"address", "0x100"}, {"value", "0x55"}}}}});
    Channel channel;
    // The channel and chip are shared by all rows, so the order counts: the erase relies on the
    // streamer reset and the unprotect before it, and the memory ID on the open tunnel.
    for (const Exchange& exchange : exchanges) {
        SCOPED_TRACE(exchange.name);
        const Reply reply = channel.exchange(exchange.command, exchange.data, exchange.module);
        EXPECT_TRUE(reply.ready);
        EXPECT_EQ(reply.command, exchange.command);
        EXPECT_EQ(reply.status, exchange.status);
        EXPECT_EQ(reply.words, exchange.words);
    }
    const auto state = finalState(*machine);
    // Three rows expect an error status, yet nothing is recorded: an absent dword, the 0x00C probe
    // and a tunnel larger than the chip has are answers a program may run into properly.
    EXPECT_EQ(state.violations("headset"), QStringList());
    const QJsonObject chip = state.chip("headset");
    EXPECT_EQ(chip["streamerResets"].toInt(), 1);
    EXPECT_EQ(chip["protected"].toBool(), false);
    EXPECT_EQ(chip["tunnelBuffer"].toInt(), 0);
    // Commands answered with an error are counted too.
    EXPECT_EQ(chip["commands"].toInt(), int(exchanges.size()));
    // The final state lists space 0 first although the configuration gave space 1 first.
    EXPECT_EQ(chip["dwords"][0]["value"].toString(), "0x00000055");
    // The mask 0x0000FFFF took the low half from 0xAAAAAAAA and kept the high half of 0x12345678.
    EXPECT_EQ(chip["dwords"][1]["value"].toString(), "0x1234AAAA");
}

// A command that breaks the chip's rules. `text` is a part of the recorded message, so a row can
// quote just the piece that identifies its rule.
struct Violation {
    std::string name;
    std::uint16_t command;
    Words data;
    std::int16_t status;
    std::string text;
    std::uint32_t module = commandModule;
};

// Each row runs on a new machine, so the closed tunnel, the write protection and the unconfigured
// I2C channels that rows rely on are the chip's initial state.
const Violation violations[]{
    {"UnknownCommand", 0x055, {}, unknownCommand, "command 0x055, which the chip does not know"},
    {"OtherModule",
     0x103,
     {0, 0, 0, 0},
     unknownCommand,
     "command 0x103 to module 0xB72D3300",
     streamerModule},
    {"StreamerResetToTheCommandModule", 0x001, {}, unknownCommand, "command 0x001, which"},
    {"VersionWithData", 0x103, {1, 0, 0, 0}, refused, "other data words than 4 zeros"},
    {"DwordOfSpace2", 0x106, {2, 0x100, 0, 0}, refused, "not space, address, 0, 0"},
    {"TransferWithoutTunnel", 0x10E, {0, 0, 64}, refused, "while the tunnel is closed"},
    {"MemoryIdWithoutTunnel", 0x10B, {0, 0}, refused, "while the tunnel is closed"},
    {"TunnelOfTwoSizes", 0x00C, {0, 1, 64, 128, 0}, refused, "with data words 0x0 0x1 0x40"},
    {"EraseOffABlock", 0x00F, {0, 0x1010}, refused, "command 0x00F with data words 0x0 0x1010"},
    {"EraseBeyondTheFlash", 0x00F, {0, 0x400000}, refused, "0x00F with data words 0x0 0x400000"},
    {"EraseWhileProtected", 0x00F, {0, 0x1000}, refused, "while the flash is write-protected"},
    {"I2cChannel2", 0x008, {2, 0, 2, 1, 0x14, 0, 2, 400000}, refused, "out of range"},
    {"I2cRegisterOf4Bytes", 0x008, {0, 0, 2, 1, 0x14, 0, 4, 400000}, refused, "out of range"},
    {"I2cModeOfNeitherKind", 0x008, {0, 0, 3, 1, 0x14, 0, 2, 400000}, refused, "neither a read"},
    {"I2cTransferOnUnconfiguredChannel", 0x00A, {1}, refused, "channel 1, which is not configured"},
};

class Cx20805Violations : public testing::TestWithParam<Violation> {};

TEST_P(Cx20805Violations, AreRefusedAndRecorded) {
    // A 0 at 0x1000 makes an erase visible: had a refused command still erased that block, the
    // byte would read 0xFF at the end.
    const auto machine =
        install({{"flash", testsupport::flashContents(0x400000, {{0x1000, {0}}})}});
    Channel channel;
    const Violation& v = GetParam();
    const Reply reply = channel.exchange(v.command, v.data, v.module);
    EXPECT_TRUE(reply.ready);
    EXPECT_EQ(reply.status, v.status);
    const QStringList texts = finalState(*machine).violations("headset");
    // Requires exactly one entry, so a command must not trip a second rule; the erase while
    // protected, for instance, records nothing about the missing streamer reset.
    ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts[0].contains(QString::fromStdString(v.text))) << texts[0].toStdString();
    // Nothing refused changes the flash.
    EXPECT_EQ(finalState(*machine).flash("headset")[0x1000], 0);
}

INSTANTIATE_TEST_SUITE_P(, Cx20805Violations, testing::ValuesIn(violations), CaseName());

TEST(Cx20805Channel, TheReplyIsReadyAfterTheConfiguredPolls) {
    const auto machine = install({{"pollsBeforeReady", 3}});
    Channel channel;
    ASSERT_EQ(channel.send(0x103, {0, 0, 0, 0}), DWORD{ERROR_SUCCESS});
    // While the reply is pending it already names the command but carries no words, so a caller
    // has to test the ready flag before using the rest.
    for (int poll = 0; poll < 3; ++poll) {
        const auto reply = channel.poll();
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->ready);
        EXPECT_EQ(reply->command, 0x103);
        EXPECT_TRUE(reply->words.empty());
    }
    const auto reply = channel.poll();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ready);
    // The version the chip reports when the configuration gives none.
    EXPECT_EQ(reply->words, (Words{2, 0, 0, 0}));
}

TEST(Cx20805Channel, OtherReportsAreViolations) {
    const auto machine = install();
    Channel channel;
    EXPECT_FALSE(channel.poll());
    // The write itself succeeds; the wrong report ID shows up solely as a violation. An input
    // report with the wrong ID, in contrast, fails the request as well.
    EXPECT_EQ(channel.send(0x103, {0, 0, 0, 0}, commandModule, 2), DWORD{ERROR_SUCCESS});
    EXPECT_FALSE(channel.poll(2));
    EXPECT_EQ(finalState(*machine).violations("headset"),
              QStringList({"input report requested before any command",
                           "output report 0x02; commands come in output report 0x01",
                           "input report 0x02 requested; replies are input report 0x01"}));
}

// A chip configuration with the status expected when `probe` is sent without data words.
struct Feature {
    std::string name;
    QJsonObject chipFields;
    std::uint16_t probe;
    std::int16_t status;
};

// The status tells presence from absence: unknownCommand means the chip lacks the part, whereas 0
// or a refusal shows that it knows the command. None of these probes counts as a violation.
const Feature features[]{
    {"I2cMasterPresent", {{"i2cMaster", "present"}}, 0x008, 0},
    {"I2cMasterRefusingTheProbe", {{"i2cMaster", "refuses"}}, 0x008, refused},
    {"NoI2cMaster", {{"i2cMaster", "absent"}}, 0x008, unknownCommand},
    {"SpiMemory", {}, 0x00C, refused},
    {"NoSpiMemory", {{"spiMemory", false}}, 0x00C, unknownCommand},
};

class Cx20805Features : public testing::TestWithParam<Feature> {};

TEST_P(Cx20805Features, AnswerTheProbeAsConfigured) {
    const auto machine = install(GetParam().chipFields);
    Channel channel;
    EXPECT_EQ(channel.exchange(GetParam().probe, {}).status, GetParam().status);
    EXPECT_EQ(finalState(*machine).violations("headset"), QStringList());
}

INSTANTIATE_TEST_SUITE_P(, Cx20805Features, testing::ValuesIn(features), CaseName());

TEST(Cx20805Flash, WrittenBytesReadBackAndLandInTheFinalState) {
    const auto machine = install();
    Channel channel;
    channel.resetStreamer();
    // Large enough for the 1004 padded bytes that write() puts through the tunnel before its
    // single set-up.
    channel.openTunnel(4096);
    channel.protect(false);
    // Neither a whole number of data commands nor of words.
    const Bytes data = pattern(1001, 3);
    EXPECT_EQ(channel.write(0x2003, data), 0);
    EXPECT_EQ(channel.read(0x2003, 1001), data);
    // The unaligned start must leave the three bytes before it erased.
    EXPECT_EQ(channel.read(0x2000, 3), (Bytes{0xFF, 0xFF, 0xFF}));
    const auto state = finalState(*machine);
    EXPECT_EQ(state.violations("headset"), QStringList());
    const QJsonObject flash = state.chip("headset")["flash"].toObject();
    EXPECT_EQ(flash["size"].toInt(), 0x400000);
    // The data ends at 0x23EB, inside the 4096-byte block at 0x2000, so one block is listed.
    ASSERT_EQ(flash["blocks"].toArray().size(), 1);
    EXPECT_EQ(flash["blocks"][0]["address"].toString(), "0x002000");
    Bytes expected(0x400000, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin() + 0x2003);
    // Compares the whole flash, which also proves the filling of the last word changed nothing.
    // EXPECT_TRUE keeps a failure from printing megabytes of bytes.
    EXPECT_TRUE(state.flash("headset") == expected);
}

TEST(Cx20805Flash, ProgrammingOnlyClearsBitsAndAWriteOntoBytesNotErasedIsAViolation) {
    const auto machine =
        install({{"flash", testsupport::flashContents(0x80000, {{0x3000, {0x0F, 0xF0, 0xFF}}})},
                 {"memoryId", "0x1441F"}});
    Channel channel;
    channel.resetStreamer();
    channel.openTunnel(64);
    channel.protect(false);
    EXPECT_EQ(channel.write(0x3000, {0x3C, 0x3C, 0x3C}), 0);
    // Old and new bytes are combined by AND: 0x0F & 0x3C = 0x0C, 0xF0 & 0x3C = 0x30, 0xFF & 0x3C =
    // 0x3C. The write reports status 0 although it is recorded as a violation.
    EXPECT_EQ(channel.read(0x3000, 3), (Bytes{0x0C, 0x30, 0x3C}));
    EXPECT_EQ(channel.exchange(0x00F, {0, 0x3000}).status, 0);
    EXPECT_EQ(channel.read(0x3000, 3), (Bytes{0xFF, 0xFF, 0xFF}));
    // The block has just been erased, so this write adds no second violation.
    EXPECT_EQ(channel.write(0x3001, {0x5A}), 0);
    const auto state = finalState(*machine);
    EXPECT_EQ(state.violations("headset"),
              QStringList({"command 0x00E of 3 bytes at 0x003000 onto bytes not erased, from "
                           "0x003000"}));
    EXPECT_EQ(state.flash("headset").size(), 0x80000u);
    EXPECT_EQ(state.flash("headset")[0x3001], 0x5A);
}

TEST(Cx20805Flash, AWriteWhileProtectedIsRefusedAndChangesNothing) {
    const auto machine = install();
    Channel channel;
    channel.openTunnel(64);
    // No streamer reset was sent either, yet the protection is the one violation recorded, so it
    // takes precedence. The data command before the set-up raises no objection.
    EXPECT_EQ(channel.write(0, {1, 2, 3, 4}), refused);
    const auto state = finalState(*machine);
    EXPECT_EQ(state.violations("headset"),
              QStringList({"command 0x00E while the flash is write-protected"}));
    EXPECT_TRUE(state.chip("headset")["flash"].toObject()["blocks"].toArray().isEmpty());
}

struct TunnelMisuse {
    std::string name;
    // Data words sent before the set-up, and the set-up's byte count.
    std::size_t dataWords;
    std::uint32_t count;
    std::string text;
};

// With a buffer of 64 bytes, 20 words are 80 bytes and overflow it, 2 words are 8 bytes and fall
// short of 9, and 4 words are 16 bytes, a whole word more than 12 needs. Filling up the last word,
// as write() does, is no violation.
const TunnelMisuse tunnelMisuses[]{
    {"DataBeyondTheBuffer", 20, 64, "command 0x00D beyond the tunnel buffer of 64 bytes"},
    {"FewerDataThanTheSetUpCounts", 2, 9, "command 0x00E of 9 bytes after 8 bytes of data"},
    {"MoreDataThanTheSetUpCounts", 4, 12, "command 0x00E of 12 bytes after 16 bytes of data"},
    {"SetUpLargerThanTheBuffer", 0, 65, "of 65 bytes through a tunnel buffer of 64"},
};

class Cx20805TunnelMisuse : public testing::TestWithParam<TunnelMisuse> {};

TEST_P(Cx20805TunnelMisuse, IsAViolation) {
    // The flash starts unprotected so that the protection does not become the first violation.
    const auto machine = install({{"flashProtected", false}});
    Channel channel;
    channel.openTunnel(64);
    // A command takes up to 12 words after its leading 0, hence the + 1: for 20 words the sizes
    // are min(13, 21) = 13 and min(13, 9) = 9, which carry 48 + 32 bytes.
    for (std::size_t sent = 0; sent < GetParam().dataWords; sent += 12)
        channel.exchange(0x00D, Words(std::min<std::size_t>(13, GetParam().dataWords - sent + 1)));
    channel.exchange(0x00E, {0, 0, GetParam().count});
    const QStringList texts = finalState(*machine).violations("headset");
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts[0].contains(QString::fromStdString(GetParam().text)))
        << texts[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(, Cx20805TunnelMisuse, testing::ValuesIn(tunnelMisuses), CaseName());

TEST(Cx20805Faults, AnEraseAnsweredWithAnErrorErasesTheBlockOrNotAsConfigured) {
    for (const bool erased : {true, false}) {
        SCOPED_TRACE(erased);
        // With a skip of 1 the fault passes over the first erase and strikes the second, and the
        // third succeeds again. A new machine in each pass starts that count afresh.
        const auto machine = install(
            {{"flashProtected", false},
             {"flash", testsupport::flashContents(0x400000, {{0x5000, {0x00}}})},
             {"commandFaults",
              QJsonArray{QJsonObject{
                  {"command", "0x00F"}, {"error", -62}, {"carriedOut", erased}, {"skip", 1}}}}});
        Channel channel;
        channel.resetStreamer();
        EXPECT_EQ(channel.exchange(0x00F, {0, 0x4000}).status, 0);
        EXPECT_EQ(channel.exchange(0x00F, {0, 0x5000}).status, -62);
        EXPECT_EQ(channel.exchange(0x00F, {0, 0x5000}).status, 0);
        channel.openTunnel(64);
        EXPECT_EQ(channel.read(0x5000, 1), Bytes{0xFF});
        // The reset, three erases, the tunnel, the read's set-up and one read request; the erase
        // answered with an error counts as well.
        EXPECT_EQ(finalState(*machine).chip("headset")["commands"].toInt(), 7);
    }
}

TEST(Cx20805Faults, ACommandWithoutReplyIsNeverReadyAndNotCarriedOut) {
    const auto machine = install(
        {{"commandFaults", QJsonArray{QJsonObject{{"command", "0x010"}, {"effect", "noReply"}}}}});
    Channel channel;
    channel.openTunnel(64);
    ASSERT_EQ(channel.send(0x010, {0, 0}), DWORD{ERROR_SUCCESS});
    // Far more polls than exchange() makes, to show that the reply is missing and not merely late.
    EXPECT_FALSE(channel.await(2000).ready);
    EXPECT_TRUE(finalState(*machine).chip("headset")["protected"].toBool());
    // The next command is answered as usual.
    EXPECT_EQ(channel.exchange(0x010, {0, 0}).status, 0);
    EXPECT_FALSE(finalState(*machine).chip("headset")["protected"].toBool());
}

TEST(Cx20805Faults, TheDeviceLeavesTheBusAfterTheConfiguredCommands) {
    const auto machine = install({{"unplugAfterCommands", 2}});
    Channel channel;
    EXPECT_TRUE(channel.exchange(0x103, {0, 0, 0, 0}).ready);
    // The second command is still accepted and counted; the device is gone by the time its reply
    // is fetched.
    EXPECT_EQ(channel.send(0x103, {0, 0, 0, 0}), DWORD{ERROR_SUCCESS});
    EXPECT_FALSE(channel.poll());
    const auto state = finalState(*machine);
    EXPECT_FALSE(state.device("headset")["plugged"].toBool());
    EXPECT_EQ(state.chip("headset")["commands"].toInt(), 2);
}

struct StreamerCase {
    std::string name;
    // The data words of the streamer reset sent first; none sent when absent.
    std::optional<Words> reset;
    // Erase (0x00F) block 1, or program (0x00E) a byte at 0x2000.
    std::uint16_t command;
    std::int16_t status;
    // The violation recorded first, if any.
    std::string violation;
};

// An absent reset and an empty one differ: std::nullopt sends nothing, Words{} sends the proper
// reset. Words{1} sends one the chip refuses, which leaves the streamer as if never reset.
const StreamerCase streamerCases[]{
    {"EraseWithoutTheReset", std::nullopt, 0x00F, refused,
     "command 0x00F before the streamer was reset"},
    {"ProgramWithoutTheReset", std::nullopt, 0x00E, refused,
     "command 0x00E before the streamer was reset"},
    {"EraseAfterAResetWithDataWords", Words{1}, 0x00F, refused,
     "command 0x001 with data words; the streamer reset has none"},
    {"EraseAfterTheReset", Words{}, 0x00F, 0, ""},
    {"ProgramAfterTheReset", Words{}, 0x00E, 0, ""},
};

class Cx20805Streamer : public testing::TestWithParam<StreamerCase> {};

TEST_P(Cx20805Streamer, MustBeResetBeforeTheFlashIsErasedOrProgrammed) {
    const StreamerCase& c = GetParam();
    const auto machine =
        install({{"flashProtected", false},
                 {"flash", testsupport::flashContents(0x400000, {{0x1000, {0x00}}})}});
    Channel channel;
    if (c.reset) {
        EXPECT_EQ(channel.exchange(0x001, *c.reset, streamerModule).status,
                  c.reset->empty() ? 0 : refused);
    }
    channel.openTunnel(64);
    // Both commands find the tunnel open and the flash unprotected, so the streamer reset alone
    // decides the result.
    const std::int16_t status = c.command == 0x00F ? channel.exchange(0x00F, {0, 0x1000}).status
                                                   : channel.write(0x2000, {0x5A});
    EXPECT_EQ(status, c.status);
    const auto state = finalState(*machine);
    const QStringList texts = state.violations("headset");
    if (c.violation.empty()) {
        EXPECT_EQ(texts, QStringList());
    } else {
        // More violations may follow the first: a reset with data words records its own before the
        // erase is refused.
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts[0].toStdString(), c.violation);
    }
    const bool carriedOut = c.status == 0;
    // Byte 0x1000 starts as 0 and 0x2000 as erased, so either command leaves a visible mark.
    // Checking both also shows that the command not sent had no effect.
    EXPECT_EQ(state.flash("headset")[0x1000], carriedOut && c.command == 0x00F ? 0xFF : 0x00);
    EXPECT_EQ(state.flash("headset")[0x2000], carriedOut && c.command == 0x00E ? 0x5A : 0xFF);
    // A refused reset is not counted, so the expected number is 1 just for a reset that was sent
    // without data words.
    EXPECT_EQ(state.chip("headset")["streamerResets"].toInt(), int(c.reset && c.reset->empty()));
}

INSTANTIATE_TEST_SUITE_P(, Cx20805Streamer, testing::ValuesIn(streamerCases), CaseName());

TEST(Cx20805Flash, AReadRequestIsThirteenWordsAskingFor52Bytes) {
    const auto machine = install({{"flash", testsupport::flashContents(0x400000, {{0, {7, 8}}})}});
    Channel channel;
    channel.openTunnel(64);
    channel.exchange(0x10E, {0, 0, 8});
    Words fewerBytes = readRequest;
    fewerBytes[1] = 48;
    Words otherWord = readRequest;
    otherWord[12] = 1;
    // Too few words, a byte count other than 52 and a nonzero last word are refused in turn. The
    // refusals use up none of the transfer, as the proper request below still gets its data.
    for (const Words& request : {Words{0, 52}, fewerBytes, otherWord})
        EXPECT_EQ(channel.exchange(0x10D, request).status, refused);
    const Reply reply = channel.exchange(0x10D, readRequest);
    // Bytes 07 08 FF FF form the first word. The request names 52 bytes, but the reply ends with
    // the 8 that were set up.
    EXPECT_EQ(reply.words, (Words{0xFFFF0807, 0xFFFFFFFF}));
    const QStringList texts = finalState(*machine).violations("headset");
    ASSERT_EQ(texts.size(), 3) << texts.join('\n').toStdString();
    EXPECT_EQ(texts[0], "command 0x10D with data words 0x0 0x34");
}

// `chipFields` is a piece of JSON text, members without braces, that is spliced into a device. The
// error must name `field` and contain `problem`.
struct Refusal {
    std::string name;
    QByteArray chipFields;
    std::string field;
    std::string problem;
};

// For nested values the expected field may be the outer one, as with the size inside "flash". The
// block at 0x7FFFF holds two bytes and so ends one past the 524288 bytes of its part.
const Refusal refusals[]{
    {"UnknownMemoryIdWithoutSize", R"("memoryId": "0x123456")", "memoryId",
     "0x123456\" is no flash part the chip knows; give the flash a size"},
    {"FlashOfPartBlocks", R"("flash": {"size": 5000})", "flash",
     "field \"size\": 5000 is not a whole number of 4096-byte blocks"},
    {"FlashBlockBeyondTheFlash",
     R"("memoryId": "0x1441F", "flash": {"blocks": [{"address": "0x7FFFF", "hex": "0102"}]})",
     "flash", "memory block at 524287 reaches past the memory's 524288 bytes"},
    {"I2cMaster", R"("i2cMaster": "maybe")", "i2cMaster",
     "\"maybe\" is not one of present, refuses, absent"},
    {"PositiveErrorCode", R"("commandFaults": [{"command": 15, "error": 62}])", "error",
     "62 is not an error code -32768 to -1"},
    {"FaultWithoutCommand", R"("commandFaults": [{"error": -62}])", "commandFaults",
     "without a command"},
    {"FaultEffect", R"("commandFaults": [{"command": 15, "effect": "stall"}])", "effect",
     "\"stall\" is not one of error, noReply"},
    {"ThreeVersionNumbers", R"("firmwareVersion": [1, 2, 3])", "firmwareVersion",
     "[1,2,3] is not 4 numbers"},
    {"DwordOfSpace2", R"("dwords": [{"space": 2, "address": 16}])", "space", "2 is above 1"},
    {"LargestTunnelBuffer", R"("largestTunnelBuffer": -1)", "largestTunnelBuffer",
     "-1 is not an unsigned integer"},
};

class Cx20805Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Cx20805Refusals, NameTheFieldAndTheValue) {
    // The members follow a comma after "kind", so a row may be neither empty nor start with a
    // comma. The interface supplies the collection the chip needs; without it the build would fail
    // for that reason instead.
    const QByteArray text = R"({"devices": [{"name": "headset", "chip": {"kind": "cx20805", )" +
                            GetParam().chipFields +
                            R"(}, "interfaces": [{"collections": [{"usagePage": "0x0C", "usage": 1,
            "inputReportLength": 62, "outputReportLength": 62, "featureReportLength": 0}]}]}]})";
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Text that does not parse gives a document without an object, so a typing error in a row
    // stops here and cannot pass for a refusal by the scenario.
    ASSERT_TRUE(document.isObject()) << text.toStdString();
    try {
        sim::Scenario::build(document.object(), QString());
        FAIL() << "accepted";
    } catch (const sim::ScenarioError& e) {
        const std::string what = e.what();
        // The closing quote and colon make sure the whole field name matches, not just its
        // beginning.
        EXPECT_NE(what.find("field \"" + GetParam().field + "\": "), std::string::npos) << what;
        EXPECT_NE(what.find(GetParam().problem), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(, Cx20805Refusals, testing::ValuesIn(refusals), CaseName());

TEST(Cx20805Refusal, ADeviceWithoutTheCommandCollection) {
    // Apart from the missing interfaces the chip is valid, so the error concerns the collection
    // alone.
    const QByteArray text = R"({"devices": [{"name": "headset", "chip": {"kind": "cx20805"}}]})";
    try {
        sim::Scenario::build(QJsonDocument::fromJson(text).object(), QString());
        FAIL() << "accepted";
    } catch (const sim::ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("missing the collection a cx20805 chip needs "
                                             "(usage page 0x0C, usage 1, input 62, output 62, "
                                             "feature 0)"),
                  std::string::npos)
            << e.what();
    }
}

// The configurations of the read channel 0 and the write channel 1 for a device at `address` with
// 16-bit registers.
Words i2cChannel(std::uint32_t channel, std::uint32_t address) {
    // The third and fourth words set the direction, 2 and 1 for reading, 3 and 0 for writing; the
    // chip refuses a mixture such as 3 and 1. The seventh is the size of a register address in
    // bytes.
    return channel == 0 ? Words{0, 0, 2, 1, address, 0, 2, 400000}
                        : Words{1, 0, 3, 0, address, 0, 2, 400000};
}

// A 16-bit register goes most significant byte first, the data byte above it.
std::uint32_t i2cWord(std::uint16_t reg, std::uint8_t data = 0) {
    // Register 0x2345 with data 0xAB becomes 0xAB4523, whose bytes go out as 23 45 AB.
    return std::uint32_t(reg >> 8) | std::uint32_t(reg & 0xFF) << 8 | std::uint32_t(data) << 16;
}

TEST(Cx20805I2c, CarriesSingleBytesToAndFromTheCompanion) {
    const auto machine = install({{"companion", QJsonObject{{"address", "0x54"}}}});
    Channel channel;
    EXPECT_EQ(channel.exchange(0x008, i2cChannel(0, 0x54)).status, 0);
    EXPECT_EQ(channel.exchange(0x008, i2cChannel(1, 0x54)).status, 0);
    // 0x009 loads the register address and data, and 0x00A then carries the transfer out on the
    // named channel. A read needs 0x109 as a third step to fetch the byte.
    EXPECT_EQ(channel.exchange(0x009, {1, 0, 1, i2cWord(0x2345, 0xAB)}).status, 0);
    EXPECT_EQ(channel.exchange(0x00A, {1}).status, 0);
    // 0x2345 returns the byte written above; 0x1005 returns one the companion held from the start.
    for (const auto& [reg, value] : {std::pair{0x2345, 0xAB}, std::pair{0x1005, 9}}) {
        EXPECT_EQ(channel.exchange(0x009, {0, 0, 1, i2cWord(std::uint16_t(reg))}).status, 0);
        EXPECT_EQ(channel.exchange(0x00A, {0}).status, 0);
        EXPECT_EQ(channel.exchange(0x109, {0, 0, 1}).words, Words{std::uint32_t(value)});
    }
    // Nobody answers at another address.
    EXPECT_EQ(channel.exchange(0x008, i2cChannel(0, 0x14)).status, 0);
    EXPECT_EQ(channel.exchange(0x009, {0, 0, 1, i2cWord(0x1000)}).status, 0);
    // Configuring and loading succeed without a device at the address; the transfer is what fails.
    // The chip reports this as an ordinary error, not a violation.
    EXPECT_EQ(channel.exchange(0x00A, {0}).status, -1100);

    const auto state = finalState(*machine);
    EXPECT_EQ(state.violations("headset"), QStringList());
    const std::vector<std::uint8_t> registers = state.companionRegisters("headset");
    // One byte for each address a 16-bit register number can reach.
    ASSERT_EQ(registers.size(), 0x10000u);
    EXPECT_EQ(registers[0x2345], 0xAB);
    EXPECT_EQ(Bytes(registers.begin() + 0x1000, registers.begin() + 0x1006),
              (Bytes{3, 2, 5, 0, 0, 9}));
    const QJsonObject companion = state.chip("headset")["companion"].toObject();
    EXPECT_EQ(companion["address"].toString(), "0x54");
    // The transfers on the read channel do not count as writes.
    EXPECT_EQ(companion["writes"].toInt(), 1);
}

TEST(Cx20805I2c, AFetchWithoutAReadIsAViolation) {
    const auto machine = install({{"companion", QJsonObject{}}});
    Channel channel;
    // Configures the read channel first, so the refusals below are not about an unconfigured one.
    channel.exchange(0x008, i2cChannel(0, 0x14));
    EXPECT_EQ(channel.exchange(0x109, {0, 0, 1}).status, refused);
    // The data byte 7 lies above the register address in the word; on the read channel it has to
    // be 0.
    EXPECT_EQ(channel.exchange(0x009, {0, 0, 1, i2cWord(0x1000, 7)}).status, refused);
    EXPECT_EQ(finalState(*machine).violations("headset"),
              QStringList({"command 0x109 before a read was carried out",
                           "command 0x009 carrying a data byte on the read channel"}));
}

} // namespace
