#pragma once

#include "sim/chips/ChipModel.h"
#include "sim/chips/Memory.h"

namespace sim {

// A generic chip for tests of the plumbing. It echoes every output report back as an input
// report on the same collection (unless told not to), and keeps a register memory reached by
// feature reports:
// - set feature [id, address low, address high, count, data...] writes `count` bytes at the
//   address and makes it the read address;
// - get feature and get input report answer [id, bytes from the read address...].
// Config: {"kind": "echo-register", "echo": true, "memory": {see Memory}} (256 bytes of 0 by
// default).
class EchoRegisterChip : public ChipModel {
public:
    static constexpr const char* kind = "echo-register";

    explicit EchoRegisterChip(const QJsonObject& config);

    void outputReport(ChipPort& port, std::size_t collection,
                      std::span<const std::uint8_t> report) override;
    bool setFeature(ChipPort& port, std::size_t collection,
                    std::span<const std::uint8_t> report) override;
    bool getFeature(ChipPort& port, std::size_t collection,
                    std::span<std::uint8_t> report) override;
    bool getInputReport(ChipPort& port, std::size_t collection,
                        std::span<std::uint8_t> report) override;
    QJsonObject state() const override;

private:
    bool readRegisters(ChipPort& port, std::span<std::uint8_t> report) const;

    bool echo_;
    Memory memory_;
    std::size_t readAddress_ = 0;
};

} // namespace sim
