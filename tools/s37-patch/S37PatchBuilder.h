#pragma once

// Writes S37 patch files for tests and demos: data records at any address, the EEPROM layout
// block, the firmware and RAM patch forms, and the device-type signature in the last record.

#include <cstdint>
#include <string>
#include <vector>

// The configuration block at EEPROM addresses 32 to 57.
struct S37LayoutBlock {
    // "s" or "S" when a layout is present.
    char signature = 'S';
    std::uint8_t version = 1;
    std::uint8_t applicationStatus = 1;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t revisionId = 0;
    // Where the serial number string descriptor lies; 0 for none.
    std::uint16_t serialNumberAddress = 0;
};

class S37PatchBuilder {
public:
    static constexpr std::uint32_t layoutAddress = 32;
    static constexpr std::size_t layoutSize = 26;

    // How many data bytes go into one record (1 to 250); 16 at first.
    S37PatchBuilder& recordBytes(std::size_t bytes);
    // Records of `bytes` from `address` on, in the order added.
    S37PatchBuilder& data(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    S37PatchBuilder& layout(const S37LayoutBlock& block);
    // A firmware file: "(C) CONEXANT" from address 2 and the version at 1041 (minor) and 1042.
    S37PatchBuilder& firmware(std::uint8_t major, std::uint8_t minor);
    // A CX2070x RAM patch: "P" and two bytes at address 20.
    S37PatchBuilder& ramPatch();
    // A USB string descriptor of `text` at `address`.
    S37PatchBuilder& serialNumber(std::uint32_t address, const std::string& text);
    // A record of "CX" and the device-type byte at `address`: added last (or second to last),
    // it names the device type the file is for.
    S37PatchBuilder& deviceSignature(char deviceType, std::uint32_t address = 0x1F00);
    // Without the "S7" end record (it is there by default).
    S37PatchBuilder& withoutEndRecord();

    std::vector<std::string> lines() const;
    // The lines, each ended with CR LF.
    std::string text() const;
    // False when the file cannot be written.
    bool write(const std::string& path) const;

    static std::vector<std::uint8_t> layoutBytes(const S37LayoutBlock& block);

private:
    struct Segment {
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
    };

    std::size_t recordBytes_ = 16;
    std::vector<Segment> segments_;
    bool endRecord_ = true;
};
