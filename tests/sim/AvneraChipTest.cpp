/*
 * Drives a simulated headset chip through the platform's HID calls and compares the outcome with
 * the machine's final state: mode, log, memory and recorded violations. The AvneraChip fixture
 * installs the machine and opens a Session on the device, in normal mode or in its bootloader.
 * Session sends the byte frames made by the helpers as feature reports and keeps the waits on the
 * machine's clock. A bootloader run identifies the chip, configures it, erases if the memory has
 * sectors, downloads and commits unit by unit, and resets.
 */
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::avneraBootloaderVendorId;
using testsupport::FinalState;
using testsupport::waitForHidPath;

// Room for the largest packet: 7 header bytes and 256 bytes of data.
constexpr std::size_t featureLength = 263;
constexpr std::uint16_t chipIdRegister = 0xF004;
constexpr std::uint16_t revisionRegister = 0xF002;
constexpr std::size_t memorySize = 131072;

// Lowest byte first: 0xF004 with width 2 gives 04 F0. Bytes of `value` above `width` are dropped,
// and `width` must not exceed 8.
Bytes littleEndian(std::uint64_t value, int width) {
    Bytes bytes;
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return bytes;
}

// Takes `front` by value, so the caller's bytes stay as they are and a temporary can be passed.
Bytes joined(Bytes front, const Bytes& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// A command report: 0xFF, N, 0x00, message.
Bytes frame(const Bytes& message) {
    // N counts the zero byte behind it as well as the message, so the one-byte message 0x0A
    // becomes FF 02 00 0A. A message may have up to 254 bytes before N overflows.
    return joined({0xFF, static_cast<std::uint8_t>(message.size() + 1), 0x00}, message);
}

// The length byte is the number of arguments plus two. A read of 0xF004 has three arguments, 04 F0
// 01, so it carries 5, and its whole frame is FF 0A 00 FD 04 00 00 05 81 04 F0 01.
Bytes message(std::uint8_t kind, std::uint8_t opcode, const Bytes& arguments) {
    return frame(
        joined({kind, 0x04, 0x00, 0x00, static_cast<std::uint8_t>(arguments.size() + 2), opcode},
               arguments));
}

Bytes readRequest(std::uint16_t address, std::uint8_t count = 1) {
    return message(0xFD, 0x81, joined(littleEndian(address, 2), {count}));
}

Bytes memoryWrite(std::uint16_t address, const Bytes& data) {
    return message(0xFF, 0x00, joined(littleEndian(address, 2), data));
}

// Seven header bytes, E4, the offset in the unit with its low byte first, and 00 00 00 01, and
// then the data. Packets carry no frame of their own.
Bytes packet(std::uint16_t offset, const Bytes& data) {
    return joined(joined({0xE4}, littleEndian(offset, 2)), joined({0x00, 0x00, 0x00, 0x01}, data));
}

// Neither names an address or a length: the chip takes those from the parameter block, which has
// to be written first. A commit must have no arguments, while the erase is sent with three zero
// bytes.
const Bytes commit = message(0xFF, 0x03, {});
const Bytes erase = message(0xFF, 0x0C, {0x00, 0x00, 0x00});

// Steps by 7 and wraps at 256: seed 0x11 gives 11 18 1F and so on. Different seeds keep units
// apart, and neighbouring bytes differ, so shifted data shows.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// The start of an image, as committed at flash address 0: a pattern behind the two header bytes.
// The default header gives what a default parameter block holds: 128 KiB, 16-byte pages, no
// sectors, no memory flags.
Bytes image(std::size_t size, std::uint8_t seed, std::uint8_t header0 = 0x3B,
            std::uint8_t header1 = 0x00) {
    Bytes bytes = pattern(size, seed);
    // Overwrites the pattern's first two bytes, so `size` must be at least 2.
    bytes[0] = header0;
    bytes[1] = header1;
    return bytes;
}

// The waits the program keeps after a commit, by memory type, and after an erase.
DWORD commitWait(std::uint8_t memoryType) {
    return memoryType == 1 ? 50 : 1000;
}
constexpr DWORD eraseWait = 4000;

// Two lower-case digits per byte, the form in which the final state gives the memory.
QString hex(const Bytes& bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex());
}

// Where a chip keeps the two areas a commit works with. The addresses depend on chip ID and
// revision together, so a Session needs the layout that matches its chip.
struct Layout {
    std::uint8_t chipId;
    std::uint8_t revision;
    std::uint16_t parameterBlock;
    std::uint16_t downloadBuffer;
};

// The layout a session gets by default; the expected texts that name 0xD312 or 0xC42D rely on it.
constexpr Layout chip12Revision3{12, 3, 0xC42D, 0xD312};

// The chip config fields that give a chip the layout's registers.
QJsonObject registers(const Layout& layout) {
    return {{"chipId", layout.chipId}, {"revision", layout.revision}};
}

// Bootloader fields of a device whose feature reports are too short for the bootloader.
QJsonObject bootloaderReportsOf64Bytes() {
    const QJsonObject collection{{"featureReportLength", 64}};
    const QJsonObject interface {
        {
            "collections", QJsonArray {
                collection
            }
        }
    };
    return {{"bootloader", QJsonObject{{"interfaces", QJsonArray{interface}}}}};
}

