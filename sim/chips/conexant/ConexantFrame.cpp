/*
 * Decodes one output report into a memory access: read or write, memory type, address, byte count
 * and payload. The report's size and ID are checked first, then the family's address format
 * decides how the control byte and the bytes behind it are read. Sizes are checked next, and only
 * then is the checksum compared and the payload taken. Problems are not thrown but put as text
 * into the frame's error, and the first one ends the parsing, so the other members count only when
 * the error is empty.
 */
#include "sim/chips/conexant/ConexantFrame.h"

#include "sim/chips/HexNumber.h"

namespace sim {
namespace {

constexpr std::size_t controlIndex = 1;
// Report ID, control byte and the three bytes behind it that every frame has.
constexpr std::size_t shortestFrame = 5;
// The low five bits, clear of the three upper bits that mark writes and memory types.
constexpr std::uint8_t format0AddressBits = 0x1F;
constexpr std::uint8_t format1HighAddressBit = 0x10;
// Options for a memory type whose address travels in the control byte: the byte address of the
// word, shifted left by 2.
constexpr std::uint8_t format1OptionBits = 0x38;

// Tells types 1 and 2 apart by address alone, as no control bit marks them. In layout A, 0x1BFF is
// type 1 and 0x1C00 is type 2. In layout B both types span the same addresses, so the result is 1
// throughout. An address in neither range also gives 1, leaving its refusal to later code.
std::size_t addressedType(const ConexantFamily& family, std::uint32_t address) {
    const ConexantMemoryType& registers = family.memoryTypes[1];
    const ConexantMemoryType& beyond = family.memoryTypes[2];
    return address > registers.highestStart && address >= beyond.lowestStart &&
                   address <= beyond.highestStart
               ? 2
               : 1;
}

bool marksBothTypes(const ConexantFamily& family, std::uint8_t control) {
    return (control & family.type0Bit) && (control & family.type3Bit);
}

// With both bits set type 0 would win silently, so callers rule that case out beforehand.
std::size_t markedType(const ConexantFamily& family, std::uint8_t control, std::uint32_t address) {
    if (control & family.type0Bit)
        return 0;
    if (control & family.type3Bit)
        return 3;
    return addressedType(family, address);
}

std::string unknownBits(std::uint8_t control, std::uint8_t known) {
    return "control byte " + hexNumber(control, 2) + " has bits " +
           hexNumber(control & ~known & 0xFF, 2) + " the chip does not know";
}

std::string bothTypes(std::uint8_t control) {
    return "unknown memory type: control byte " + hexNumber(control, 2) + " marks types 0 and 3";
}

// Format 0: the address's low byte in byte 2, bits 8 to 12 in the control byte.
void readFormat0(const ConexantFamily& family, std::span<const std::uint8_t> report,
                 ConexantFrame& frame) {
    const std::uint8_t control = report[controlIndex];
    // Control byte 0x12 and byte 2 0x93 give address 0x1293; the upper three control bits are
    // masked off.
    frame.address = static_cast<std::uint32_t>((control & format0AddressBits) << 8 | report[2]);
    frame.memoryType = markedType(family, control, frame.address);
    // The frame has no size field, so the count is fixed by the type, for reads as well as writes.
    frame.count = family.memoryTypes[frame.memoryType].largestPayload;
}

// Format 1 without address bytes: memory type 3 or 4, the word chosen by the options.
void readControlOnlyForm(const ConexantFamily& family, std::uint8_t control, ConexantFrame& frame) {
    // The type 0 bit is left out on purpose: 0x20 is one of the option bits in this form, as is
    // the 0x10 that is address bit 16 in the other.
    const std::uint8_t known = family.writeBit | family.type3Bit | format1OptionBits;
    if (control & ~known) {
        frame.error = unknownBits(control, known);
        return;
    }
    frame.memoryType = control & family.type3Bit ? 3 : 4;
    // Options 0x18 give byte address 6, the fourth word; the highest, 0x38, gives 14.
    frame.address = (control & format1OptionBits) >> 2;
    frame.count = family.memoryTypes[frame.memoryType].largestPayload;
}

// Format 1 with address bytes: byte 2 the payload size, bytes 3 and 4 the address.
void readAddressForm(const ConexantFamily& family, std::span<const std::uint8_t> report,
                     ConexantFrame& frame) {
    const std::uint8_t control = report[controlIndex];
    // The type 3 bit counts as known although such a frame fails further down, so that it gets the
    // message about its address rather than one about unknown bits.
    const std::uint8_t known =
        family.writeBit | family.type0Bit | family.type3Bit | format1HighAddressBit;
    if (control & ~known) {
        frame.error = unknownBits(control, known);
        return;
    }
    if (marksBothTypes(family, control)) {
        frame.error = bothTypes(control);
        return;
    }
    // Control byte 0x30 with bytes 0x12 and 0x34 gives EEPROM address 0x11234.
    frame.address = static_cast<std::uint32_t>((control & format1HighAddressBit ? 0x10000 : 0) |
                                               report[3] << 8 | report[4]);
    // Chosen by the sender, up to 255, and not yet compared with the report; lengthError does
    // that.
    frame.count = report[2];
    frame.memoryType = markedType(family, control, frame.address);
    if (family.memoryTypes[frame.memoryType].access & ConexantMemoryType::addressInControl)
        frame.error = "memory type " + std::to_string(frame.memoryType) +
                      " frame with address bytes; its address travels in the control byte";
    else if (frame.count == 0)
        frame.error = "frame of 0 bytes";
}

void readFormat1(const ConexantFamily& family, std::span<const std::uint8_t> report,
                 ConexantFrame& frame) {
    // Size and high address byte both 0 mean that no address bytes are in use. A size of 0 with a
    // high address byte takes the other path and is reported there as a frame of 0 bytes.
    if (report[2] == 0 && report[3] == 0)
        readControlOnlyForm(family, report[controlIndex], frame);
    else
        readAddressForm(family, report, frame);
}

// The sum is kept to 8 bits: 0x20 and 0x10 have the complements 0xDF and 0xEF, which add up to
// 0x1CE and give 0xCE.
std::uint8_t checksumOf(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : bytes)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(~byte));
    return sum;
}

