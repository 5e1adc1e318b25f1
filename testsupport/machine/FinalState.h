#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace testsupport {

// A simulated machine's final state (sim/README.md), read by device name.
class FinalState {
public:
    explicit FinalState(QJsonObject state);
    // The state file a `sonoflash` process wrote; empty when there is none.
    static FinalState read(const QString& path);

    const QJsonObject& json() const { return state_; }
    // Empty when no device has that name.
    QJsonObject device(const QString& name) const;
    QJsonObject chip(const QString& name) const;
    QStringList violations(const QString& name) const;
    // "arrived" and "left", in the order the device did them.
    QStringList plugEvents(const QString& name) const;
    // What the chip did, line by line.
    QStringList chipLog(const QString& name) const;
    // The chip's memory, in hexadecimal.
    QString memoryHex(const QString& name) const;
    // A Conexant chip's memory of that type (0: the EEPROM); empty when there is none.
    QByteArray conexantMemory(const QString& name, int type) const;
    // A CX20805's flash, whole: the blocks its state lists, 0xFF elsewhere.
    std::vector<std::uint8_t> flash(const QString& name) const;
    // The registers of the companion chip behind a CX20805; empty when it has none.
    std::vector<std::uint8_t> companionRegisters(const QString& name) const;

private:
    QJsonObject state_;
};

} // namespace testsupport