// The program's side of one opened device, talking to it through the platform's HID calls.
class Session {
public:
    // Opened without the overlapped flag, so each HID call returns when the request is done.
    Session(const std::wstring& path, Layout layout = chip12Revision3)
        : layout(layout)
        , file_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {}
    ~Session() { CloseHandle(file_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    HANDLE handle() const { return file_; }
    // Takes the report by value and fills it with zeros to the full feature length. A packet given
    // one byte of data therefore still carries 256, which the chip's checks of the download RAM
    // count in full.
    bool send(Bytes report) {
        report.resize(featureLength);
        return HidD_SetFeature(file_, report.data(), featureLength);
    }
    std::optional<Bytes> receive() {
        Bytes report(featureLength);
        // The first byte tells the driver which report ID to read, so it has to be set before the
        // call.
        report[0] = 0xFF;
        if (!HidD_GetFeature(file_, report.data(), featureLength))
            return std::nullopt;
        return report;
    }
    // Request, wait as the program does, read back; empty for a failure or "no data".
    std::optional<std::uint8_t> read(std::uint16_t address) {
        // The result is not checked here: a refused request leaves nothing to answer, and the
        // response below then fails or says "no data".
        send(readRequest(address));
        Sleep(100);
        const auto response = receive();
        // Byte 1 of a response is 1 when there is no data; otherwise byte 11 holds the value read.
        if (!response || (*response)[1] == 1)
            return std::nullopt;
        return (*response)[11];
    }
    // The values are dropped; what counts is that both registers were read. The chip records
    // writes and packets that come before that as violations.
    void identify() {
        read(chipIdRegister);
        read(revisionRegister);
    }
    // Offsets count from the start of the chip's parameter block: memory type 0, flash address 1,
    // buffer address 5, length 7, status 10, device size 13, memory flags 17, page size 18 and
    // sector size 20.
    bool setField(std::size_t offset, std::uint64_t value, int width) {
        return send(memoryWrite(static_cast<std::uint16_t>(layout.parameterBlock + offset),
                                littleEndian(value, width)));
    }
    // The defaults suit the default image header on a memory without sectors. `length` is in bytes
    // for a commit but in sectors for an erase, and its default of 0 is not valid for a commit.
    struct Block {
        std::uint8_t memoryType = 2;
        std::uint32_t flashAddress = 0;
        std::uint16_t length = 0;
        std::uint32_t deviceSize = memorySize;
        std::uint8_t memoryFlags = 0;
        std::uint16_t pageSize = 16;
        std::uint32_t sectorSize = 0;
    };
    void setBlock(const Block& block) {
        setField(0, block.memoryType, 1);
        setField(20, block.sectorSize, 4);
        // Device size, flags and page size lie side by side at 13, 17 and 18, so one write of 7
        // bytes sets them.
        send(memoryWrite(static_cast<std::uint16_t>(layout.parameterBlock + 13),
                         joined(joined(littleEndian(block.deviceSize, 4), {block.memoryFlags}),
                                littleEndian(block.pageSize, 2))));
        setField(1, block.flashAddress, 4);
        setField(5, layout.downloadBuffer, 2);
        setField(7, block.length, 2);
        // Clears the status field, where the chip leaves the number of bytes it committed. With an
        // old count still in it, the next commit is recorded as a violation.
        setField(10, 0, 2);
    }
    // The PINMUX for the chip and the memory type, then the parameter block.
    void configure(const Block& block) {
        // Memory type 1 needs the bytes 50 05 at 0xF0E1 on either chip. For other types chip 12
        // needs 0A in the second of those bytes, at 0xF0E2, and chip 13 needs A0 in the first.
        if (block.memoryType == 1)
            send(memoryWrite(0xF0E1, {0x50, 0x05}));
        else if (layout.chipId == 12)
            send(memoryWrite(0xF0E2, {0x0A}));
        else
            send(memoryWrite(0xF0E1, {0xA0}));
        setBlock(block);
    }
    // Packet by packet, each followed by the program's wait.
    void download(const Bytes& data) {
        // Steps of 256 with a shorter last piece: 300 bytes go out as 256 at offset 0 and 44 at
        // offset 256. Offsets count within the unit, not in flash.
        for (std::size_t offset = 0; offset < data.size(); offset += 256) {
            const auto end = data.begin() + std::ptrdiff_t(std::min(data.size(), offset + 256));
            send(packet(static_cast<std::uint16_t>(offset),
                        {data.begin() + std::ptrdiff_t(offset), end}));
            Sleep(20);
        }
    }
    // Downloads and commits one unit, then waits as the program does.
    bool program(const Bytes& data, Block block) {
        download(data);
        // Replaces whatever length the caller's block holds, so callers leave it out. A unit must
        // be shorter than 64 KiB to fit the field.
        block.length = static_cast<std::uint16_t>(data.size());
        configure(block);
        // Kept until after the wait, so that even a caller that ignores the result may send its
        // next request at once.
        const bool sent = send(commit);
        Sleep(commitWait(block.memoryType));
        return sent;
    }
    // Erases the sectors of `block` that hold `size` bytes from flash address 0, waiting after
    // each as the program does.
    void eraseFor(std::size_t size, const Block& block) {
        // 4396 bytes in sectors of 4096 take two erases, at 0 and at 4096. The sector size must
        // not be 0, or the address would never advance. Only address and count are written here,
        // so configure has to come first for the PINMUX, memory type and sector size.
        for (std::uint32_t address = 0; address < size; address += block.sectorSize) {
            setField(1, address, 4);
            setField(7, 1, 2);
            send(erase);
            Sleep(eraseWait);
        }
    }

    const Layout layout;

private:
    HANDLE file_;
};

// Each helper installs a new machine and keeps it in `machine`, which the tests ask for the clock
// and the final state. The session is handed to the test and closes its file when the test lets go
// of it.
class AvneraChip : public testing::Test {
protected:
    // The chip in its bootloader, with `fields` added to its config.
    std::unique_ptr<Session> bootloader(const QJsonObject& fields = {},
                                        Layout layout = chip12Revision3, double clockSpeed = 1000) {
        QJsonObject config = fields;
        // Written last, so it wins over a mode in `fields`.
        config.insert("mode", "bootloader");
        machine = testsupport::installAvneraHeadset(config, clockSpeed);
        // Chip 13 shows up under 0x0101 and the others used here under 0x0100, including the
        // unknown chip ID 14. With the wrong number the session would have no path to open.
        const std::uint16_t product = layout.chipId == 13 ? 0x0101 : 0x0100;
        return std::make_unique<Session>(
            waitForHidPath(*machine, avneraBootloaderVendorId, product), layout);
    }
    std::unique_ptr<Session> normal(const QJsonObject& fields = {}) {
        // Runs at the default clock speed of installAvneraHeadset, as no speed is given.
        machine = testsupport::installAvneraHeadset(fields);
        return std::make_unique<Session>(
            waitForHidPath(*machine, testsupport::orvaneVendorId, testsupport::headsetProductId));
    }

    std::shared_ptr<sim::Machine> machine;
};

// A chip config and the product ID under which its bootloader has to appear.
struct Arrival {
    const char* name;
    QJsonObject fields;
    std::uint16_t productId;
};

class ExitCommand : public AvneraChip, public testing::WithParamInterface<Arrival> {};

TEST_P(ExitCommand, BringsTheBootloaderBackUnderTheRolesIds) {
    const auto session = normal(GetParam().fields);
    const std::int64_t sent = machine->clock().nowUs();
    ASSERT_TRUE(session->send(frame({0x0A})));
    // The first exit command has already taken effect, so the device no longer answers a second
    // one.
    EXPECT_FALSE(session->send(frame({0x0A})));
    const std::wstring path =
        waitForHidPath(*machine, avneraBootloaderVendorId, GetParam().productId);
    ASSERT_FALSE(path.empty());
    // Measured on the machine's own clock, so the half second holds whatever speed the clock runs
    // at.
    EXPECT_GE(machine->clock().nowUs() - sent, 500'000);

    // A second session on the new path; the first one still holds a handle to the device that
    // left.
    Session loader(path);
    HIDD_ATTRIBUTES attributes{};
    ASSERT_TRUE(HidD_GetAttributes(loader.handle(), &attributes));
    EXPECT_EQ(attributes.VendorID, avneraBootloaderVendorId);
    EXPECT_EQ(attributes.ProductID, GetParam().productId);
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(loader.handle(), &preparsed));
    HIDP_CAPS caps{};
    EXPECT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
    // The preparsed data belongs to the caller and is needed no longer once the capabilities are
    // copied out.
    HidD_FreePreparsedData(preparsed);
    EXPECT_EQ(caps.FeatureReportByteLength, featureLength);
    EXPECT_EQ(FinalState(machine->finalState()).chip("headset").value("mode").toString(),
              QStringLiteral("bootloader"));
    EXPECT_EQ(FinalState(machine->finalState()).chipLog("headset"),
              QStringList{QStringLiteral("exit")});
    EXPECT_TRUE(FinalState(machine->finalState()).violations("headset").isEmpty());
}

// The chip ID sets the role unless the config names one: chip 12 is the host at 0x0100 and chip 13
// the client at 0x0101, while the last row makes chip 12 a client.
INSTANTIATE_TEST_SUITE_P(, ExitCommand,
                         testing::Values(Arrival{"Av6x01IsTheHost", {}, 0x0100},
                                         Arrival{"Av6x02IsTheClient", {{"chipId", 13}}, 0x0101},
                                         Arrival{"RoleChosen", {{"role", "client"}}, 0x0101}),
                         [](const auto& info) { return info.param.name; });

struct Registers {
    const char* name;
    std::uint8_t chipId;
    std::uint8_t revision;
};

class Identification : public AvneraChip, public testing::WithParamInterface<Registers> {};

TEST_P(Identification, ReadsTheConfiguredRegisters) {
    const auto& p = GetParam();
    // The two addresses stay 0 because the test reads registers and never touches the parameter
    // block.
    const Layout layout{p.chipId, p.revision, 0, 0};
    const auto session = bootloader(registers(layout), layout);
    EXPECT_EQ(session->read(chipIdRegister), p.chipId);
    EXPECT_EQ(session->read(revisionRegister), p.revision);
    EXPECT_TRUE(FinalState(machine->finalState()).violations("headset").isEmpty());
}

// The last two rows hold an ID and a revision outside the layouts used here. The simulated chip
// reports them like the others, without a violation, as judging them is left to the program.
INSTANTIATE_TEST_SUITE_P(, Identification,
                         testing::Values(Registers{"Av6x01C0", 12, 2}, Registers{"Av6x01D0", 12, 3},
                                         Registers{"Av6x02C0", 13, 2}, Registers{"Av6x02D0", 13, 3},
                                         Registers{"WrongChipId", 14, 3},
                                         Registers{"UnknownRevision", 12, 1}),
                         [](const auto& info) { return info.param.name; });

TEST_F(AvneraChip, ReadResponsesSayNoDataWhenNothingIsAsked) {
    const auto session = bootloader();
    const auto unasked = session->receive();
    ASSERT_TRUE(unasked);
    EXPECT_EQ(unasked->at(1), 1);
    EXPECT_EQ(session->read(0xF004), 12);
    // A response answers its request once. Asking again without a new request gives "no data" and
    // a value byte of 0, not the old 12.
    const auto again = session->receive();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->at(1), 1);
    EXPECT_EQ(again->at(11), 0);
    EXPECT_TRUE(FinalState(machine->finalState()).violations("headset").isEmpty());
}

class Commit : public AvneraChip, public testing::WithParamInterface<Layout> {};

TEST_P(Commit, CopiesTheDownloadedUnitIntoTheMemory) {
    const Layout layout = GetParam();
    const auto session = bootloader(registers(layout), layout);
    session->identify();
    // More than one packet, so the commit has to put 256 and 44 bytes together. The size also
    // needs both bytes of the length field.
    const Bytes unit = pattern(300, 0x11);
    ASSERT_TRUE(session->program(unit, {.flashAddress = 0x2000}));

    // The memory is full of 0xFF unless configured otherwise, so comparing all of it also shows
    // stray writes outside the unit.
    Bytes expected(memorySize, 0xFF);
    std::ranges::copy(unit, expected.begin() + 0x2000);
    EXPECT_EQ(FinalState(machine->finalState()).memoryHex("headset"), hex(expected));
    // The status field starts at offset 10 and now holds the committed length. The read returns
    // its low byte: 300 is 0x012C, so 0x2C, or 44.
    EXPECT_EQ(session->read(static_cast<std::uint16_t>(layout.parameterBlock + 10)), 300 & 0xFF);
    EXPECT_TRUE(FinalState(machine->finalState())
                    .chipLog("headset")
                    .contains(QString::asprintf("commit 300 bytes from 0x%04X to 0x002000",
                                                layout.downloadBuffer)));
    EXPECT_TRUE(FinalState(machine->finalState()).violations("headset").isEmpty());
}

// The four layouts a commit is tried on, two revisions each of chips 12 and 13.
INSTANTIATE_TEST_SUITE_P(, Commit,
                         testing::Values(Layout{12, 2, 0xC44A, 0xC764}, chip12Revision3,
                                         Layout{13, 2, 0xC451, 0xC771},
                                         Layout{13, 3, 0xB53A, 0xBB5C}),
                         [](const auto& info) {
                             return "Chip" + std::to_string(info.param.chipId) + "Revision" +
                                    std::to_string(info.param.revision);
                         });

TEST_F(AvneraChip, EraseSetsItsSectorsAndAMemoryWithSectorsTakesTheUnitThere) {
    const auto session =
        bootloader(QJsonObject{{"memory", QJsonObject{{"size", 131072}, {"fill", 0}}}});
    session->identify();
    // For an erase the length counts sectors: two of 4096 bytes from 0x1000 cover 0x1000 to
    // 0x2FFF.
    const Session::Block sectors{
        .memoryType = 1, .flashAddress = 0x1000, .length = 2, .sectorSize = 4096};
    session->configure(sectors);
    ASSERT_TRUE(session->send(erase));
    Sleep(eraseWait);
    Bytes expected(memorySize, 0x00);
    std::fill_n(expected.begin() + 0x1000, 2 * 4096, 0xFF);
    EXPECT_EQ(FinalState(machine->finalState()).memoryHex("headset"), hex(expected));

    const Bytes unit = pattern(4096, 0x5A);
    // Goes to 0x2000, the second erased sector, and fills it. A commit to this memory type needs
    // erased bytes, so a unit at 0x0000 would be recorded as a violation.
    ASSERT_TRUE(session->program(unit, {.memoryType = 1, .flashAddress = 0x2000}));
    std::ranges::copy(unit, expected.begin() + 0x2000);
    EXPECT_EQ(FinalState(machine->finalState()).memoryHex("headset"), hex(expected));
    // The first entries are writes although two register reads came before them, so reads do not
    // show up in the log.
    EXPECT_EQ(FinalState(machine->finalState()).chipLog("headset").mid(0, 2),
              (QStringList{"write 0xF0E1: 5005", "write 0xC42D: 01"}));
    EXPECT_TRUE(FinalState(machine->finalState())
                    .chipLog("headset")
                    .contains(QStringLiteral("erase of 2 sectors of 4096 bytes at 0x001000")));
    EXPECT_TRUE(FinalState(machine->finalState()).violations("headset").isEmpty());
}

TEST_F(AvneraChip, ResetBringsTheProductBackWithTheMemoryKept) {
    auto session = bootloader();
    session->identify();
    const Bytes unit = image(100, 0x01);
    session->program(unit, {});
    ASSERT_TRUE(session->send(frame({0x05})));
    // Closes the handle to the bootloader before the product is looked for.
    session.reset();
    ASSERT_FALSE(
        waitForHidPath(*machine, testsupport::orvaneVendorId, testsupport::headsetProductId)
            .empty());
    EXPECT_EQ(FinalState(machine->finalState()).chip("headset").value("mode").toString(),
              QStringLiteral("normal"));
    EXPECT_EQ(FinalState(machine->finalState()).chipLog("headset").last(), QStringLiteral("reset"));
    const QString memory = FinalState(machine->finalState()).memoryHex("headset");
    // The unit survives the reset, and the bytes right behind it are still untouched.
    EXPECT_TRUE(memory.startsWith(hex(unit) + "ffff"));
    // At a reset the chip notes the SHA-1 digest of its whole memory. It is computed again here
    // from the final hex text, and the array has one entry because there was one reset.
    EXPECT_EQ(FinalState(machine->finalState()).chip("headset")["memoryDigestsAtReset"],
              QJsonArray{QString::fromLatin1(
                  QCryptographicHash::hash(QByteArray::fromHex(memory.toLatin1()),
                                           QCryptographicHash::Sha1)
                      .toHex())});
    EXPECT_TRUE(FinalState(machine->finalState()).violations("headset").isEmpty());
}

TEST_F(AvneraChip, WithoutKeepingItsLogAResetClearsIt) {
    auto session = bootloader({{"keepLog", false}});
    session->identify();
    session->program(image(100, 0x01), {});
    ASSERT_TRUE(session->send(frame({0x05})));
    // The log would otherwise list the download's writes and commit as well; cleared at the reset,
    // it starts anew with the reset itself.
    EXPECT_EQ(FinalState(machine->finalState()).chipLog("headset"), QStringList{"reset"});
}

TEST_F(AvneraChip, AnotherBootloaderSessionStartsUnidentified) {
    auto session = bootloader();
    // Identifies the first bootloader session only. The write after the round trip through normal
    // mode must be recorded, which shows that the chip forgets its identification when it leaves
    // the bootloader.
    session->identify();
    session->send(frame({0x05}));
    // The new session is opened before the assignment destroys the old one.
    session = std::make_unique<Session>(
        waitForHidPath(*machine, testsupport::orvaneVendorId, testsupport::headsetProductId));
    session->send(frame({0x0A}));
    session = std::make_unique<Session>(waitForHidPath(*machine, avneraBootloaderVendorId, 0x0100));
    // The write is carried out and returns true, so the early write shows only in the violations.
    EXPECT_TRUE(session->setField(0, 2, 1));
    ASSERT_EQ(FinalState(machine->finalState()).violations("headset").size(), 1);
    EXPECT_TRUE(FinalState(machine->finalState())
                    .violations("headset")[0]
                    .endsWith("before the chip ID and revision were read"));
}

// Faults aimed at a mode: the one for normal mode hits the exit command, the one for the
// bootloader waits for it and lets its first request through.
TEST_F(AvneraChip, FaultsAimedAtAModeHitOnlyRequestsInThatMode) {
    testsupport::DeviceEntry headset = testsupport::avneraDevice(
        "headset", testsupport::orvaneVendorId, testsupport::headsetProductId);
    headset.setup.faults = {{.effect = sim::Fault::Effect::Fail,
                             .requests = sim::RequestKind::Feature,
                             .mode = sim::ChipMode::Normal},
                            {.effect = sim::Fault::Effect::Fail,
                             .requests = sim::RequestKind::Feature,
                             .skip = 1,
                             .mode = sim::ChipMode::Bootloader}};
    testsupport::MachineBuilder builder(1000);
    builder.add(std::move(headset));
    machine = builder.install();
    {
        Session product(
            waitForHidPath(*machine, testsupport::orvaneVendorId, testsupport::headsetProductId));
        EXPECT_FALSE(product.send(frame({0x0A})));
        // The fault was used up by the first try, so the same command now works and starts the
        // bootloader.
        EXPECT_TRUE(product.send(frame({0x0A})));
    }
    Session loader(waitForHidPath(*machine, avneraBootloaderVendorId, 0x0100));
    EXPECT_TRUE(loader.send(readRequest(chipIdRegister)));
    EXPECT_FALSE(loader.receive());
    // This fault, too, strikes once, after which requests succeed again.
    EXPECT_TRUE(loader.send(readRequest(chipIdRegister)));
    EXPECT_EQ(FinalState(machine->finalState()).chipLog("headset"), QStringList{"exit"});
}

// One breach of the chip's rules: how to commit it, what the last request returns and what the
// chip records. The defaults fit an identified chip in its bootloader at a fast clock, so a row
// names just what differs.
struct Violation {
    const char* name;
    // Done to an identified chip in its bootloader unless `normalMode`; the result of the last
    // request.
    std::function<bool(Session&)> act;
    // A part of the expected text, so a row can leave out figures that depend on timing.
    const char* text;
    // What `act` has to return: true where the chip carries the request out and merely records the
    // breach, false where it refuses it.
    bool accepted = false;
    QJsonObject fields;
    bool normalMode = false;
    // Slow enough that a request sent at once surely comes within the wait a row is about.
    double clockSpeed = 1000;
    // Left unidentified: the register reads would come within a long read wait themselves.
    bool unidentified = false;
};

// Found by GoogleTest through the parameter's namespace, so failures show the row's name and not a
// dump of its bytes.
void PrintTo(const Violation& violation, std::ostream* out) {
    *out << violation.name;
}

class Violations : public AvneraChip, public testing::WithParamInterface<Violation> {};

TEST_P(Violations, AreRecordedAndTheRequestAnsweredAsARealChipWould) {
    const auto& p = GetParam();
    const auto session =
        p.normalMode ? normal(p.fields) : bootloader(p.fields, chip12Revision3, p.clockSpeed);
    // Reading the registers is itself a bootloader request, which would add violations of its own
    // in normal mode.
    if (!p.normalMode && !p.unidentified)
        session->identify();
    EXPECT_EQ(p.act(*session), p.accepted);
    const QStringList recorded = FinalState(machine->finalState()).violations("headset");
    // Exactly one: a row must keep to the chip's other rules, or a second entry would blur which
    // rule it tests.
    ASSERT_EQ(recorded.size(), 1) << recorded.join('\n').toStdString();
    EXPECT_TRUE(recorded[0].contains(QLatin1String(p.text))) << recorded[0].toStdString();
}

// Gives the commit a length apart from the number of bytes downloaded, which `program` always
// keeps equal. `downloaded` must be at least 2 for the image header. There is no wait behind the
// commit, so it has to be the last request.
bool programWith(Session& s, std::uint16_t length, std::size_t downloaded) {
    s.download(image(downloaded, 3));
    s.configure({.length = length});
    return s.send(commit);
}

// Breaches of form and content. The sizes follow from packets that always carry 256 bytes: one at
// offset 7000 ends at 7256, past the 7149 bytes of RAM; 300 committed bytes need a second packet
// that was never sent; and of 512 downloaded bytes the packet at 256 lies outside a unit of 100.
INSTANTIATE_TEST_SUITE_P(
    , Violations,
    testing::Values(
        Violation{"FrameOfNoMessage",
                  [](Session& s) {
                      return s.send({0xFF, 0x00, 0x00});
                  },
                  "malformed frame: frame length byte 0"},
        Violation{"FrameLongerThanTheReport",
                  [](Session& s) {
                      // The length byte claims 255 bytes, which a report of 263 could hold. The
                      // device is therefore set up with feature reports of 64 bytes.
                      return s.send({0xFF, 0xFF, 0x00, 0x05});
                  },
                  "malformed frame: frame length byte 255 in a report of 64 bytes", false,
                  bootloaderReportsOf64Bytes()},
        Violation{"SecondFrameByteNotZero",
                  [](Session& s) {
                      return s.send({0xFF, 0x02, 0x01, 0x05});
                  },
                  "second frame byte 0x01"},
        Violation{"UnknownHeader",
                  [](Session& s) {
                      // A valid read request apart from its first message byte, so no other check
                      // can object.
                      return s.send(frame({0xFE, 0x04, 0x00, 0x00, 0x05, 0x81, 0x04, 0xF0, 0x01}));
                  },
                  "unknown message header 0xFE"},
        Violation{"LengthByteDisagrees",
                  [](Session& s) {
                      // The same read request with 6 in place of 5 as its length byte.
                      return s.send(frame({0xFD, 0x04, 0x00, 0x00, 0x06, 0x81, 0x04, 0xF0, 0x01}));
                  },
                  "message length byte 6 where the frame holds 5"},
        Violation{"UnknownOpcode", [](Session& s) { return s.send(message(0xFF, 0x42, {})); },
                  "unknown opcode 0x42"},
        Violation{"ReadWithTheWriteHeader",
                  [](Session& s) {
                      return s.send(message(0xFF, 0x81, {0x04, 0xF0, 0x01}));
                  },
                  "header FF with opcode 0x81"},
        Violation{"ReadOfTwoBytes", [](Session& s) { return s.send(readRequest(0xF004, 2)); },
                  "read request for 2 bytes"},
        Violation{"CommitWithArguments",
                  [](Session& s) { return s.send(message(0xFF, 0x03, {0x01})); },
                  "commit with arguments 01"},
        Violation{"WriteToAnIdRegister",
                  [](Session& s) {
                      // Starts at 0xF003, but its second byte falls on the chip ID register at
                      // 0xF004.
                      return s.send(memoryWrite(0xF003, {0, 0}));
                  },
                  "reaches a read-only ID register"},
        Violation{"WritePastTheAddressSpace",
                  [](Session& s) {
                      // The first byte still fits at 0xFFFF; the second would need address
                      // 0x10000.
                      return s.send(memoryWrite(0xFFFF, {1, 2}));
                  },
                  "reaches past 0xFFFF"},
        Violation{"PacketWithoutItsMarker",
                  [](Session& s) {
                      // The seventh byte is 0, where packet() puts a 1.
                      return s.send({0xE4, 0, 0, 0, 0, 0, 0, 0x55});
                  },
                  "malformed data packet"},
        Violation{"PacketPastTheDownloadRam", [](Session& s) { return s.send(packet(7000, {1})); },
                  "data packet at unit offset 7000 reaches past the 7149 bytes of download RAM"},
        Violation{"CommitLongerThanTheDownloadRam",
                  [](Session& s) { return programWith(s, 7150, 256); },
                  "commit of 7150 bytes from 0xD312 reaches outside the download RAM"},
        Violation{"CommitOfZeroBytes", [](Session& s) { return programWith(s, 0, 256); },
                  "commit of 0 bytes"},
        Violation{"CommitOfBytesNotDownloaded", [](Session& s) { return programWith(s, 300, 256); },
                  "not all of them downloaded since the last commit", true},
        Violation{"PacketOutsideTheCommittedUnit",
                  [](Session& s) { return programWith(s, 100, 512); },
                  "data packet at unit offset 256 outside the 100 bytes committed", true},
        Violation{"StatusFieldNotCleared",
                  [](Session& s) {
                      // Leaves 10 in the status field. The second unit is committed without
                      // setBlock, which would have cleared it; length and address still fit, so
                      // the status is all there is to object to.
                      s.program(image(10, 1), {});
                      s.download(image(10, 2));
                      return s.send(commit);
                  },
                  "commit with 10 left in the parameter block's status field", true},
        Violation{"CommitPastTheMemory",
                  [](Session& s) {
                      s.download(pattern(256, 1));
                      // The unit would end at 130972 + 256 = 131228, which is 156 bytes past the
                      // memory's end.
                      s.setBlock({.flashAddress = std::uint32_t(memorySize - 100), .length = 256});
                      return s.send(commit);
                  },
                  "reaches past the non-volatile memory of 131072 bytes"},
        Violation{"DeviceSizeOfAnotherMemory",
                  [](Session& s) { return s.program(image(10, 1), {.deviceSize = 65536}); },
                  "commit with a device size of 65536 bytes for a memory of 131072", true},
        Violation{"CommitOntoBytesNotErased",
                  [](Session& s) { return s.program(image(10, 1), {.memoryType = 1}); },
                  "commit at 0x000000 onto bytes not erased", true,
                  QJsonObject{{"memory", QJsonObject{{"size", 131072}, {"fill", 0}}}}},
        Violation{"EraseOfAMemoryWithoutSectors",
                  [](Session& s) {
                      // Gives a sector size but keeps the default memory type 2, so the type alone
                      // is the reason for the refusal.
                      s.setBlock({.length = 1, .sectorSize = 4096});
                      return s.send(erase);
                  },
                  "for memory type 2, which has no sectors"},
        Violation{"EraseOffASectorBoundary",
                  [](Session& s) {
                      // 100 is no multiple of the sector size 4096.
                      s.setBlock(
                          {.memoryType = 1, .flashAddress = 100, .length = 1, .sectorSize = 4096});
                      return s.send(erase);
                  },
                  "not on a sector boundary"},
        Violation{"ExitInTheBootloader", [](Session& s) { return s.send(frame({0x0A})); },
                  "short command 0x0A in the bootloader"},
        Violation{"UnknownReport",
                  [](Session& s) {
                      return s.send({0x01, 0x02});
                  },
                  "feature report 0x01 written"},
        Violation{"PacketInNormalMode",
                  [](Session& s) { return s.send(packet(0, {1})); },
                  "data packet in normal mode",
                  false,
                  {},
                  true},
        Violation{"ResetInNormalMode",
                  [](Session& s) { return s.send(frame({0x05})); },
                  "short command 0x05 in normal mode",
                  false,
                  {},
                  true},
        Violation{"MemoryWriteInNormalMode",
                  [](Session& s) { return s.send(memoryWrite(0xF0E2, {0x0A})); },
                  "bootloader message with opcode 0x00 in normal mode",
                  false,
                  {},
                  true},
        Violation{"ReadInNormalMode",
                  [](Session& s) { return s.receive().has_value(); },
                  "feature report 0xFF read in normal mode",
                  false,
                  {},
                  true}),
    [](const auto& info) { return info.param.name; });

// A memory write `pause` ms after a commit of a unit of the memory type.
bool writeAfterCommit(Session& s, std::uint8_t memoryType, DWORD pause) {
    s.download(image(10, 1));
    s.configure({.memoryType = memoryType, .length = 10});
    s.send(commit);
    // The pause runs on the machine's clock; a row picks it shorter than the wait the chip
    // expects.
    Sleep(pause);
    return s.setField(10, 0, 2);
}

// A memory write `pause` ms after an erase.
bool writeAfterErase(Session& s, DWORD pause) {
    s.configure({.memoryType = 1, .length = 1, .sectorSize = 4096});
    s.send(erase);
    Sleep(pause);
    // Writes back the value already there, so only the moment of the request can be at fault.
    return s.setField(7, 1, 2);
}

// A commit, or with `erases` an erase, after the PINMUX write `pinmux` (none when empty) at
// `address` in place of the one the chip needs.
bool withPinmux(Session& s, std::uint16_t address, const Bytes& pinmux, std::uint8_t memoryType,
                bool erases = false) {
    if (!pinmux.empty())
        s.send(memoryWrite(address, pinmux));
    if (erases) {
        // Uses setBlock and not configure, because configure would write the right PINMUX bytes
        // over the wrong ones.
        s.setBlock({.memoryType = memoryType, .length = 1, .sectorSize = 4096});
        return s.send(erase);
    }
    s.download(image(10, 1));
    s.setBlock({.memoryType = memoryType, .length = 10});
    return s.send(commit);
}

// The waits of the program, and the settings it derives from the chip and the image header.
INSTANTIATE_TEST_SUITE_P(
    PaceAndSetup, Violations,
    testing::Values(
        Violation{.name = "ResponseWithinTheReadWait",
                  .act =
                      [](Session& s) {
                          // At a clock speed of 0.1 the read wait of 100 ms lasts a full second of
                          // real time, so the response asked for at once surely falls within it.
                          s.send(readRequest(chipIdRegister));
                          return s.receive().has_value();
                      },
                  .text = "after its read request, within the read wait of 100000 us",
                  .accepted = true,
                  .clockSpeed = 0.1,
                  .unidentified = true},
        Violation{.name = "ResponseWithinTheScenariosReadWait",
                  .act = [](Session& s) { return s.read(chipIdRegister).has_value(); },
                  .text = "after its read request, within the read wait of 1000000000 us",
                  .accepted = true,
                  .fields = {{"readWaitMs", 1000000}},
                  .unidentified = true},
        Violation{.name = "PacketWithinThePacketWait",
                  .act =
                      [](Session& s) {
                          // Sent directly and not through download(), which would keep the 20 ms
                          // wait between the two packets.
                          s.send(packet(0, {1}));
                          return s.send(packet(256, {2}));
                      },
                  .text = "after the previous data packet, within the packet wait of 20000 us",
                  .accepted = true,
                  .clockSpeed = 0.1},
        Violation{.name = "PacketWithinTheScenariosPacketWait",
                  .act =
                      [](Session& s) {
                          // Keeps the usual 20 ms, but the config asks for 1000000 ms, so the
                          // second of the two packets comes too early. Two are the right number: a
                          // third would add another violation.
                          s.download(image(512, 1));
                          return true;
                      },
                  .text = "within the packet wait of 1000000000 us",
                  .accepted = true,
                  .fields = {{"packetWaitMs", 1000000}}},
        Violation{.name = "RequestWithinTheCommitWait",
                  .act = [](Session& s) { return writeAfterCommit(s, 2, 100); },
                  .text = "after the commit, within the commit wait of 1000000 us",
                  .accepted = true,
                  .clockSpeed = 1},
        Violation{.name = "RequestWithinTheScenariosCommitWait",
                  .act = [](Session& s) { return writeAfterCommit(s, 1, commitWait(1)); },
                  .text = "after the commit, within the commit wait of 1000000000 us",
                  .accepted = true,
                  .fields = {{"commitWaitMs", 1000000}}},
        Violation{.name = "RequestWithinTheEraseWait",
                  .act = [](Session& s) { return writeAfterErase(s, 500); },
                  .text = "after the erase, within the erase wait of 4000000 us",
                  .accepted = true,
                  .clockSpeed = 1},
        Violation{.name = "RequestWithinTheScenariosEraseWait",
                  .act = [](Session& s) { return writeAfterErase(s, eraseWait); },
                  .text = "after the erase, within the erase wait of 1000000000 us",
                  .accepted = true,
                  .fields = {{"eraseWaitMs", 1000000}}},
        Violation{.name = "CommitWithoutPinmux",
                  .act = [](Session& s) { return withPinmux(s, 0xF0E2, {}, 2); },
                  .text = "first commit with the PINMUX bytes 0000 at 0xF0E1 where chip 12 with "
                          "memory type 2 needs 000A",
                  .accepted = true},
        Violation{.name = "PinmuxOfTheOtherChip",
                  .act = [](Session& s) { return withPinmux(s, 0xF0E1, {0xA0}, 2); },
                  .text = "the PINMUX bytes A000 at 0xF0E1 where chip 12",
                  .accepted = true},
        Violation{.name = "PinmuxOfTheOtherMemoryType",
                  .act = [](Session& s) { return withPinmux(s, 0xF0E2, {0x0A}, 1); },
                  .text = "the PINMUX bytes 000A at 0xF0E1 where chip 12 with memory type 1 "
                          "needs 5005",
                  .accepted = true},
        Violation{.name = "EraseWithAWrongPinmux",
                  .act =
                      [](Session& s) {
                          // Differs from the right bytes 50 05 in the second byte, so both bytes
                          // have to be compared.
                          return withPinmux(s, 0xF0E1, {0x50, 0x06}, 1, true);
                      },
                  .text = "first erase with the PINMUX bytes 5006",
                  .accepted = true},
        Violation{
            .name = "PageSizeOfAnotherHeader",
            .act = [](Session& s) { return s.program(image(10, 1), {.pageSize = 32}); },
            .text = "commit with a page size of 32 bytes where the image header 3B00 gives 16",
            .accepted = true},
        Violation{
            .name = "PageCodeReducedToThreeBits",
            .act = [](Session& s) { return s.program(image(10, 1, 0xBB), {.pageSize = 4096}); },
            .text = "page size of 4096 bytes where the image header BB00 gives 16",
            .accepted = true},
        Violation{.name = "PageCodeTakenWholeForSectoredMemory",
                  .act =
                      [](Session& s) {
                          // The page code is the header's upper four bits, here 11. Memory type 1
                          // takes it whole, which gives 4096 bytes; the row above reduces it to
                          // its three low bits, 3, which gives 16 as for header 3B.
                          return s.program(image(10, 1, 0xBB), {.memoryType = 1, .pageSize = 16});
                      },
                  .text = "page size of 16 bytes where the image header BB00 gives 4096",
                  .accepted = true},
        Violation{.name = "PageCodeZeroOfSectoredMemory",
                  .act =
                      [](Session& s) {
                          // Code 0 stands for single bytes, so a page size of 0 is recorded
                          // although it repeats the code.
                          return s.program(image(10, 1, 0x0B), {.memoryType = 1, .pageSize = 0});
                      },
                  .text = "page size of 0 bytes where the image header 0B00 gives 1",
                  .accepted = true},
        Violation{.name = "MemoryFlagsOfAnotherHeader",
                  .act = [](Session& s) { return s.program(image(10, 1, 0x3B, 0x2F), {}); },
                  .text = "memory flags 0x00 where the image header 3B2F gives 0x20",
                  .accepted = true},
        Violation{.name = "SectorSizeOfAnotherHeader",
                  .act =
                      [](Session& s) {
                          // In the second header byte the lower four bits are the sector code, and
                          // 6 means 4096 bytes. The upper four are the memory flags: 2F in an
                          // earlier row gives 0x20.
                          return s.program(image(10, 1, 0x3B, 0x06),
                                           {.memoryType = 1, .sectorSize = 8192});
                      },
                  .text = "sector size of 8192 bytes where the image header 3B06 gives 4096",
                  .accepted = true},
        Violation{.name = "SectorSizeOfMemoryWithoutSectors",
                  .act =
                      [](Session& s) {
                          // The same header on the default memory type 2: its sector code is
                          // ignored there and the right sector size is 0.
                          return s.program(image(10, 1, 0x3B, 0x06), {.sectorSize = 4096});
                      },
                  .text = "sector size of 4096 bytes where the image header 3B06 gives 0",
                  .accepted = true},
        Violation{.name = "HeaderKeptForLaterUnits",
                  .act =
                      [](Session& s) {
                          // The header comes with the unit at address 0. The second unit starts at
                          // 16 and has none of its own, so its page size is checked against the
                          // header seen before.
                          s.program(image(10, 1), {});
                          return s.program(pattern(10, 2), {.flashAddress = 16, .pageSize = 8});
                      },
                  .text = "commit with a page size of 8 bytes where the image header 3B00 gives 16",
                  .accepted = true}),
    [](const auto& info) { return info.param.name; });

// A complete run that has to pass without a violation, so `block` must hold exactly what the chip
// derives from the two header bytes and the memory type.
struct Sequence {
    const char* name;
    Layout layout;
    // The image header, and the parameter block the program derives from it.
    std::uint8_t header0;
    std::uint8_t header1;
    Session::Block block;
};

void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name;
}

