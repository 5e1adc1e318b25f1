#pragma once

#include "testsupport/conexant/ConnectedChip.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// `count` bytes counting up from `first`, wrapping around.
inline Bytes counting(std::size_t count, std::uint8_t first) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// A simulated Conexant chip connected as the program connects it; its memories in the machine's
// final state tell what the accesses did.
class ChipMemory : public ConnectedChip {
protected:
    QJsonObject deviceState() const {
        return machine->finalState().value("devices").toArray().at(0).toObject();
    }

    Bytes memory(int type, std::uint32_t address, std::size_t count) const {
        const QJsonObject memories = deviceState()["chip"].toObject()["memories"].toObject();
        const QByteArray all = QByteArray::fromHex(
            memories[QString::number(type)].toObject()["hex"].toString().toLatin1());
        const QByteArray part = all.mid(address, static_cast<qsizetype>(count));
        return Bytes(part.begin(), part.end());
    }

    QJsonArray violations() const { return deviceState()["violations"].toArray(); }
};
