/*
 * Checks simulated Conexant chips from the host's side. A test describes a headset, installs its
 * machine for the platform layer and opens a Session, which must come after the install because it
 * opens the current machine's first HID path. Frames built by frame() go out through the Session,
 * answers are compared with those of answer(), and the machine's final state then shows memories,
 * violations and plug history. Both builders take their report layout from the Family table, so
 * one test body serves several chips. The refusal tests build a machine from JSON text and open no
 * Session.
 */
#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "platform/simulated/MachineAccess.h"
#include "sim/scenario/Scenario.h"
#include "sim/scenario/ScenarioError.h"
#include "testsupport/cases/CaseName.h"
#include "testsupport/machine/ConexantChipSetup.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"
#include "testsupport/platform/OverlappedRequest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A family as the program sees it: report lengths, frame format, control bits, report IDs and
// payload offsets of the byte-wide memory types (0 to 2) and the word-wide ones (3 and 4), and
// the sizes of memory types 0 to 4.
struct Family {
    // `name` is the key family() looks up, while `kind` is what the scenario calls the chip. The
    // two part for cx2070xLikeCx20562, whose kind is cx2070x.
    std::string name;
    const char* kind;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t inputLength;
    std::uint16_t outputLength;
    // Format 0 packs address bits 8 to 12 into the control byte and sends no count. Format 1 sends
    // a count and separate address bytes for the byte-wide types, and packs a word's address into
    // the control byte.
    int format;
    // When set, a write puts an input report in the reader's queue. A test has to take it before
    // its next read, or it gets that report in place of the read's answer.
    bool answersWrites;
    bool checksum;
    // The control bits differ between families: 0x80 marks a write for cx20562 but memory type 3
    // for cx2070x. A frame therefore has to be built from the entry of the chip it goes to.
    std::uint8_t writeBit;
    std::uint8_t type3Bit;
    std::uint8_t type0Bit;
    std::uint8_t outputId;
    std::uint8_t inputId;
    // Offsets count from the report ID at byte 0. In a 6-byte format 0 report, one byte at offset
    // 4 and two bytes at offset 3 both end at byte 4, which leaves byte 5 for the checksum.
    std::uint8_t byteOutputOffset;
    std::uint8_t byteInputOffset;
    std::uint8_t wordOutputOffset;
    std::uint8_t wordInputOffset;
    bool eepromWritable;
    std::array<std::uint32_t, 5> sizes;
    // Where memory type 2 starts; it shares memory type 1's frames when that is 0.
    std::uint32_t type2Start;
};

// Memory type 1 ends at 0x1C00 here, which is where the families with these sizes start memory
// type 2: the two lie one behind the other in the addresses of the same frames.
constexpr std::array<std::uint32_t, 5> sizesA{0x2000, 0x1C00, 0x6000, 0x2800, 0x2800};
constexpr std::array<std::uint32_t, 5> sizesB{0x20000, 0x2800, 0x2800, 0x2800, 0x2800};

Family shortReports(std::string name, bool eepromWritable) {
    // Compared before `name` is moved from in the return below. The kind has to be a literal,
    // because Family keeps the bare pointer and a pointer into `name` would not outlive this call.
    const char* kind = name == "cx20562" ? "cx20562" : "cx2076x";
    return {std::move(name),
            kind,
            0x3F2A,
            0x0A4F,
            3,
            6,
            0,
            true,
            true,
            0x80,
            0x40,
            0x20,
            8,
            9,
            4,
            2,
            3,
            1,
            eepromWritable,
            sizesA,
            0x1C00};
}

// A 37-byte output report less the 5 bytes ahead of the payload leaves 32 bytes, and so does a
// 33-byte answer less its report ID. The 39 and 35 bytes of cx2089x leave 34 each way.
Family longReports(const char* kind, std::uint16_t inputLength, std::uint16_t outputLength) {
    return {kind, kind,   0x3F2A, 0x0A4F, inputLength, outputLength,
            1,    false,  false,  0x40,   0x80,        0x20,
            4,    5,      5,      1,      4,           1,
            true, sizesB, 0};
}

// A cx2070x that uses short reports under these vendor and product IDs. It has the format,
// checksum and write answers of a cx20562, but the report IDs, control bits and memory sizes of
// the long-report families, so neither builder function above describes it.
const Family likeCx20562{"cx2070xLikeCx20562",
                         "cx2070x",
                         0x0572,
                         0x1410,
                         3,
                         6,
                         0,
                         true,
                         true,
                         0x40,
                         0x80,
                         0x20,
                         4,
                         5,
                         4,
                         2,
                         3,
                         1,
                         true,
                         sizesB,
                         0};

const std::vector<Family> families{shortReports("cx20562", false),
                                   longReports("cx2070x", 33, 37),
                                   longReports("cx2077x", 33, 37),
                                   shortReports("cx2076x", true),
                                   longReports("cx2085x", 33, 37),
                                   longReports("cx2089x", 35, 39),
                                   likeCx20562};

// The reference points into `families`, which lives as long as the program, so callers may keep
// it. An unknown name throws, so a misspelt case cannot run with another family's layout.
const Family& family(const std::string& name) {
    for (const auto& candidate : families) {
        if (candidate.name == name)
            return candidate;
    }
    throw std::invalid_argument(name);
}

// The register in which the chip reports its EEPROM's size code, 0 for none.
std::uint32_t eepromSizeCodeRegister(const std::string& kind) {
    const std::map<std::string, std::uint32_t> registers{{"cx2070x", 0x1293},
                                                         {"cx2077x", 0x123B},
                                                         {"cx2076x", 0x149B},
                                                         {"cx2085x", 0x1283},
                                                         {"cx2089x", 0x128B}};
    // A cx20562 is not in the map and gets 0, which lets a caller test the result as a condition
    // and skip the register.
    const auto found = registers.find(kind);
    return found == registers.end() ? 0 : found->second;
}

// The code grows by one with each doubling: 0x2000 bytes have a bit width of 14 and give 5,
// 0x10000 give 8 and 0x20000 give 9. The size must be at least 256, where the code is 0; below
// that the subtraction goes negative and the cast wraps.
std::uint8_t eepromSizeCode(std::uint32_t size) {
    return static_cast<std::uint8_t>(std::bit_width(size) - 9);
}

// Gives 0x10, 0x20, 0x30, 0x40 and 0x50 for types 0 to 4, so the value read back names its memory
// type. None is 0x00 or 0xFF, which padding and erased bytes have.
std::uint8_t fillOf(int type) {
    return static_cast<std::uint8_t>(0x10 * (type + 1));
}

// Two lower-case digits a byte, the same form as the memory dumps in the final state, so the two
// can be compared as strings.
QString hex(const Bytes& bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex());
}

bool wordWide(int type) {
    return type >= 3;
}

// The report ID at byte 0 stays out of the sum. Just the low byte of the total is kept, so a sum
// of 0x310 becomes 0x10. `end` is the checksum's own index, which the loop stops short of.
std::uint8_t checksum(const Bytes& report, std::size_t end) {
    unsigned sum = 0;
    for (std::size_t i = 1; i < end; ++i)
        sum += static_cast<std::uint8_t>(~report[i]);
    return static_cast<std::uint8_t>(sum);
}

// A memory access frame as the program builds it; `data` is what a write carries, its size the
// count of a read. `extraControl` adds bits a program should not send.
Bytes frame(const Family& f, bool write, int type, std::uint32_t address, const Bytes& data,
            std::uint8_t extraControl = 0) {
    // Built with room for what does not fit, then cut to the report's length.
    Bytes report(f.outputLength + data.size() + 1, 0);
    // Byte 0 is the report ID in every family; the control byte follows at 1 but is stored last,
    // once the address has added its bits to it.
    report[0] = f.outputId;
    std::uint8_t control = (write ? f.writeBit : 0) | extraControl;
    // Types 1, 2 and 4 carry no mark. Type 2 is told from type 1 by address alone where it has a
    // start of its own: 0x1C10 in a cx2076x frame is byte 0x10 of type 2.
    control |= type == 0 ? f.type0Bit : type == 3 ? f.type3Bit : 0;
    const std::size_t offset = wordWide(type) ? f.wordOutputOffset : f.byteOutputOffset;
    if (f.format == 0) {
        // Address 0x0456 becomes 0x04 in the control byte and 0x56 in byte 2. Bits above the
        // thirteenth are dropped, so 0x1FFF is the highest address such a frame can name.
        control |= (address >> 8) & 0x1F;
        report[2] = address & 0xFF;
    } else if (wordWide(type)) {
        // The word's address travels as options in the control byte.
        control |= (address << 2) & 0x38;
    } else {
        // The count is the size of `data` even for a read, whose contents are not sent. It is
        // stored in one byte and is not checked against the report's length here.
        report[2] = static_cast<std::uint8_t>(data.size());
        report[3] = (address >> 8) & 0xFF;
        report[4] = address & 0xFF;
        // Two address bytes reach 0xFFFF, so bit 16 goes into the control byte: 0x1FF00 travels as
        // 0xFF, 0x00 and the bit 0x10.
        control |= address >= 0x10000 ? 0x10 : 0;
    }
    // Has to be in place before the checksum is taken, which covers the control byte.
    report[1] = control;
    // A read leaves zeros where a write has its payload, so its answer cannot be mistaken for an
    // echo of what was sent.
    if (write)
        std::copy(data.begin(), data.end(), report.begin() + static_cast<std::ptrdiff_t>(offset));
    // The checksum stands right behind the payload, and a read keeps the same gap for the bytes it
    // asks for. With one byte at offset 4, or two at offset 3, it lands in byte 5 of the 6-byte
    // report.
    if (f.checksum)
        report[offset + data.size()] = checksum(report, offset + data.size());
    // Cuts what does not fit: 33 bytes at offset 5 need 38 places, so a 37-byte report loses the
    // last one while its count still says 33. The case of the overlong write relies on this.
    report.resize(f.outputLength);
    return report;
}

// The answer a read (or an answered write) of `data` gets.
Bytes answer(const Family& f, int type, const Bytes& data) {
    // Answers are compared at full report length, so the zeros behind the payload are part of what
    // a test expects.
    Bytes report(f.inputLength, 0);
    report[0] = f.inputId;
    const std::size_t offset = wordWide(type) ? f.wordInputOffset : f.byteInputOffset;
    std::copy(data.begin(), data.end(), report.begin() + static_cast<std::ptrdiff_t>(offset));
    return report;
}