// The payload and checksum within the report, the answer within the input report.
std::string lengthError(const ConexantFamily& family, const ConexantFrame& frame,
                        std::size_t reportSize) {
    const ConexantMemoryType& type = family.memoryTypes[frame.memoryType];
    // One byte at offset 4 with a checksum ends at 6, the whole short report; 32 bytes at offset 5
    // without one end at 37.
    const std::size_t end = type.outputPayloadOffset + frame.count + (family.checksum ? 1 : 0);
    // A read carries no payload, but with a checksum it still needs the room, because the checksum
    // sits behind the payload area. Without one, its size matters only for the answer.
    if ((frame.write || family.checksum) && end > reportSize)
        return "payload of " + std::to_string(frame.count) + " bytes does not fit the " +
               std::to_string(reportSize) + "-byte report";
    // Reads are answered in every family, writes only in some, so a write without an answer skips
    // this limit.
    const bool answered = !frame.write || family.answersWrites;
    if (answered && type.inputPayloadOffset + frame.count > family.inputReportLength)
        return "payload of " + std::to_string(frame.count) + " bytes does not fit the " +
               std::to_string(family.inputReportLength) + "-byte answer";
    return {};
}

} // namespace

ConexantFrame ConexantFrame::parse(const ConexantFamily& family,
                                   std::span<const std::uint8_t> report) {
    ConexantFrame frame;
    // Type 0 stands for all types here: the rows of each layout share one report ID.
    const std::uint8_t reportId = family.memoryTypes[0].outputReportId;
    // Must come before any decoding, since the format readers use bytes up to index 4 without
    // checking.
    if (report.size() < shortestFrame) {
        frame.error =
            "report of " + std::to_string(report.size()) + " bytes, too short for a frame";
        return frame;
    }
    if (report[0] != reportId) {
        frame.error = "unknown report ID " + hexNumber(report[0], 2) + "; frames are report " +
                      hexNumber(reportId, 2);
        return frame;
    }
    const std::uint8_t control = report[controlIndex];
    frame.write = (control & family.writeBit) != 0;
    if (family.addressFormat == 1) {
        readFormat1(family, report, frame);
    } else if (marksBothTypes(family, control)) {
        frame.error = bothTypes(control);
    } else {
        readFormat0(family, report, frame);
    }
    if (!frame.error.empty())
        return frame;
    // Has to pass before the code below: taking a subspan or reading the checksum past the end of
    // the report would be undefined behaviour.
    frame.error = lengthError(family, frame, report.size());
    if (!frame.error.empty())
        return frame;
    const std::size_t payloadOffset = family.memoryTypes[frame.memoryType].outputPayloadOffset;
    if (family.checksum) {
        // Covers byte 1 up to the last payload byte, leaving out the report ID and the checksum
        // itself. With offset 4 and one byte, that is bytes 1 to 4, and the checksum is byte 5.
        const std::uint8_t expected =
            checksumOf(report.subspan(1, payloadOffset + frame.count - 1));
        const std::uint8_t received = report[payloadOffset + frame.count];
        if (received != expected) {
            frame.error = "checksum " + hexNumber(received, 2) + " where the frame gives " +
                          hexNumber(expected, 2);
            return frame;
        }
    }
    // A read leaves the payload as it was initialised, even where the report has bytes in that
    // place.
    if (frame.write)
        frame.payload = report.subspan(payloadOffset, frame.count);
    return frame;
}

} // namespace sim