class PacedSequence : public AvneraChip, public testing::WithParamInterface<Sequence> {};

TEST_P(PacedSequence, ProgramsTheImageWithoutAViolation) {
    const auto& p = GetParam();
    const auto session = bootloader(registers(p.layout), p.layout);
    session->identify();
    // 4396 bytes make two units, a full one of 4096 at address 0 and one of 300 at 4096, and so
    // two sectors where there are any.
    const Bytes firmware = image(4096 + 300, 0x21, p.header0, p.header1);
    // Has to come before the erase, which needs the PINMUX bytes, memory type and sector size
    // already in place.
    session->configure(p.block);
    if (p.block.memoryType == 1)
        session->eraseFor(firmware.size(), p.block);
    for (std::size_t offset = 0; offset < firmware.size(); offset += 4096) {
        // A copy per unit: address and length change, while the settings from the header stay the
        // same.
        Session::Block unit = p.block;
        unit.flashAddress = std::uint32_t(offset);
        const auto end =
            firmware.begin() + std::ptrdiff_t(std::min(firmware.size(), offset + 4096));
        ASSERT_TRUE(session->program({firmware.begin() + std::ptrdiff_t(offset), end}, unit));
    }
    ASSERT_TRUE(session->send(frame({0x05})));

    EXPECT_TRUE(FinalState(machine->finalState()).memoryHex("headset").startsWith(hex(firmware)));
    // Compared with an empty list instead of tested for emptiness, so a failure prints the
    // violations.
    EXPECT_EQ(FinalState(machine->finalState()).violations("headset"), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    , PacedSequence,
    testing::Values(
        // Page code 11 counts its three low bits: 16-byte pages.
        Sequence{"Av6x01", chip12Revision3, 0xBB, 0x20, {.memoryFlags = 0x20, .pageSize = 16}},
        Sequence{"Av6x02", Layout{13, 3, 0xB53A, 0xBB5C}, 0x3B, 0x00, {}},
        // Page code 0: single bytes; sector code 6: sectors of 4096 bytes.
        Sequence{"SectoredMemory",
                 chip12Revision3,
                 0x0B,
                 0x36,
                 {.memoryType = 1, .memoryFlags = 0x30, .pageSize = 1, .sectorSize = 4096}}),
    [](const auto& info) { return info.param.name; });

TEST_F(AvneraChip, WritesBeforeIdentificationAreCarriedOutAndRecorded) {
    const auto session = bootloader();
    // Both requests succeed although the chip was not identified; each leaves an entry of its own,
    // in the order sent.
    EXPECT_TRUE(session->send(memoryWrite(0xF0E2, {0x0A})));
    EXPECT_TRUE(session->send(packet(0, {1, 2})));
    EXPECT_EQ(FinalState(machine->finalState()).violations("headset"),
              (QStringList{"memory write of 1 bytes at 0xF0E2 before the chip ID and revision "
                           "were read",
                           "data packet at unit offset 0 before the chip ID and revision were "
                           "read"}));
}

struct Refused {
    // Also the word put into the chip's "refuse" list, so it must be one the chip knows and cannot
    // be chosen freely.
    const char* name;
    std::function<bool(Session&)> act;
};

class RefusedRequests : public AvneraChip, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedRequests, FailWithoutAViolationAndChangeNothing) {
    const auto& p = GetParam();
    const bool exit = std::string(p.name) == "exit";
    const QJsonObject fields{{"refuse", QJsonArray{p.name}}};
    // The exit command belongs to normal mode; the other requests are made in the bootloader.
    const auto session = exit ? normal(fields) : bootloader(fields);
    if (!exit)
        session->identify();
    EXPECT_FALSE(p.act(*session));
    // Longer than the half second the switch to the bootloader takes at least, so a refused
    // command that wrongly went through has time to show in the mode.
    Sleep(1000);
    EXPECT_TRUE(FinalState(machine->finalState()).violations("headset").isEmpty());
    EXPECT_EQ(FinalState(machine->finalState()).chip("headset").value("mode").toString(),
              exit ? QStringLiteral("normal") : QStringLiteral("bootloader"));
    EXPECT_EQ(FinalState(machine->finalState()).memoryHex("headset"), hex(Bytes(memorySize, 0xFF)));
}