// Returns one JSON member without a comma at its end; a caller that puts other members beside it
// adds the comma itself.
QByteArray collection(std::uint16_t inputLength, std::uint16_t outputLength) {
    return R"("interfaces": [{"number": 3, "collections": [{"usagePage": "0x0C", "usage": 1,
              "inputReportLength": )" +
           QByteArray::number(inputLength) + R"(, "outputReportLength": )" +
           QByteArray::number(outputLength) + R"(, "featureReportLength": 0}]}])";
}

sim::UsbInterfaceDescription framesInterface(const Family& f) {
    return {.number = 3,
            .collections = {testsupport::conexantCollection(f.inputLength, f.outputLength)}};
}

// An EEPROM the chip takes pages in without pacing: a valid header whose size code the chip
// reports, and a current layout ("S", version 3).
Bytes currentEeprom(const Family& f) {
    // Bytes that are not set below keep the fill 0x10, and headset() gives the same fill to the
    // chip, so this vector is also the expected dump before any write.
    Bytes eeprom(f.sizes[0], fillOf(0));
    eeprom[0] = 0x4C;
    // The size code here must match the one the chip reports. A cx2070x whose two codes differ
    // takes EEPROM writes of one byte a frame, and the three-byte writes of writesFor() would be
    // refused.
    eeprom[1] = eepromSizeCode(f.sizes[0]);
    // With these two layout bytes the chip paces its EEPROM itself. Without them a write that
    // closely follows another one is a violation, as the EEPROM rule cases show.
    eeprom[41] = 'S';
    eeprom[42] = 3;
    return eeprom;
}

// The family's headset, every memory type filled with its own byte, so that an answer tells
// which one it came from; its EEPROM is current.
testsupport::DeviceEntry headset(const Family& f) {
    testsupport::DeviceEntry device;
    device.setup.name = "headset";
    device.setup.description.vendorId = f.vendorId;
    device.setup.description.productId = f.productId;
    device.setup.description.interfaces = {framesInterface(f)};
    QJsonObject memories;
    for (int type = 0; type < 5; ++type)
        memories.insert(QString::number(type), QJsonObject{{"fill", fillOf(type)}});
    const Bytes eeprom = currentEeprom(f);
    // Bytes 0 to 42, which end with the layout version at 42. The rest of the EEPROM comes from
    // the fill, so the scenario need not spell out up to 128 KiB.
    const Bytes header(eeprom.begin(), eeprom.begin() + 43);
    // Replaces the entry the loop above made for memory type 0, since inserting an existing key
    // overwrites its value. It therefore has to come after the loop and repeat the fill.
    memories.insert(
        QStringLiteral("0"),
        QJsonObject{{"fill", fillOf(0)},
                    {"blocks", QJsonArray{QJsonObject{{"address", 0}, {"hex", hex(header)}}}}});
    device.chip = {{"kind", f.kind}, {"memories", memories}};
    return device;
}

// Makes the machine the current one, which openFrames() then finds without being handed it. The
// returned pointer is for looking at the machine's state.
std::shared_ptr<sim::Machine> install(testsupport::DeviceEntry device) {
    testsupport::MachineBuilder machine;
    machine.add(std::move(device));
    return machine.install();
}

// A machine of one device written as a host developer writes it: the device's JSON members.
std::shared_ptr<sim::Machine> buildFromText(const QByteArray& deviceFields) {
    // The machine is built but not installed, so no Session can reach it. That is enough for text
    // the scenario is expected to refuse, as the build itself throws.
    const QByteArray text = R"({"devices": [{"name": "headset", )" + deviceFields + "}]}";
    return sim::Scenario::build(QJsonDocument::fromJson(text).object(), QString());
}

