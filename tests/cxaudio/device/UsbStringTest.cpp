/*
 * Checks the calls that read USB strings from the device: what text they return, how they shorten
 * it to the caller's buffer, and what they report and log when the device refuses. The fixture
 * opens a device with chosen strings, and one helper picks the call to make, so a single table
 * covers them. Buffer sizes are passed in bytes, while the table counts characters. A refused
 * request is expected to leave an empty string behind, but a buffer that fails the first checks is
 * left untouched.
 */
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ConnectedChip.h"

#include <gtest/gtest.h>

#include <string>

using namespace cxaudio;

namespace {

enum class UsbString { Manufacturer, Product, SerialNumber, Signature };

struct StringCase {
    const char* name;
    UsbString which;
    // The device's serial number; null: it has none.
    const wchar_t* serialNumber;
    // The caller's buffer, in characters.
    std::uint32_t characters;
    std::int32_t status;
    std::wstring text;
};

// The language ID is kept in a literal of its own because A and B are hexadecimal digits and would
// otherwise be read as part of the escape. A buffer of 4 characters holds three letters and the
// ending zero, hence "Orv".
const StringCase stringCases[] = {
    {"Manufacturer", UsbString::Manufacturer, L"A1", 32, StatusOk, L"Orvane"},
    {"SerialNumber", UsbString::SerialNumber, L"A1", 32, StatusOk, L"A1"},
    // A serial number that starts with the language ID of US English is none.
    {"SerialNumberThatIsALanguageId", UsbString::SerialNumber,
     L"\x0409"
     L"AB",
     32, StatusOk, L""},
    {"SerialNumberWithTheLanguageIdLater", UsbString::SerialNumber, L"A\x0409", 32, StatusOk,
     L"A\x0409"},
    {"IndexedString", UsbString::Signature, L"A1", 32, StatusOk, L"CHAN_2070x"},
    {"CutToTheBufferAndEnded", UsbString::Manufacturer, L"A1", 4, StatusOk, L"Orv"},
    {"RefusedByTheDevice", UsbString::Product, L"A1", 32, StatusSystemError, L""},
    {"NoSerialNumber", UsbString::SerialNumber, nullptr, 32, StatusSystemError, L""},
};

class UsbStrings : public ConnectedChip, public testing::WithParamInterface<StringCase> {
protected:
    std::int32_t read(UsbString which, WCHAR* buffer, std::uint32_t size) {
        switch (which) {
        case UsbString::Manufacturer:
            return device->GetManufacturerString(buffer, size);
        case UsbString::Product:
            return device->GetProductString(buffer, size);
        case UsbString::SerialNumber:
            return device->GetSerialNumberString(buffer, size);
        case UsbString::Signature:
            return device->GetIndexedString(41, buffer, size);
        }
        // No enumerator gets here, since each has its case; the return is there for a value
        // outside the enumeration.
        return -1;
    }

    // Sets no product string, so a request for one is refused. A null serial number leaves that
    // part of the setup alone, which gives a device without one.
    void connectWithStrings(const wchar_t* serialNumber) {
        open(conexant_machine::HidDevice{}, [&](sim::DeviceSetup& setup) {
            setup.description.manufacturer = L"Orvane";
            if (serialNumber)
                setup.description.serialNumber = serialNumber;
        });
    }
};

TEST_P(UsbStrings, AreReadThroughTheMainInterface) {
    const StringCase& string = GetParam();
    connectWithStrings(string.serialNumber);
    // Filled with marks so that an empty result must have been written. If a refused call left the
    // buffer alone, the comparison below would see the marks instead of an empty string.
    std::wstring buffer(string.characters, L'#');
    EXPECT_EQ(read(string.which, buffer.data(), string.characters * sizeof(WCHAR)), string.status);
    EXPECT_EQ(std::wstring(buffer.c_str()), string.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbStrings, testing::ValuesIn(stringCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbStrings, RefusalNamesTheRequest) {
    connectWithStrings(nullptr);
    WCHAR buffer[8];
    EXPECT_EQ(device->GetProductString(buffer, sizeof buffer), StatusSystemError);
    EXPECT_EQ(device->GetSerialNumberString(buffer, sizeof buffer), StatusSystemError);
    // The device answers for index 41 in the table above, but has no string at 7.
    EXPECT_EQ(device->GetIndexedString(7, buffer, sizeof buffer), StatusSystemError);
    // Three refusals give three error lines in all. The line ends in the patterns below make sure
    // that nothing follows the name of the request.
    EXPECT_EQ(errorLines("ERROR("), 3u);
    EXPECT_EQ(errorLines("): HidD_GetProductString\r\n"), 1u);
    EXPECT_EQ(errorLines("): HidD_GetSerialNumberString\r\n"), 1u);
    EXPECT_EQ(errorLines("): HidD_GetIndexedString\r\n"), 1u);
}

TEST_F(UsbStrings, BufferIsCheckedFirst) {
    connectWithStrings(L"A1");
    WCHAR buffer[2] = {L'#', L'#'};
    // The size is a good one here, so only the null pointer can be the reason for the refusal.
    EXPECT_EQ(device->GetManufacturerString(nullptr, sizeof buffer), StatusNullBuffer);
    EXPECT_EQ(device->GetManufacturerString(buffer, 0), StatusZeroBufferSize);
    // No room for the ending zero.
    EXPECT_EQ(device->GetManufacturerString(buffer, 1), StatusBufferTooSmall);
    // The refused calls must not have touched the buffer, not even to end it with a zero.
    EXPECT_EQ(buffer[0], L'#');
    // Room for one character is the smallest size accepted. The ending zero takes it, so the call
    // succeeds with an empty string.
    ASSERT_EQ(device->GetManufacturerString(buffer, sizeof(WCHAR)), StatusOk);
    EXPECT_EQ(buffer[0], L'\0');
}

} // namespace