INSTANTIATE_TEST_SUITE_P(
    , RefusedRequests,
    testing::Values(Refused{"exit", [](Session& s) { return s.send(frame({0x0A})); }},
                    Refused{"reset", [](Session& s) { return s.send(frame({0x05})); }},
                    Refused{"readRequest", [](Session& s) { return s.send(readRequest(0xF004)); }},
                    Refused{"response", [](Session& s) { return s.receive().has_value(); }},
                    Refused{"write", [](Session& s) { return s.setField(0, 2, 1); }},
                    Refused{"commit", [](Session& s) { return s.program(pattern(10, 1), {}); }},
                    Refused{"erase",
                            [](Session& s) {
                                s.setBlock({.memoryType = 1, .length = 1, .sectorSize = 4096});
                                return s.send(erase);
                            }},
                    Refused{"packet", [](Session& s) { return s.send(packet(0, {1})); }}),
    [](const auto& info) { return info.param.name; });

// Without the pause of writeAfterErase the request meets a chip that is still erasing, and it is
// refused. After 500 ms the same write is accepted and merely recorded as too early.
TEST_F(AvneraChip, RefusesRequestsWhileErasing) {
    // At real speed, so that the next request surely comes within the erase time.
    const auto session = bootloader(
        QJsonObject{{"memory", QJsonObject{{"size", 131072}, {"fill", 0}}}}, chip12Revision3, 1);
    session->identify();
    session->configure({.memoryType = 1, .length = 1, .sectorSize = 4096});
    ASSERT_TRUE(session->send(erase));
    EXPECT_FALSE(session->setField(7, 1, 2));
    ASSERT_EQ(FinalState(machine->finalState()).violations("headset").size(), 1);
    EXPECT_TRUE(FinalState(machine->finalState())
                    .violations("headset")[0]
                    .startsWith("request while the chip is still busy with the erase"));
}

TEST_F(AvneraChip, NoDataAnswersEveryRead) {
    const auto session = bootloader({{"noData", true}});
    // The chip answers "no data", which read() turns into an empty result.
    EXPECT_FALSE(session->read(chipIdRegister));
    EXPECT_TRUE(FinalState(machine->finalState()).violations("headset").isEmpty());
}

TEST_F(AvneraChip, LeavesTheBusAfterItsPackets) {
    // The count covers data packets alone, so identifying the chip first does not use it up.
    const auto session = bootloader({{"unplugAfterPackets", 2}});
    session->identify();
    EXPECT_TRUE(session->send(packet(0, {1})));
    EXPECT_TRUE(session->send(packet(256, {2})));
    EXPECT_FALSE(session->send(packet(512, {3})));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    // The device does not come back by itself, so no path is found for it.
    EXPECT_TRUE(waitForHidPath(*machine, avneraBootloaderVendorId, 0x0100).empty());
    EXPECT_EQ(FinalState(machine->finalState()).chip("headset").value("packets").toInt(), 2);
}

} // namespace