HANDLE openFrames(DWORD access) {
    // The first path belongs to the interface that carries the frames; a test that adds a second
    // interface finds it at index 1. With no HID path, at() throws.
    const auto path = testsupport::hidPaths(*platform::simulated::MachineAccess::current()).at(0);
    // Sharing both ways lets a Session hold two handles to the same path. Since the file is opened
    // as overlapped, each read and write on it has to pass an OVERLAPPED.
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

// The program's side of the headset: a handle for writing and one for reading, overlapped.
class Session {
public:
    // In milliseconds of machine time, as GetTickCount() counts them. At a clock speed of 1000 the
    // hour lasts 3.6 real seconds, so a missing answer fails a test instead of hanging it.
    static constexpr DWORD hour = 3600 * 1000;

    Session()
        : writer_(openFrames(GENERIC_WRITE))
        , reader_(openFrames(GENERIC_READ)) {}
    // Tests that look at a restart or at the final state put the Session in a block of its own, so
    // that both handles are closed before they go on.
    ~Session() {
        CloseHandle(writer_);
        CloseHandle(reader_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Returns the write's Windows error code. The system may use the buffer and the OVERLAPPED
    // until the write has ended, so `report` is a copy owned by this call, which collects the
    // outcome before it returns. A frame the chip objects to still gives ERROR_SUCCESS; the
    // violation shows in the final state.
    DWORD send(Bytes report) {
        OverlappedRequest request;
        WriteFile(writer_, report.data(), static_cast<DWORD>(report.size()), nullptr,
                  &request.overlapped);
        return request.outcome(writer_);
    }
    // The next input report; empty when none comes within an hour of machine time.
    Bytes receive(std::size_t length) {
        OverlappedRequest request;
        ReadFile(reader_, request.buffer.data(), static_cast<DWORD>(length), nullptr,
                 &request.overlapped);
        if (request.outcome(reader_, hour) != ERROR_SUCCESS) {
            // Cancelling merely asks the read to end. Its buffer and OVERLAPPED are locals, so the
            // outcome is collected once more before they go out of scope.
            CancelIo(reader_);
            request.outcome(reader_);
            return {};
        }
        // Cut to the bytes transferred, so a report shorter than `length` is returned at its real
        // size and fails a comparison with answer().
        return {request.buffer.begin(), request.buffer.begin() + request.transferred};
    }
    // The input report already waiting, if any: a write's answer is there once the write is done.
    std::optional<Bytes> waiting(std::size_t length) {
        OverlappedRequest request;
        // A read that succeeds at once found a report in the queue. One left pending means there
        // was none, and this method then does not wait for it.
        if (ReadFile(reader_, request.buffer.data(), static_cast<DWORD>(length),
                     &request.transferred, &request.overlapped))
            return Bytes(request.buffer.begin(), request.buffer.begin() + request.transferred);
        CancelIo(reader_);
        // Guards the gap between the read and its cancelling: a report that came in just then
        // would complete the read with success, and the test would otherwise take it for silence.
        EXPECT_EQ(request.outcome(reader_), DWORD{ERROR_OPERATION_ABORTED});
        return std::nullopt;
    }
    // For a test that must leave a write pending and cancel it, which send() cannot do because it
    // waits for the outcome.
    HANDLE writer() const { return writer_; }

private:
    HANDLE writer_;
    HANDLE reader_;
};

constexpr std::uint32_t preparationRegister = 0x1000;
constexpr std::uint8_t preparationBit = 0x80;

// Prepares the EEPROM for writing in the families that need it, and waits the 10 ms preparing
// takes; false for a family that needs no preparation.
bool prepare(Session& session, const Family& f) {
    // The kind decides, not the name, so cx2070xLikeCx20562 is prepared as a cx2070x. Wrapping in
    // std::string makes this a comparison of text rather than of two pointers.
    if (std::string(f.kind) == "cx20562" || std::string(f.kind) == "cx2076x")
        return false;
    session.send(frame(f, true, 1, preparationRegister, {preparationBit}));
    // Of the families that get this far, cx2070xLikeCx20562 answers writes. Its answer has to be
    // taken here, or the next call of waiting() would return it as the answer to a later frame.
    if (f.answersWrites)
        session.receive(f.inputLength);
    Sleep(10);
    // Tells the caller that register 0x1000 now holds 0x80 instead of its former byte, which an
    // expected dump has to include.
    return true;
}

QJsonObject device(const sim::Machine& machine) {
    // The machines here hold one device, so index 0 is the headset. Each call takes a new final
    // state; a test that needs several fields of the same moment should keep the object.
    return machine.finalState().value(QStringLiteral("devices"))[0].toObject();
}

QJsonObject chip(const sim::Machine& machine) {
    return device(machine)[QStringLiteral("chip")].toObject();
}

QJsonObject memories(const sim::Machine& machine) {
    return chip(machine)[QStringLiteral("memories")].toObject();
}

// Two digits a byte: the byte at address 0x12 is at digits 36 and 37.
QString memoryHex(const sim::Machine& machine, int type) {
    return memories(machine)[QString::number(type)].toObject()[QStringLiteral("hex")].toString();
}

QStringList violations(const sim::Machine& machine) {
    QStringList texts;
    for (const auto& text : device(machine).value(QStringLiteral("violations")).toArray())
        texts.append(text.toString());
    return texts;
}

// For a write, `data` is what is sent and then read back; for a read alone, it is the answer
// expected from the fill.
struct Access {
    int type;
    std::uint32_t address;
    Bytes data;
};

// Writes and reads that each family's frames can tell apart, and reads of memory types that take
// no writes.
std::vector<Access> writesFor(const Family& f) {
    // A 6-byte format 0 report has room for a single byte between offset 4 and the checksum. Three
    // different bytes in format 1 also show a payload that arrives shifted or in another order.
    const Bytes bytes = f.format == 0 ? Bytes{0x5A} : Bytes{0x5A, 0xA5, 0x3C};
    // 0x0456 has two different non-zero halves, so swapping them would miss the place. Word
    // address 0x0004 stays within bits 1 to 3, which are what a format 1 word frame can carry.
    std::vector<Access> writes{{1, 0x0456, bytes}, {3, 0x0004, {0xC3, 0x3C}}};
    if (f.eepromWritable)
        writes.push_back({0, 0x0123, bytes});
    // Needs address bit 16, which a format 0 frame cannot express. The three bytes end at 0x1FF02,
    // inside the 0x20000-byte EEPROM of these families.
    if (f.format == 1)
        writes.push_back({0, 0x1FF00, bytes});
    return writes;
}

std::vector<Access> readOnlyReads(const Family& f) {
    // Stays empty for cx2070xLikeCx20562, which has format 0 and no separate start for memory type
    // 2. The other families get one read each.
    std::vector<Access> reads;
    if (f.type2Start != 0)
        reads.push_back({2, f.type2Start + 0x10, {fillOf(2)}});
    if (f.format == 1)
        reads.push_back({4, 0x0006, {fillOf(4), fillOf(4)}});
    return reads;
}

class ConexantFamilies : public testing::TestWithParam<Family> {};

// Keeps a copy of what each memory should hold, changes it along with each write and compares
// whole dumps at the end. A frame that also touched a wrong address or memory type shows there,
// even if its own read-back was right.
TEST_P(ConexantFamilies, FramesReachAndChangeTheMemoryTypeTheyMark) {
    const Family& f = GetParam();
    const auto machine = install(headset(f));
    Session session;
    std::array<Bytes, 5> expected;
    for (int type = 0; type < 5; ++type)
        expected[type] = Bytes(f.sizes[type], fillOf(type));
    expected[0] = currentEeprom(f);
    // The chip puts its EEPROM's size code in this register, over the fill: 9 at 0x1293 for a
    // cx2070x with 0x20000 bytes. A cx20562 has no such register and skips this.
    if (const std::uint32_t sizeCode = eepromSizeCodeRegister(f.kind))
        expected[1][sizeCode] = eepromSizeCode(f.sizes[0]);
    // Has to come before the writes, since the EEPROM here has a valid header and the families
    // that need preparing refuse unprepared writes to it.
    if (prepare(session, f))
        expected[1][preparationRegister] = preparationBit;

    for (const Access& write : writesFor(f)) {
        SCOPED_TRACE(testing::Message() << "memory type " << write.type << " at " << write.address);
        ASSERT_EQ(session.send(frame(f, true, write.type, write.address, write.data)),
                  DWORD{ERROR_SUCCESS});
        // Looked at before the read is sent, so a write's answer is neither missed nor confused
        // with the read's. Families that do not answer writes must have nothing in the queue.
        const auto writeAnswer = session.waiting(f.inputLength);
        if (f.answersWrites)
            EXPECT_EQ(writeAnswer, answer(f, write.type, write.data));
        else
            EXPECT_FALSE(writeAnswer);
        // The fresh vector passes just the count; its zeros are not sent as data.
        session.send(frame(f, false, write.type, write.address, Bytes(write.data.size())));
        EXPECT_EQ(session.receive(f.inputLength), answer(f, write.type, write.data));
        const std::uint32_t start = write.type == 2 ? f.type2Start : 0;
        std::copy(write.data.begin(), write.data.end(),
                  expected[write.type].begin() + (write.address - start));
    }
    for (const Access& read : readOnlyReads(f)) {
        session.send(frame(f, false, read.type, read.address, Bytes(read.data.size())));
        EXPECT_EQ(session.receive(f.inputLength), answer(f, read.type, read.data))
            << "memory type " << read.type;
    }

    EXPECT_EQ(violations(*machine), QStringList());
    const QJsonObject state = memories(*machine);
    for (int type = 0; type < 5; ++type) {
        const QJsonObject memory = state[QString::number(type)].toObject();
        EXPECT_EQ(memory[QStringLiteral("size")].toInt(), int(f.sizes[type]));
        // Compared inside EXPECT_TRUE so that a failure does not print both dumps, which run to
        // 262144 digits for a 0x20000-byte EEPROM.
        EXPECT_TRUE(memory[QStringLiteral("hex")].toString() == hex(expected[type]))
            << "memory type " << type;
    }
    // The chip must recognise itself as this variant from the device's IDs, because its kind is
    // the same as that of the plain cx2070x.
    EXPECT_EQ(chip(*machine)[QStringLiteral("likeCx20562")].toBool(), f.name == likeCx20562.name);
}

INSTANTIATE_TEST_SUITE_P(, ConexantFamilies, testing::ValuesIn(families), CaseName());

// `text` is a part of the message the chip records, chosen to tell the violation from others;
// `report` is sent as it stands, without further padding.
struct Violation {
    std::string name;
    std::string family;
    Bytes report;
    QString text;
};

// Frames the chip must not carry out.
std::vector<Violation> violationCases() {
    const Family& cx20562 = family("cx20562");
    const Family& cx2070x = family("cx2070x");
    // Starts from a correct frame and then spoils one byte, so nothing else can be the cause of
    // the violation. That works without a new checksum, because a cx2070x has none.
    Bytes unknownReport = frame(cx2070x, false, 1, 0x10, {0});
    unknownReport[0] = 0x07;
    Bytes type3WithAddress = frame(cx2070x, false, 1, 0x10, {0, 0});
    // Marks memory type 3 on a frame that still has its count and address bytes filled, although
    // in format 1 a word's address belongs in the control byte.
    type3WithAddress[1] = cx2070x.type3Bit;
    Bytes noBytes = frame(cx2070x, false, 1, 0x0100, {0});
    noBytes[2] = 0;
    // The limits are overstepped narrowly. The right checksum of the first report is 0x10, and it
    // sends 0x11. Two bytes from 0x27FF end one past the 0x2800 bytes of the memory. Two bytes
    // from 0x1FFF pass the highest address of a format 0 frame. A payload of 33 bytes needs 38
    // places in a 37-byte report, or 34 in a 33-byte answer, where 32 would fit.
    return {
        {"BadChecksum", "cx20562", {0x08, 0x80, 0x12, 0x00, 0x5A, 0x11}, "checksum 0x11"},
        {"UnknownReportId", "cx2070x", unknownReport, "unknown report ID 0x07"},
        {"BothMemoryTypeMarksInFormat0", "cx20562",
         frame(cx20562, false, 0, 0x10, {0}, cx20562.type3Bit), "unknown memory type"},
        {"BothMemoryTypeMarksInFormat1", "cx2070x",
         frame(cx2070x, false, 0, 0x10, {0}, cx2070x.type3Bit), "unknown memory type"},
        {"UnknownControlBits", "cx2070x", frame(cx2070x, false, 1, 0x10, {0}, 0x01),
         "bits 0x01 the chip does not know"},
        {"BeyondTheMemoryTypesSize", "cx2085x", frame(family("cx2085x"), true, 1, 0x27FF, {1, 2}),
         "beyond its 10240 bytes"},
        {"BeyondTheHighestAddress", "cx2070x", frame(cx2070x, false, 1, 0x10000, {0}),
         "beyond its highest address 0xFFFF"},
        {"BeyondTheHighestAddressOfTheLikeCx20562", "cx2070xLikeCx20562",
         frame(likeCx20562, false, 3, 0x1FFF, {0, 0}), "beyond its highest address 0x1FFF"},
        {"OddWordAddress", "cx2076x", frame(family("cx2076x"), true, 3, 0x0011, {1, 2}),
         "not on a 2-byte word"},
        {"WriteToTheReadOnlyEeprom", "cx20562", frame(cx20562, true, 0, 0x0010, {1}),
         "takes no writes"},
        {"WriteToReadOnlyMemoryType2", "cx2076x", frame(family("cx2076x"), true, 1, 0x1C00, {1}),
         "memory type 2 at 0x1C00: the memory type takes no writes"},
        {"WriteToReadOnlyMemoryType4", "cx2089x", frame(family("cx2089x"), true, 4, 0x0002, {1, 2}),
         "memory type 4 at 0x0002: the memory type takes no writes"},
        {"WriteLongerThanTheReport", "cx2070x", frame(cx2070x, true, 1, 0x0100, Bytes(33, 1)),
         "payload of 33 bytes does not fit the 37-byte report"},
        {"ReadLongerThanTheAnswer", "cx2077x",
         frame(family("cx2077x"), false, 1, 0x0100, Bytes(33)),
         "payload of 33 bytes does not fit the 33-byte answer"},
        {"Type3FrameWithAddressBytes", "cx2070x", type3WithAddress,
         "address travels in the control byte"},
        {"FrameOfNoBytes", "cx2070x", noBytes, "frame of 0 bytes"},
    };
}

class ConexantViolations : public testing::TestWithParam<Violation> {};

TEST_P(ConexantViolations, AreRecordedAndTheFrameIsNeitherCarriedOutNorAnswered) {
    const Family& f = family(GetParam().family);
    const auto machine = install(headset(f));
    // Taken before the frame is sent, so the comparison at the end covers the memories as a whole
    // and not just the address the frame names.
    const QJsonObject before = memories(*machine);
    Session session;
    ASSERT_EQ(session.send(GetParam().report), DWORD{ERROR_SUCCESS});
    EXPECT_FALSE(session.waiting(f.inputLength));
    const QStringList recorded = violations(*machine);
    // Exactly one violation may be recorded: a second would mean the chip went on handling a frame
    // it had already turned down. The assertion also guards the access to `recorded[0]`.
    ASSERT_EQ(recorded.size(), 1) << recorded.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(recorded[0].contains(GetParam().text)) << recorded[0].toStdString();
    EXPECT_TRUE(memories(*machine) == before);
}

INSTANTIATE_TEST_SUITE_P(, ConexantViolations, testing::ValuesIn(violationCases()), CaseName());

// The frame itself is a valid read, so the collection it arrives on is the sole reason for the
// violation.
TEST(ConexantCollections, FramesOnAnotherCollectionOfTheDeviceAreViolations) {
    const Family& f = family("cx2085x");
    testsupport::DeviceEntry device = headset(f);
    device.setup.description.interfaces.push_back(
        {.number = 4, .collections = {testsupport::hidCollection(0)}});
    const auto machine = install(std::move(device));
    // Index 1 is the added interface 4; index 0 is the one that carries frames. The message counts
    // collections from 0 in the same order and calls this one collection 1.
    const std::wstring other = testsupport::hidPaths(*machine).at(1);
    const HANDLE file =
        CreateFileW(other.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Bytes report = frame(f, false, 1, 0x0100, {0});
    // Pads the 37-byte frame to the length written to this other collection; the added bytes are
    // zero.
    report.resize(65);
    OverlappedRequest write;
    WriteFile(file, report.data(), DWORD(report.size()), nullptr, &write.overlapped);
    EXPECT_EQ(write.outcome(file), DWORD{ERROR_SUCCESS});
    CloseHandle(file);
    EXPECT_EQ(violations(*machine), QStringList{QStringLiteral(
                                        "output report on collection 1, which carries no frames")});
}

TEST(ConexantChecksum, IsTheSumOfTheComplementsOfTheBytesBeforeIt) {
    const Family& f = family("cx20562");
    const auto machine = install(headset(f));
    Session session;
    // 0x7F + 0xED + 0xFF + 0xA5 = 0x310
    ASSERT_EQ(session.send({0x08, 0x80, 0x12, 0x00, 0x5A, 0x10}), DWORD{ERROR_SUCCESS});
    // Control byte 0x80 is the write bit of a cx20562 with no memory type mark, so the frame
    // writes 0x5A to memory type 1 at 0x12 and is answered as such.
    EXPECT_EQ(session.waiting(f.inputLength), answer(f, 1, {0x5A}));
    EXPECT_EQ(violations(*machine), QStringList());
    EXPECT_EQ(memoryHex(*machine, 1).mid(0x12 * 2, 2), QStringLiteral("5a"));
}

// Runs a scenario from a real file and returns the state file it leaves. The scenario has to set
// "stateFile" to "state.json", because that is the name looked for beside it. The folder and both
// files are gone when this returns, so the result is the parsed object.
QJsonObject stateAfterRun(const QByteArray& scenario, const std::function<void()>& run) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("machine.json")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(scenario);
    // Closing writes out what is still buffered; the load below opens the file by name and would
    // otherwise find it incomplete.
    file.close();
    {
        const auto machine = sim::Scenario::load(file.fileName());
        // Has to precede run(), whose Session opens the current machine.
        platform::simulated::MachineAccess::install(machine);
        run();
        machine->writeFinalState();
    }
    QFile state(folder.filePath(QStringLiteral("state.json")));
    EXPECT_TRUE(state.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(state.readAll()).object();
}

TEST(ConexantScenario, MemoriesComeFromTheScenarioAndEndInTheStateFile) {
    const Family& f = family("cx2070x");
    const QJsonObject state = stateAfterRun(
        R"({"clockSpeed": 1000, "stateFile": "state.json", "devices": [{"name": "headset",
            "vendorId": "0x3F2A", "productId": "0x0A4F", )" +
            collection(f.inputLength, f.outputLength) + R"(,
            "chip": {"kind": "cx2070x", "memories": {
                "0": {"size": 65536, "blocks": [{"address": "0x20", "hex": "4348 414E"}]},
                "1": {"fill": 0, "blocks": [{"address": "0x1005", "hex": "09"}]}}}}]})",
        [&] {
            // The Session ends with the lambda, so its handles are closed before the state file is
            // written.
            Session session;
            session.send(frame(f, false, 0, 0x20, Bytes(4)));
            EXPECT_EQ(session.receive(f.inputLength), answer(f, 0, {0x43, 0x48, 0x41, 0x4E}));
            // A 64 KiB EEPROM answers the same above its size.
            session.send(frame(f, false, 0, 0x10020, Bytes(4)));
            EXPECT_EQ(session.receive(f.inputLength), answer(f, 0, {0x43, 0x48, 0x41, 0x4E}));
            // No answer is awaited, as a cx2070x does not answer writes; send() returns once the
            // write has ended, and the byte is then expected in the state file.
            session.send(frame(f, true, 1, 0x1006, {0x77}));
        });
    const QJsonObject chip = state[QStringLiteral("devices")][0][QStringLiteral("chip")].toObject();
    EXPECT_EQ(chip[QStringLiteral("kind")].toString(), QStringLiteral("cx2070x"));
    const QJsonObject memories = chip[QStringLiteral("memories")].toObject();
    // Erased EEPROM reads as 0xFF: the scenario gives memory type 0 a size and one block but no
    // fill.
    Bytes eeprom(65536, 0xFF);
    std::ranges::copy(Bytes{0x43, 0x48, 0x41, 0x4E}, eeprom.begin() + 0x20);
    EXPECT_EQ(memories[QStringLiteral("0")][QStringLiteral("size")].toInt(), 65536);
    EXPECT_TRUE(memories[QStringLiteral("0")][QStringLiteral("hex")].toString() == hex(eeprom));
    // Memory type 1 is filled with 0 by the scenario, so what differs is its block at 0x1005, the
    // byte written at 0x1006 and the size code the chip adds.
    Bytes registers(0x2800, 0);
    registers[0x1005] = 0x09;
    registers[0x1006] = 0x77;
    // The chip reports the size code of its 64 KiB EEPROM.
    registers[0x1293] = 8;
    EXPECT_TRUE(memories[QStringLiteral("1")][QStringLiteral("hex")].toString() == hex(registers));
    EXPECT_EQ(memories[QStringLiteral("4")][QStringLiteral("size")].toInt(), 0x2800);
}

