/*
 * Decides the record type from the first two characters, then checks a data record field by field
 * in the order they stand: count, address, data, checksum, tail. The first field that fails logs
 * its reason and ends the parse, by which time the address and some data may already be in the
 * record, so its contents count only when DataRecord is returned.
 */
#include "cxaudio/s37/S37LineParser.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace cxaudio {
namespace {

constexpr std::uint32_t logS37Error = LogS37 | LogError;
// The count covers the address and the checksum besides the data.
constexpr std::uint8_t countWithoutData = 5;
constexpr std::size_t countPosition = 2;
constexpr std::size_t addressPosition = 4;
// Two type characters, two count digits and eight address digits come first: 2 + 2 + 8 = 12.
constexpr std::size_t dataPosition = 12;

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The two hex digits at `position`; false when they are missing or not hex.
bool readHexByte(const S37Line& line, std::size_t position, std::uint8_t& byte) {
    // Tested before either character is read, so a line cut short in mid-byte fails here.
    if (position + 2 > line.length)
        return false;
    const int high = hexDigit(line.text[position]);
    const int low = hexDigit(line.text[position + 1]);
    if (high < 0 || low < 0)
        return false;
    byte = static_cast<std::uint8_t>(high << 4 | low);
    return true;
}

// "operation(what)": the caller's name on the record errors.
struct ErrorText {
    LogLine text;

    // Text too long for the log line is cut by snprintf and still terminated.
    ErrorText(const char* operation, const char* what) {
        std::snprintf(text, sizeof text, "%s(%s)", operation, what);
    }
};

S37LineKind invalid(const char* operation, const char* what) {
    LogMessage(logS37Error, ErrorText(operation, what).text);
    return S37LineKind::Invalid;
}

bool isRecordType(const S37Line& line, char type) {
    return line.length >= 2 && (line.text[0] == 'S' || line.text[0] == 's') && line.text[1] == type;
}

bool onlyLineEndsFrom(const S37Line& line, std::size_t position) {
    for (; position < line.length; ++position) {
        if (line.text[position] != '\r' && line.text[position] != '\n')
            return false;
    }
    return true;
}

// Reads the fields after the record type; all bytes with the checksum must sum to 0xFF.
S37LineKind parseDataRecord(const S37Line& line, S37Record& record, const char* operation) {
    std::uint8_t count = 0;
    if (!readHexByte(line, countPosition, count))
        return invalid(operation, "invalid size part");
    if (count < countWithoutData) {
        LogValue(logS37Error, ErrorText(operation, "size is too small").text, count);
        return S37LineKind::Invalid;
    }
    // The sum wraps at 8 bits and leaves out the type characters. Count 05 with address 00001000
    // and no data sums to 0x15, so the checksum must be 0xEA.
    std::uint8_t sum = count;
    record.address = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint8_t byte = 0;
        if (!readHexByte(line, addressPosition + 2 * i, byte))
            return invalid(operation, "invalid Address part");
        record.address = record.address << 8 | byte;
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    // Cannot go below 0 after the check above; the largest count, 255, gives 250 data bytes.
    record.dataLength = count - countWithoutData;
    for (std::size_t i = 0; i < record.dataLength; ++i) {
        if (!readHexByte(line, dataPosition + 2 * i, record.data[i]))
            return invalid(operation, "invalid Payload part");
        sum = static_cast<std::uint8_t>(sum + record.data[i]);
    }
    const std::size_t checksumPosition = dataPosition + 2 * std::size_t{record.dataLength};
    std::uint8_t checksum = 0;
    if (!readHexByte(line, checksumPosition, checksum))
        return invalid(operation, "invalid Checksum part");
    const auto expected = static_cast<std::uint8_t>(0xFF - sum);
    if (checksum != expected) {
        LogValueChange(logS37Error, ErrorText(operation, "Bad Checksum").text, checksum, expected);
        return S37LineKind::Invalid;
    }
    // Dropped characters can no longer be looked at, so an overlong line is refused even when
    // every field in it was good.
    if (line.overlong || !onlyLineEndsFrom(line, checksumPosition + 2))
        return invalid(operation, "tail detected");
    return S37LineKind::DataRecord;
}

} // namespace

S37LineKind ParseS37Line(const S37Line& line, S37Record& record, const char* operation) {
    // Returns before any field is read, so `record` is left untouched.
    if (isRecordType(line, '7'))
        return S37LineKind::EndRecord;
    if (!isRecordType(line, '3'))
        return invalid(operation, "invalid 'S'");
    return parseDataRecord(line, record, operation);
}

} // namespace cxaudio