// `field` is the name the error must give and `problem` a part of its text. The field can be an
// inner one: an I2C address out of range is reported as "address", not as "i2c".
struct Refusal {
    std::string name;
    QByteArray deviceFields;
    std::string field;
    std::string problem;
};

// Several values lie one step past a limit. Two bytes at 15 overrun a memory of 16. Size code 10
// would stand for 256 KiB, twice what frames reach. "0x20000" is one above the last EEPROM
// address, 131071. For a cx2076x, "chipVersion" and "firmwareVersion" collide because the four
// version bytes start at 0x1001 and the chip version is held at 0x1002.
const Refusal refusals[]{
    {"ACollectionThatDoesNotFit", R"("chip": {"kind": "cx2089x"}, )" + collection(33, 37),
     "interfaces",
     "is missing the collection a cx2089x chip needs (usage page 0x0C, usage 1, input 35, "
     "output 39, feature 0)"},
    {"TheLikeCx20562WithItsOwnReportLengths",
     R"("vendorId": "0x0572", "productId": "0x1410", "chip": {"kind": "cx2070x"}, )" +
         collection(33, 37),
     "interfaces", "input 3, output 6, feature 0"},
    {"AMemoryTypeBeyond4",
     R"("chip": {"kind": "cx2070x", "memories": {"5": {}}}, )" + collection(33, 37), "memories",
     R"("5" is not a memory type 0 to 4)"},
    {"AMemoryThatIsNoObject",
     R"("chip": {"kind": "cx2076x", "memories": {"1": 5}}, )" + collection(3, 6), "memories",
     R"(memory type 1: field "1": 5 is not an object)"},
    {"ABlockBeyondTheMemory",
     R"("chip": {"kind": "cx20562", "memories": {"1": {"size": 16, "blocks": [{"address": 15, "hex": "0102"}]}}}, )" +
         collection(3, 6),
     "memories", "memory type 1: memory block at 15"},
    {"UnexpectedReportsOnWrites", R"("faults": [{"effect": "unexpected", "requests": "write"}])",
     "requests", R"("write" is not "read")"},
    {"AChipVersionRegisterTheFamilyHasNot",
     R"("chip": {"kind": "cx2077x", "chipVersion": 1}, )" + collection(33, 37), "chipVersion",
     "1 is not held by any register of a cx2077x chip"},
    {"AChipCodeOnTheCx20562", R"("chip": {"kind": "cx20562", "chipCode": 1}, )" + collection(3, 6),
     "chipCode", "not held by any register of a cx20562 chip"},
    {"AChipCodeAboveAByte",
     R"("chip": {"kind": "cx2070x", "chipCode": 256}, )" + collection(33, 37), "chipCode",
     "256 is above 255"},
    {"AFirmwareVersionOfThreeNumbers",
     R"("chip": {"kind": "cx2085x", "firmwareVersion": "00.15.00"}, )" + collection(33, 37),
     "firmwareVersion", R"("00.15.00" is not of the form XX.XX.XX.XX)"},
    {"APatchVersionThatIsNoHex",
     R"("chip": {"kind": "cx2089x", "patchVersion": "0G-00-01"}, )" + collection(35, 39),
     "patchVersion", "not of the form XX-XX-XX"},
    {"TwoFieldsForOneRegister",
     R"("chip": {"kind": "cx2076x", "chipVersion": 1, "firmwareVersion": "00.15.00.00"}, )" +
         collection(3, 6),
     "firmwareVersion", "set in register 0x1002, which \"chipVersion\" sets too"},
    {"AnEepromSizeCodeBeyondWhatFramesReach",
     R"("chip": {"kind": "cx2070x", "eepromSizeCode": 10}, )" + collection(33, 37),
     "eepromSizeCode", "10 is above 9"},
    {"AnEepromSizeCodeAgainstTheMemorysSize",
     R"("chip": {"kind": "cx2070x", "eepromSizeCode": 7, "memories": {"0": {"size": 65536}}}, )" +
         collection(33, 37),
     "eepromSizeCode", "not the code of the 65536-byte EEPROM"},
    {"AReportedSizeCodeWithoutItsRegister",
     R"("chip": {"kind": "cx20562", "reportedEepromSizeCode": 5}, )" + collection(3, 6),
     "reportedEepromSizeCode", "not held by any register of a cx20562 chip"},
    {"AnEepromHeaderBeyondTheEeprom",
     R"("chip": {"kind": "cx2070x", "eepromMagic": 76, "memories": {"0": {"size": 0}}}, )" +
         collection(33, 37),
     "eepromMagic", "beyond the chip's 0-byte EEPROM"},
    {"AnI2cDeviceOnAFamilyWithoutTheBus",
     R"("chip": {"kind": "cx2076x", "i2c": {"address": 26}}, )" + collection(3, 6), "i2c",
     "a device on an I2C bus that a cx2076x chip has not"},
    {"AnI2cAddressBeyondSevenBits",
     R"("chip": {"kind": "cx2070x", "i2c": {"address": 128}}, )" + collection(33, 37), "address",
     "128 is above 127"},
    {"LostEepromWritesFromBeyondTheEeprom",
     R"("chip": {"kind": "cx2070x", "lostEepromWrites": {"from": "0x20000"}}, )" +
         collection(33, 37),
     "lostEepromWrites", R"(field "from": "0x20000" is above 131071)"},
    {"AnAwayTimeThatIsNoNumber",
     R"("chip": {"kind": "cx2070x", "awayMs": "soon"}, )" + collection(33, 37), "awayMs",
     "not an unsigned integer"},
};

class ConexantRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(ConexantRefusals, NameTheFieldAndTheValue) {
    try {
        buildFromText(GetParam().deviceFields);
        // Reached when the build did not throw. It ends the test through a return, not an
        // exception, so the handler below does not see it.
        FAIL() << "accepted";
    } catch (const sim::ScenarioError& e) {
        const std::string text = e.what();
        // The field is looked for together with its quotes and colon, so a longer name that merely
        // contains it does not match.
        EXPECT_NE(text.find("field \"" + GetParam().field + "\": "), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().problem), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(, ConexantRefusals, testing::ValuesIn(refusals), CaseName());

TEST(ConexantFaults, UnexpectedReportsComeBeforeTheAnswerHoweverMany) {
    const Family& f = family("cx2070x");
    for (const int unexpected : {3, 1001}) {
        SCOPED_TRACE(unexpected);
        testsupport::DeviceEntry device = headset(f);
        // Each unexpected report starts with ID 0x22, which differs from the 5 of a real answer,
        // so the loop below can tell them apart by the first byte.
        device.setup.faults = {{.effect = sim::Fault::Effect::Unexpected,
                                .requests = sim::RequestKind::Read,
                                .count = std::uint32_t(unexpected),
                                .reportId = 0x22}};
        const auto machine = install(std::move(device));
        Session session;
        session.send(frame(f, false, 1, 0x0100, {0}));
        for (int i = 0; i < unexpected; ++i)
            ASSERT_EQ(session.receive(f.inputLength).at(0), 0x22) << "read " << i;
        // The chip's own answer is still there after 1001 other reports: it was neither dropped
        // nor moved ahead of them.
        EXPECT_EQ(session.receive(f.inputLength), answer(f, 1, {fillOf(1)}));
    }
}

TEST(ConexantFaults, FailedAndStalledWritesNeverReachTheChipAndTheirRetriesDo) {
    const Family& f = family("cx2085x");
    testsupport::DeviceEntry entry = headset(f);
    // The faults are used up in this order: two writes fail, the third stalls, and the fourth gets
    // through. The stall names no count and applies once.
    entry.setup.faults = {
        {.effect = sim::Fault::Effect::Fail, .requests = sim::RequestKind::Write, .count = 2},
        {.effect = sim::Fault::Effect::Stall, .requests = sim::RequestKind::Write}};
    const auto machine = install(std::move(entry));
    Session session;
    const Bytes write = frame(f, true, 1, 0x0200, {0x99});
    EXPECT_EQ(session.send(write), DWORD{ERROR_GEN_FAILURE});
    EXPECT_EQ(session.send(write), DWORD{ERROR_GEN_FAILURE});
    OverlappedRequest stalled;
    // The stalled write keeps using its buffer after WriteFile returns, so `report` has to live
    // until the outcome is collected.
    Bytes report = write;
    EXPECT_FALSE(WriteFile(session.writer(), report.data(), DWORD(report.size()), nullptr,
                           &stalled.overlapped));
    // Read straight after WriteFile, before another call can change it. A stalled write is
    // pending, not failed.
    EXPECT_EQ(GetLastError(), DWORD{ERROR_IO_PENDING});
    // CancelIo covers requests issued by the calling thread, so it has to be called on the thread
    // that started the write.
    CancelIo(session.writer());
    EXPECT_EQ(stalled.outcome(session.writer()), DWORD{ERROR_OPERATION_ABORTED});
    EXPECT_EQ(session.send(write), DWORD{ERROR_SUCCESS});
    // Four writes were sent but one counts: the three that met a fault did not get as far as the
    // chip.
    EXPECT_EQ(device(*machine)[QStringLiteral("reports")].toInt(), 1);
    session.send(frame(f, false, 1, 0x0200, {0}));
    EXPECT_EQ(session.receive(f.inputLength), answer(f, 1, {0x99}));
}

TEST(ConexantLatency, AnAnswerComesNoSoonerThanTheDevicesLatency) {
    const Family& f = family("cx2089x");
    testsupport::DeviceEntry device = headset(f);
    device.setup.latencyUs = 1'000'000;
    const auto machine = install(std::move(device));
    Session session;
    // Taken before the frame is sent, so the span covers the whole latency of 1,000,000
    // microseconds, which is 1000 ticks.
    const DWORD start = GetTickCount();
    session.send(frame(f, false, 1, 0x0100, {0}));
    EXPECT_EQ(session.receive(f.inputLength), answer(f, 1, {fillOf(1)}));
    EXPECT_GE(GetTickCount() - start, DWORD{1000});
}

// The chip of `setup` on the family's device, installed for the platform layer.
std::shared_ptr<sim::Machine> installChip(const testsupport::ConexantChipSetup& setup,
                                          std::uint16_t vendorId = testsupport::orvaneVendorId,
                                          std::uint16_t productId = testsupport::headsetProductId) {
    return install(testsupport::conexantDevice("headset", setup, vendorId, productId));
}

// Addresses count from the start of the memory type's own dump. A range that runs past its end
// gives fewer bytes than `count`, or none, and so fails a comparison of equal length.
Bytes memoryBytes(const sim::Machine& machine, int type, std::uint32_t address, std::size_t count) {
    const QByteArray all = QByteArray::fromHex(memoryHex(machine, type).toLatin1());
    const QByteArray part = all.mid(qsizetype(address), qsizetype(count));
    return Bytes(part.begin(), part.end());
}

// A lost write goes through as any other; only the EEPROM's bytes tell.
TEST(ConexantFaults, LostEepromWritesKeepTheOldBytes) {
    const Family& f = family("cx2070x");
    testsupport::DeviceEntry entry = testsupport::conexantDevice("headset", {.kind = "cx2070x"});
    testsupport::addChipFields(
        entry, {{"lostEepromWrites", QJsonObject{{"from", "0x200"}, {"count", 2}}}});
    const auto machine = install(std::move(entry));
    Session session;
    // The loss starts at 0x200 and lasts for two writes. 0x1FF lies below it and is kept, 0x200
    // and 0x300 are lost, and 0x301 is kept because the two are used up. The EEPROM is erased, so
    // these writes need no preparation.
    for (const std::uint32_t address : {0x1FF, 0x200, 0x300, 0x301})
        EXPECT_EQ(session.send(frame(f, true, 0, address, {0x5A})), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(memoryBytes(*machine, 0, 0x1FF, 2), (Bytes{0x5A, 0xFF}));
    EXPECT_EQ(memoryBytes(*machine, 0, 0x300, 2), (Bytes{0xFF, 0x5A}));
    EXPECT_EQ(chip(*machine)[QStringLiteral("lostEepromWrites")].toInt(), 2);
    EXPECT_EQ(violations(*machine), QStringList());
}

// `bytes` are what memory type 1 must hold from `address` on, given nothing but `setup`: no frame
// writes them first.
struct Identity {
    std::string name;
    testsupport::ConexantChipSetup setup;
    std::uint32_t address;
    Bytes bytes;
};

testsupport::ConexantChipSetup chipOf(const char* kind) {
    return {.kind = kind};
}

// Each case sets as little as it can and expects the bytes in registers, some of them at an
// address that depends on the family.
std::vector<Identity> identityCases() {
    auto with = [](const char* kind, auto change) {
        testsupport::ConexantChipSetup setup = chipOf(kind);
        change(setup);
        return setup;
    };
    return {
        {"Cx2070xChipVersion", with("cx2070x", [](auto& c) { c.chipVersion = 3; }), 0x4B8, {3}},
        {"Cx2076xChipVersion", with("cx2076x", [](auto& c) { c.chipVersion = 1; }), 0x1002, {1}},
        {"ChipCode", with("cx2089x", [](auto& c) { c.chipCode = 150; }), 0x1005, {150}},
        {"Cx2076xVariant", with("cx2076x", [](auto& c) { c.chipVariant = 1; }), 0x0007, {1}},
        // Each pair of numbers low byte first.
        {"FirmwareVersion",
         with("cx2085x", [](auto& c) { c.firmwareVersion = "01.02.0A.0b"; }),
         0x1001,
         {0x02, 0x01, 0x0B, 0x0A}},
        {"Cx20562PatchVersion",
         with("cx20562", [](auto& c) { c.patchVersion = "01-02-03"; }),
         0x166E,
         {1, 2, 3}},
        {"Cx2089xPatchVersion",
         with("cx2089x", [](auto& c) { c.patchVersion = "0A-0B-0C"; }),
         0x1628,
         {0x0A, 0x0B, 0x0C}},
        {"Cx2077xB0PatchVersion",
         with("cx2077x",
              [](auto& c) {
                  c.firmwareVersion = "00.15.00.00";
                  c.patchVersion = "01-02-03";
              }),
         0x155F,
         {1, 2, 3}},
        {"Cx2077xA1PatchVersion",
         with("cx2077x",
              [](auto& c) {
                  c.firmwareVersion = "00.14.FF.FF";
                  c.patchVersion = "01-02-03";
              }),
         0x153A,
         {1, 2, 3}},
        {"Cx2077xBeforeA1PatchVersion",
         with("cx2077x",
              [](auto& c) {
                  c.firmwareVersion = "00.06.00.00";
                  c.patchVersion = "01-02-03";
              }),
         0x155F,
         {1, 2, 3}},
        // The size code of the EEPROM the chip has, or what the scenario says it reports.
        {"EepromSizeCodeOfItsEeprom",
         with("cx2070x", [](auto& c) { c.eepromSizeCode = 7; }),
         0x1293,
         {7}},
        {"EepromSizeCodeOfItsDefaultEeprom", chipOf("cx2076x"), 0x149B, {5}},
        {"EepromSizeCodeOfASmallEeprom",
         with("cx2077x", [](auto& c) { c.memories[0].size = 200; }),
         0x123B,
         {0}},
        {"ReportedEepromSizeCode",
         with("cx2085x",
              [](auto& c) {
                  // Two different codes on purpose: 8 sizes the EEPROM while the register must
                  // show 9, so a chip that derived the register from the size would fail.
                  c.eepromSizeCode = 8;
                  c.reportedEepromSizeCode = 9;
              }),
         0x1283,
         {9}},
    };
}

class ConexantIdentity : public testing::TestWithParam<Identity> {};

TEST_P(ConexantIdentity, IsInTheFamilysRegistersAndFramesReadIt) {
    const Identity& identity = GetParam();
    // The kind serves as the family name here, which holds for each family except
    // cx2070xLikeCx20562.
    const Family& f = family(identity.setup.kind);
    const auto machine = installChip(identity.setup);
    Session session;
    Bytes read;
    for (std::size_t i = 0; i < identity.bytes.size(); ++i) {
        // Reads one byte a frame, since a format 0 frame cannot move more, so the same loop serves
        // both formats.
        session.send(frame(f, false, 1, identity.address + std::uint32_t(i), {0}));
        const Bytes answer = session.receive(f.inputLength);
        // An answer that did not come is an empty vector; without this check the index below would
        // run past it.
        ASSERT_GT(answer.size(), f.byteInputOffset);
        read.push_back(answer[f.byteInputOffset]);
    }
    EXPECT_EQ(read, identity.bytes);
    EXPECT_EQ(violations(*machine), QStringList());
}

INSTANTIATE_TEST_SUITE_P(, ConexantIdentity, testing::ValuesIn(identityCases()), CaseName());

TEST(ConexantEeprom, SizeCodeGivesItsSizeAndTheHeaderBytesAreTheScenarios) {
    testsupport::ConexantChipSetup setup = chipOf("cx2070x");
    setup.eepromSizeCode = 7;
    setup.eepromMagic = 0x4C;
    // Differs from the code 7 that gives the size: the header's byte is stored as it is and does
    // not change the EEPROM's 32768 bytes, which are 2 to the power of 7 + 8.
    setup.eepromHeaderSizeCode = 0x1F;
    setup.memories[0].blocks = {{.address = 2, .bytes = {0x28, 0x43}}};
    const auto machine = installChip(setup);
    const QJsonObject eeprom = memories(*machine)[QStringLiteral("0")].toObject();
    EXPECT_EQ(eeprom[QStringLiteral("size")].toInt(), 32768);
    EXPECT_EQ(memoryBytes(*machine, 0, 0, 4), (Bytes{0x4C, 0x1F, 0x28, 0x43}));
}

TEST(ConexantEeprom, OfSixtyFourKibAnswersFromItsLowerHalfAbove0x10000) {
    testsupport::ConexantChipSetup setup = chipOf("cx2070x");
    setup.eepromSizeCode = 8;
    // A valid header makes this EEPROM one that has to be prepared before it is written. The third
    // byte is the one the write below replaces.
    setup.memories[0].blocks = {{.address = 0, .bytes = {0x4C, 0x08, 0x11}}};
    const Family& f = family("cx2070x");
    const auto machine = installChip(setup);
    Session session;
    prepare(session, f);
    session.send(frame(f, false, 0, 0x10000, Bytes(3)));
    EXPECT_EQ(session.receive(f.inputLength), answer(f, 0, {0x4C, 0x08, 0x11}));
    // A write above 0x10000 lands in the lower half.
    session.send(frame(f, true, 0, 0x10002, {0x22}));
    // 0x10002 less the EEPROM's 0x10000 bytes is address 2, where 0x11 stood before.
    EXPECT_EQ(memoryBytes(*machine, 0, 2, 1), Bytes{0x22});
}

// Polls the machine's final state until the device has arrived `count` times, for at most an
// hour of machine time.
bool waitForArrivals(const sim::Machine& machine, qsizetype count) {
    // The ticks are unsigned, so the difference stays right when the counter wraps. `count`
    // includes the arrival at the start; a device that has restarted once has arrived twice.
    for (DWORD start = GetTickCount(); GetTickCount() - start < Session::hour; Sleep(5)) {
        if (testsupport::FinalState(machine.finalState())
                .plugEvents(QStringLiteral("headset"))
                .count(QStringLiteral("arrived")) >= count)
            return true;
    }
    return false;
}

// Writing `value` to `address` in memory type 1 either makes the chip restart or is an ordinary
// register write that stays.
struct Restart {
    std::string name;
    std::string family;
    std::uint32_t address;
    std::uint8_t value;
    bool restarts;
};

// The pairs show how the trigger is matched. At 0x400 the whole value counts: 0x42 restarts and
// 0x43 does not. At 0x1671 of a cx20562 bit 7 alone counts: 0x81 restarts, while 0x7F, with the
// other seven bits set, does not.
const Restart restartCases[]{
    {"Cx2070x0x42In0x400", "cx2070x", 0x400, 0x42, true},
    {"Cx2089x0x42In0x400", "cx2089x", 0x400, 0x42, true},
    {"Cx20562Bit7Of0x1671", "cx20562", 0x1671, 0x81, true},
    {"LikeCx205620x42In0x400", "cx2070xLikeCx20562", 0x400, 0x42, true},
    {"Cx2070xAnotherValueIn0x400", "cx2070x", 0x400, 0x43, false},
    {"Cx20562WithoutBit7", "cx20562", 0x1671, 0x7F, false},
    {"Cx2076xHasNoRestartRegister", "cx2076x", 0x400, 0x42, false},
};

class ConexantRestart : public testing::TestWithParam<Restart> {};

TEST_P(ConexantRestart, LeavesTheBusAndComesBackWithTheTriggerCleared) {
    const Restart& restart = GetParam();
    const Family& f = family(restart.family);
    testsupport::ConexantChipSetup setup = chipOf(f.kind);
    // With registers of 0, a cleared trigger is back at its starting value and drops out of the
    // list of changes.
    setup.memories[1] = {.fill = 0};
    const auto machine = installChip(setup, f.vendorId, f.productId);
    {
        Session session;
        // A marker that must survive the restart, which shows that the chip clears its trigger and
        // not its registers as a whole.
        session.send(frame(f, true, 1, 0x1005, {7}));
        if (f.answersWrites) {
            session.receive(f.inputLength);
        }
        session.send(frame(f, true, 1, restart.address, {restart.value}));
        // A chip that restarts leaves the bus, so no answer is awaited then. Otherwise the answer
        // is taken as after the marker.
        if (f.answersWrites && !restart.restarts) {
            session.receive(f.inputLength);
        }
    }
    if (restart.restarts) {
        ASSERT_TRUE(waitForArrivals(*machine, 2));
    }
    const testsupport::FinalState state(machine->finalState());
    const QJsonObject chipState = state.chip(QStringLiteral("headset"));
    EXPECT_EQ(chipState[QStringLiteral("restarts")].toInt(), restart.restarts ? 1 : 0);
    // A restart has to show as one departure and one new arrival. Without it, the first arrival
    // must be the sole event.
    EXPECT_EQ(state.plugEvents(QStringLiteral("headset")),
              restart.restarts ? QStringList({"arrived", "left", "arrived"})
                               : QStringList({"arrived"}));
    // What the program wrote before stays; the trigger is gone after a restart.
    std::map<std::uint32_t, QString> changes{{0x1005, "07"}};
    // An ordinary register keeps the value. The map sorts by address, which gives the order
    // expected in the list: 0x0400 comes before 0x1005, and 0x1671 after it.
    if (!restart.restarts)
        changes[restart.address] = hex({restart.value});
    QJsonArray expectedChanges;
    for (const auto& [address, bytes] : changes)
        expectedChanges.append(QJsonObject{
            {"address", "0x" + QString::number(address, 16).rightJustified(4, u'0').toUpper()},
            {"hex", bytes}});
    EXPECT_EQ(chipState[QStringLiteral("registersChanged")].toArray(), expectedChanges);
    EXPECT_EQ(violations(*machine), QStringList());
}

INSTANTIATE_TEST_SUITE_P(, ConexantRestart, testing::ValuesIn(restartCases), CaseName());

TEST(ConexantRestartTime, BringsTheDeviceBackAfterItsAwayTime) {
    const Family& f = family("cx2085x");
    testsupport::ConexantChipSetup setup = chipOf(f.kind);
    setup.awayMs = 2000;
    const auto machine = installChip(setup);
    const DWORD start = GetTickCount();
    {
        Session session;
        session.send(frame(f, true, 1, 0x400, {0x42}));
    }
    ASSERT_TRUE(waitForArrivals(*machine, 2));
    const QJsonArray history = device(*machine)[QStringLiteral("plugHistory")].toArray();
    // Arrived, left, arrived: the indices 1 and 2 below are the departure and the return.
    ASSERT_EQ(history.size(), 3);
    const double left = history[1][QStringLiteral("atMs")].toDouble();
    const double back = history[2][QStringLiteral("atMs")].toDouble();
    // In whole microseconds: the machine may bring it back exactly on time, which the
    // milliseconds' fractions would not show.
    EXPECT_GE(std::llround((back - left) * 1000), 2'000'000);
    // A second measure on the platform's clock; `start` was taken before the frame was sent, so
    // the span cannot come out shorter than the away time.
    EXPECT_GE(GetTickCount() - start, DWORD{2000});
}

class ConexantEepromPreparation : public testing::Test {
protected:
    // Machine time runs `clockSpeed` times faster than real time.
    void install(double clockSpeed) {
        // Called from the test body rather than from SetUp(), as each test needs its own clock
        // speed. The EEPROM has no header set and counts as erased.
        testsupport::MachineBuilder builder(clockSpeed);
        builder.add(testsupport::conexantDevice("headset", chipOf("cx2070x")));
        machine = builder.install();
    }

    // Sets bit 7 of register 0x1000, waits `waitMs` of machine time, writes the EEPROM.
    void prepareAndWrite(DWORD waitMs) {
        // Unlike prepare(), this lets the caller choose the wait, which may be too short. The
        // Session closes before the test looks at the state.
        Session session;
        session.send(frame(f, true, 1, 0x1000, {0x80}));
        Sleep(waitMs);
        session.send(frame(f, true, 0, 0x0100, {0x5A}));
    }

    const Family& f = family("cx2070x");
    std::shared_ptr<sim::Machine> machine;
};

TEST_F(ConexantEepromPreparation, AWriteSoonerThanTenMillisecondsAfterItIsAViolation) {
    // 10 ms of machine time last a second: the write surely comes sooner.
    install(0.01);
    prepareAndWrite(0);
    const QStringList recorded = violations(*machine);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_TRUE(recorded[0].contains("preparing takes 10 ms")) << recorded[0].toStdString();
    // Carried out all the same, as a real chip would try to.
    EXPECT_EQ(memoryBytes(*machine, 0, 0x0100, 1), Bytes{0x5A});
}

TEST_F(ConexantEepromPreparation, AWriteAfterTheWaitAndUnpreparedWritesToAnErasedEepromAreTaken) {
    install(1000);
    {
        Session session;
        // Sent before the preparation bit has ever been set. An erased EEPROM takes it, so the
        // whole test records no violation.
        session.send(frame(f, true, 0, 0x0080, {0x11}));
    }
    prepareAndWrite(10);
    EXPECT_EQ(violations(*machine), QStringList());
    EXPECT_EQ(chip(*machine)[QStringLiteral("registersChanged")].toArray(),
              QJsonArray({QJsonObject{{"address", "0x1000"}, {"hex", "80"}}}));
}

// A chip whose EEPROM holds a valid header with the size code the chip reports, and a layout
// with which the chip paces its EEPROM itself.
testsupport::ConexantChipSetup currentChip(const char* kind) {
    testsupport::ConexantChipSetup setup = chipOf(kind);
    // Code 8 stands for 64 KiB. The header below has the same code, so the chip counts as knowing
    // its EEPROM's size until a case reports another.
    setup.eepromSizeCode = 8;
    setup.eepromMagic = 0x4C;
    setup.eepromHeaderSizeCode = 8;
    setup.memories[0].blocks = {{.address = 41, .bytes = {'S', 3}}};
    return setup;
}

// The same with a layout the program must pace.
testsupport::ConexantChipSetup slowChip() {
    testsupport::ConexantChipSetup setup = currentChip("cx2070x");
    // Removes the layout bytes at 41 and 42 but keeps the magic and the size code, so the header
    // stays valid and just the pacing changes.
    setup.memories[0].blocks.clear();
    return setup;
}

// Beyond the header and layout bytes, which end at 42, so the byte is 0xFF until a write gets
// through and the rules themselves are not altered by it.
constexpr std::uint32_t ruleAddress = 0x0100;

struct EepromRule {
    std::string name;
    testsupport::ConexantChipSetup setup;
    // What the program sends; `write` sends an EEPROM write of its bytes at ruleAddress.
    std::function<void(Session&, const Family&)> run;
    // The violation recorded, empty for none.
    std::string violation;
    // The EEPROM's byte at ruleAddress afterwards.
    std::uint8_t byte;
    // Machine time runs this many times faster than real time: slow where a frame must surely
    // come sooner than a wait.
    double clockSpeed = 1000;
};

void write(Session& session, const Family& f, const Bytes& bytes) {
    session.send(frame(f, true, 0, ruleAddress, bytes));
}

std::vector<EepromRule> eepromRules() {
    auto with = [](testsupport::ConexantChipSetup setup, auto change) {
        change(setup);
        return setup;
    };
    // Reports code 7 while the header has 8, so the chip's idea of its EEPROM's size and the
    // header disagree.
    const auto unaware = [](auto& c) { c.reportedEepromSizeCode = 7; };
    const auto a1 = [](auto& c) { c.firmwareVersion = "00.07.00.00"; };
    const auto b0 = [](auto& c) { c.firmwareVersion = "00.15.00.00"; };
    const auto patch9 = [](auto& c) { c.patchVersion = "09-00-00"; };
    auto writes = [](Bytes bytes) {
        // Captured by value, because the returned function runs long after `bytes` has gone out of
        // scope.
        return [bytes](Session& session, const Family& f) {
            prepare(session, f);
            write(session, f, bytes);
        };
    };
    auto unprepared = [](Session& session, const Family& f) { write(session, f, {0x5A}); };
    // Two writes `waitMs` apart, the second refused while the EEPROM is busy.
    auto twoWrites = [](DWORD waitMs) {
        return [waitMs](Session& session, const Family& f) {
            prepare(session, f);
            write(session, f, {0x5A});
            Sleep(waitMs);
            write(session, f, {0xA5});
        };
    };
    auto readThenWrite = [](Session& session, const Family& f) {
        // Does not take the read's answer before writing: the write is meant to come while the
        // EEPROM is still busy reading.
        prepare(session, f);
        session.send(frame(f, false, 0, ruleAddress, {0}));
        write(session, f, {0x5A});
    };
    const char* notPrepared = "the EEPROM was not prepared for writing";
    const char* onlyBytes = "the chip writes at most 1 bytes of its EEPROM a frame";
    // The last byte tells what was carried out. Writing {1, 2} leaves 1 at ruleAddress when taken
    // and 0xFF when refused. After two writes, 0x5A means the second was refused and 0xA5 that it
    // went through. Waits of 20 ms and, with patch 9, of 14 ms are enough. At a speed of 0.01 a
    // millisecond of machine time lasts 0.1 s, so the second frame surely comes too soon.
    return {
        {"UnpreparedWrite", currentChip("cx2070x"), unprepared, notPrepared, 0xFF},
        {"UnpreparedWriteOfACx2089x", currentChip("cx2089x"), unprepared, notPrepared, 0xFF},
        {"PreparedWrite", currentChip("cx2070x"), writes({0x5A}), "", 0x5A},
        {"UnpreparedWriteToAnErasedEeprom", chipOf("cx2070x"), unprepared, "", 0x5A},
        {"UnpreparedWriteOfACx2076x",
         with(chipOf("cx2076x"), [](auto& c) { c.eepromMagic = 0x4C; }), unprepared, "", 0x5A},
        {"PageWriteOfAChipUnawareOfItsEepromSize", with(currentChip("cx2070x"), unaware),
         writes({1, 2}), onlyBytes, 0xFF},
        {"ByteWriteOfAChipUnawareOfItsEepromSize", with(currentChip("cx2070x"), unaware),
         writes({1}), "", 1},
        {"PageWriteOfAChipThatKnowsItsEepromSize", currentChip("cx2070x"), writes({1, 2}), "", 1},
        {"PageWriteOfAnOlderCx2070x",
         with(currentChip("cx2070x"),
              [&](auto& c) {
                  // The two codes disagree here too, and yet the page write is taken: with chip
                  // version 2 the limit to one byte does not apply.
                  unaware(c);
                  c.chipVersion = 2;
              }),
         writes({1, 2}), "", 1},
        {"PageWriteOfACx2077xA1WithoutPatch", with(currentChip("cx2077x"), a1), writes({1, 2}),
         onlyBytes, 0xFF},
        {"PageWriteOfAPatchedCx2077xA1",
         with(currentChip("cx2077x"),
              [&](auto& c) {
                  a1(c);
                  c.patchVersion = "01-00-00";
                  // Added to the blocks, not assigned, so that the layout bytes at 41 stay and the
                  // chip keeps pacing its EEPROM itself. This case has both the patch version in
                  // the registers and these bytes in the EEPROM.
                  c.memories[0].blocks.push_back({.address = 20, .bytes = {'P', 1, 0}});
              }),
         writes({1, 2}), "", 1},
        {"PageWriteOfACx2077xB0", with(currentChip("cx2077x"), b0), writes({1, 2}), "", 1},
        {"PageWriteOfACx2077xB0UnawareOfItsEepromSize",
         with(currentChip("cx2077x"),
              [&](auto& c) {
                  // The same firmware version as in the case before, now with disagreeing codes:
                  // it is these that limit the chip to one byte a frame.
                  b0(c);
                  unaware(c);
              }),
         writes({1, 2}), onlyBytes, 0xFF},
        {"PageWriteOfACx2085xUnawareOfItsEepromSize", with(currentChip("cx2085x"), unaware),
         writes({1, 2}), "", 1},
        {"WriteSoonAfterAWrite", slowChip(), twoWrites(0), "the EEPROM is busy for another", 0x5A,
         0.01},
        {"WriteTwentyMillisecondsAfterAWrite", slowChip(), twoWrites(20), "", 0xA5},
        {"WriteSoonAfterAWriteOfAChipRunningPatch9", with(currentChip("cx2070x"), patch9),
         twoWrites(0), "us after a write", 0x5A, 0.01},
        {"WriteFourteenMillisecondsAfterAWriteOfAChipRunningPatch9",
         with(currentChip("cx2070x"), patch9), twoWrites(14), "", 0xA5},
        {"WriteSoonAfterAWriteToAnEepromTheChipPaces", currentChip("cx2070x"), twoWrites(0), "",
         0xA5, 0.01},
        {"FrameSoonAfterAReadRequest", slowChip(), readThenWrite, "us after a read request", 0xFF,
         0.01},
    };
}

class ConexantEepromRules : public testing::TestWithParam<EepromRule> {};

TEST_P(ConexantEepromRules, RefuseWhatTheChipWouldNot) {
    const EepromRule& rule = GetParam();
    const Family& f = family(rule.setup.kind);
    // Built here rather than through installChip(), which does not take a clock speed.
    testsupport::MachineBuilder builder(rule.clockSpeed);
    builder.add(testsupport::conexantDevice("headset", rule.setup));
    const auto machine = builder.install();
    {
        Session session;
        // Each run prepares the EEPROM itself if its rule calls for that, so an unprepared case
        // differs in nothing else.
        rule.run(session, f);
    }
    const QStringList recorded = violations(*machine);
    if (rule.violation.empty()) {
        EXPECT_EQ(recorded, QStringList());
    } else {
        ASSERT_EQ(recorded.size(), 1) << recorded.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(recorded[0].contains(QString::fromStdString(rule.violation)))
            << recorded[0].toStdString();
    }
    EXPECT_EQ(memoryBytes(*machine, 0, ruleAddress, 1), Bytes{rule.byte});
}

INSTANTIATE_TEST_SUITE_P(, ConexantEepromRules, testing::ValuesIn(eepromRules()), CaseName());

TEST(ConexantEepromPacing, AnEepromReadIsAnsweredOnceTheEepromHasReadIt) {
    const Family& f = family("cx2070x");
    const auto machine = installChip(slowChip());
    Session session;
    // The second read goes out as soon as the first is answered. That no violation is recorded
    // shows that waiting for the answer is wait enough, even on a chip whose EEPROM needs pacing.
    for (int read = 0; read < 2; ++read) {
        const DWORD start = GetTickCount();
        session.send(frame(f, false, 0, 0, Bytes(2)));
        EXPECT_EQ(session.receive(f.inputLength), answer(f, 0, {0x4C, 0x08}));
        EXPECT_GE(GetTickCount() - start, DWORD{6});
    }
    EXPECT_EQ(violations(*machine), QStringList());
}

// The CX20562's RAM around its program, as the program must fill it before it hooks the program
// in: 0x60 from 0x15DB (through the hooks), 0 from 0xF30, 0xFF from 0x166E.
struct RamFill {
    std::uint32_t address;
    std::uint32_t count;
    std::uint8_t value;
};

// The first fill runs from 0x15DB over 147 bytes to 0x166D, and the third starts right behind it
// at 0x166E. Both hooks, at 0x15E1 and 0x166B, lie within the first, so they have to be written
// after it or it would overwrite them.
const RamFill ramFills[]{{0x15DB, 147, 0x60}, {0xF30, 8, 0x00}, {0x166E, 3, 0xFF}};

struct RamProgramCase {
    std::string name;
    // The fills written, by index into ramFills.
    std::vector<std::size_t> fills;
    // Where the scenario's RAM already holds the fills' bytes without the program writing them.
    bool heldByScenario;
    // Part of the message expected when the program is hooked in; empty where it must start.
    std::string violation;
};

// Each of the three fills is left out in some case, and the message names its address, count and
// value. In the last case the right bytes are in RAM from the start, and it still fails, since the
// chip goes by what was written to it.
const RamProgramCase ramProgramCases[]{
    {"HookedAfterEveryFill", {0, 1, 2}, false, ""},
    {"HookedWithoutTheFills", {}, false, "147 bytes from 0x15DB not filled with 0x60"},
    {"HookedWithoutTheFillAt0xF30", {0, 2}, false, "8 bytes from 0x0F30 not filled with 0x00"},
    {"HookedWithoutTheFillAt0x166E", {0, 1}, false, "3 bytes from 0x166E not filled with 0xFF"},
    {"HookedOverFillsTheProgramDidNotWrite", {}, true, "147 bytes from 0x15DB"},
};

class ConexantRamProgram : public testing::TestWithParam<RamProgramCase> {};

TEST_P(ConexantRamProgram, StartsOnlyInPreparedRam) {
    const RamProgramCase& c = GetParam();
    const Family& f = family("cx20562");
    testsupport::ConexantChipSetup setup = chipOf("cx20562");
    if (c.heldByScenario) {
        for (const RamFill& fill : ramFills)
            setup.memories[1].blocks.push_back(
                {.address = fill.address, .bytes = Bytes(fill.count, fill.value)});
    }
    const auto machine = installChip(setup);
    {
        Session session;
        auto writeRam = [&](std::uint32_t address, std::uint8_t value) {
            session.send(frame(f, true, 1, address, {value}));
            // A cx20562 answers each write. Taking the answer keeps the queue empty over the more
            // than 150 single-byte writes.
            session.receive(f.inputLength);
        };
        for (const std::size_t index : c.fills) {
            const RamFill& fill = ramFills[index];
            for (std::uint32_t i = 0; i < fill.count; ++i)
                writeRam(fill.address + i, fill.value);
        }
        // Written last, the three bytes at 0x15E1 before those at 0x166B. The first jump's bytes
        // 0x16 and 0x6B are the address of the second.
        for (const auto& [address, jump] : {std::pair{0x15E1u, Bytes{0x02, 0x16, 0x6B}},
                                            std::pair{0x166Bu, Bytes{0x02, 0x16, 0x72}}}) {
            for (std::uint32_t i = 0; i < 3; ++i)
                writeRam(address + i, jump[i]);
        }
        // The EEPROM of a cx20562 takes no writes by itself, so whether this one gets through
        // shows if the program is running.
        session.send(frame(f, true, 0, 0x0040, {0x5A}));
    }
    const QStringList recorded = violations(*machine);
    const bool runs = c.violation.empty();
    if (runs) {
        EXPECT_EQ(recorded, QStringList());
        // The third fill left 0xFF at 0x166E to 0x1670. Other bytes there show that the started
        // program has changed them.
        EXPECT_EQ(memoryBytes(*machine, 1, 0x166E, 4), (Bytes{0x4C, 0x4C, 0x05, 0x01}));
    } else {
        // The hooks' write and the EEPROM write that the program would have let through.
        ASSERT_EQ(recorded.size(), 2) << recorded.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(recorded[0].contains(QString::fromStdString(c.violation)))
            << recorded[0].toStdString();
        EXPECT_TRUE(recorded[1].contains("takes no writes")) << recorded[1].toStdString();
    }
    // 0xFF is the erased byte, left in place where the program did not start.
    EXPECT_EQ(memoryBytes(*machine, 0, 0x0040, 1), Bytes{std::uint8_t(runs ? 0x5A : 0xFF)});
}

INSTANTIATE_TEST_SUITE_P(, ConexantRamProgram, testing::ValuesIn(ramProgramCases), CaseName());

class ConexantI2c : public testing::Test {
protected:
    void SetUp() override {
        testsupport::ConexantChipSetup setup = chipOf("cx2070x");
        // The last register holds 0xEE and the others 0, so a write or read that crosses 0x1FF
        // shows whether it goes on at 0.
        setup.i2c = {
            .address = 0x1A,
            .memory = {.size = 0x200, .fill = 0, .blocks = {{.address = 0x1FF, .bytes = {0xEE}}}}};
        machine = installChip(setup);
    }

    // The low bits of `lengthByte` are the count and 0x80 and 0x40 are options. `addressByte` is
    // the 7-bit address times two, plus one for a read. The register address goes high byte first.
    // `data` may have at most 32 bytes: it starts at 5 in a report of 37, and the copy does not
    // check.
    static Bytes i2cFrame(std::uint8_t lengthByte, std::uint8_t addressByte,
                          std::uint16_t registerAddress, const Bytes& data = {}) {
        Bytes report(37, 0);
        report[0] = 6;
        report[1] = lengthByte;
        report[2] = addressByte;
        report[3] = std::uint8_t(registerAddress >> 8);
        report[4] = std::uint8_t(registerAddress);
        std::ranges::copy(data, report.begin() + 5);
        return report;
    }

    QJsonObject i2cState() const { return chip(*machine)[QStringLiteral("i2c")].toObject(); }

    std::shared_ptr<sim::Machine> machine;
};

TEST_F(ConexantI2c, WritesAndReadsTheRegistersOfTheDeviceBehindTheBus) {
    Session session;
    // 0x1A × 2 for a write, + 1 for a read; the registers go on from 0x1FF at 0.
    session.send(i2cFrame(0x80 | 3, 0x34, 0x01FF, {0xA1, 0xA2, 0xA3}));
    EXPECT_FALSE(session.waiting(33));
    session.send(i2cFrame(0x40 | 4, 0x35, 0x01FE));
    // The answer has report ID 7 and the data from byte 1 on. Reading from 0x1FE gives that
    // register's 0x00, then 0xA1 at 0x1FF, then 0xA2 and 0xA3 from registers 0 and 1.
    Bytes expected(33, 0);
    expected[0] = 7;
    std::ranges::copy(Bytes{0x00, 0xA1, 0xA2, 0xA3}, expected.begin() + 1);
    EXPECT_EQ(session.receive(33), expected);
    EXPECT_EQ(violations(*machine), QStringList());
    const QJsonArray log = i2cState()[QStringLiteral("log")].toArray();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].toString(), "write to 0x1A at 0x01FF: A1A2A3 with options 0x80");
    EXPECT_EQ(log[1].toString(), "read of 4 bytes from 0x1A at 0x01FE with options 0x40");
    const QJsonObject registers = i2cState()[QStringLiteral("memory")].toObject();
    // The last two of the three written bytes wrapped round to the first two registers.
    EXPECT_TRUE(registers[QStringLiteral("hex")].toString().startsWith("a2a3"));
}

TEST_F(ConexantI2c, NoDeviceAnswersAnotherAddress) {
    Session session;
    // 0x37 is 0x1B times two plus one, a read from an address next to the device's 0x1A; 0x36
    // below is the write to it. Nobody answering is a normal event on the bus, so it goes to the
    // log and not to the violations.
    session.send(i2cFrame(1, 0x37, 0x0010));
    EXPECT_FALSE(session.waiting(33));
    session.send(i2cFrame(1, 0x36, 0x0010, {0x99}));
    EXPECT_EQ(violations(*machine), QStringList());
    EXPECT_EQ(i2cState()[QStringLiteral("log")].toArray(),
              QJsonArray({"read of 1 bytes from 0x1B at 0x0010: no device answers",
                          "write to 0x1B at 0x0010: 99: no device answers"}));
}

struct I2cViolation {
    std::string name;
    Bytes report;
    QString text;
};

// The count is judged apart from the option bits: 0x80 is an option with a count of 0. 33 is one
// more than fits behind the 5 leading bytes of a 37-byte report.
const I2cViolation i2cViolations[]{
    {"NoBytes", {6, 0x80, 0x34, 0, 0}, "I2C frame of 0 bytes; 1 to 32 can be moved"},
    {"MoreThan32Bytes", {6, 33, 0x35, 0, 0}, "I2C frame of 33 bytes; 1 to 32 can be moved"},
};

// The parameter comes through WithParamInterface, because TestWithParam would bring in a second
// testing::Test beside the one ConexantI2c already has.
class ConexantI2cViolations : public ConexantI2c,
                              public testing::WithParamInterface<I2cViolation> {};

TEST_P(ConexantI2cViolations, AreRecordedAndNotCarriedOut) {
    Session session;
    Bytes report = GetParam().report;
    // The cases list the leading bytes alone; the report has to be padded to the 37 bytes a
    // cx2070x takes.
    report.resize(37);
    session.send(report);
    EXPECT_FALSE(session.waiting(33));
    EXPECT_EQ(violations(*machine), QStringList{GetParam().text});
    EXPECT_EQ(i2cState()[QStringLiteral("log")].toArray(), QJsonArray());
}

INSTANTIATE_TEST_SUITE_P(, ConexantI2cViolations, testing::ValuesIn(i2cViolations), CaseName());

TEST(ConexantI2cFrames, ThatDoNotFitTheLikeCx20562sReportsAreViolations) {
    testsupport::ConexantChipSetup setup = chipOf("cx2070x");
    setup.i2c = {.address = 0x1A};
    const auto machine =
        installChip(setup, testsupport::likeCx20562VendorId, testsupport::likeCx20562ProductId);
    Session session;
    // Written out by hand, as i2cFrame() makes 37-byte reports. Two bytes from offset 5 need 7
    // places in a report of 6; three bytes behind the report ID need 4 in an answer of 3.
    session.send({6, 2, 0x34, 0, 0x10, 0xAB});
    session.send({6, 3, 0x35, 0, 0x10, 0});
    EXPECT_EQ(violations(*machine),
              QStringList({"I2C write of 2 bytes does not fit the 6-byte report",
                           "I2C read of 3 bytes does not fit the 3-byte answer"}));
}

} // namespace
