/*
 * Answers questions about a machine's final state by walking its JSON afresh on each call. Chip
 * queries go through chip(), which goes through device(), so a wrong device name, a missing key
 * and a value of another type all give empty results instead of an error. A test that expects an
 * empty list should therefore also check that the device is there.
 */
#include "testsupport/machine/FinalState.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace testsupport {
namespace {

QStringList texts(const QJsonValue& array) {
    QStringList texts;
    for (const auto& text : array.toArray())
        texts.append(text.toString());
    return texts;
}

} // namespace

FinalState::FinalState(QJsonObject state)
    : state_(std::move(state)) {}

FinalState FinalState::read(const QString& path) {
    QFile file(path);
    // A file that does not open and one that holds no valid JSON object both give an empty state,
    // since a failed parse yields a null document whose object() is empty.
    return FinalState(file.open(QIODevice::ReadOnly)
                          ? QJsonDocument::fromJson(file.readAll()).object()
                          : QJsonObject());
}

QJsonObject FinalState::device(const QString& name) const {
    // The first match wins when two devices share a name.
    for (const QJsonValue entry : state_.value(QStringLiteral("devices")).toArray()) {
        if (entry[QStringLiteral("name")].toString() == name)
            return entry.toObject();
    }
    return {};
}

QJsonObject FinalState::chip(const QString& name) const {
    return device(name).value(QStringLiteral("chip")).toObject();
}

QStringList FinalState::violations(const QString& name) const {
    return texts(device(name).value(QStringLiteral("violations")));
}

QStringList FinalState::plugEvents(const QString& name) const {
    QStringList events;
    for (const QJsonValue entry : device(name).value(QStringLiteral("plugHistory")).toArray())
        events.append(entry[QStringLiteral("event")].toString());
    return events;
}

QStringList FinalState::chipLog(const QString& name) const {
    return texts(chip(name).value(QStringLiteral("log")));
}

QString FinalState::memoryHex(const QString& name) const {
    return chip(name).value(QStringLiteral("memory"))[QStringLiteral("hex")].toString();
}

QByteArray FinalState::conexantMemory(const QString& name, int type) const {
    // JSON keys are text, so memory type 0 is looked up under "0".
    const QJsonObject memories = chip(name).value(QStringLiteral("memories")).toObject();
    const QJsonObject memory = memories.value(QString::number(type)).toObject();
    return QByteArray::fromHex(memory.value(QStringLiteral("hex")).toString().toLatin1());
}

std::vector<std::uint8_t> FinalState::flash(const QString& name) const {
    const QJsonObject state = chip(name).value(QStringLiteral("flash")).toObject();
    // JSON numbers are doubles, hence the cast. A missing size reads as 0 and gives an empty
    // vector, into which no contents are copied.
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(state.value(QStringLiteral("size")).toDouble()), 0xFF);
    for (const QJsonValue block : state.value(QStringLiteral("blocks")).toArray()) {
        // Base 0 lets the prefix choose the base: "0x100" and "256" both give 256. Text that is no
        // number gives 0.
        const std::size_t address =
            block[QStringLiteral("address")].toString().toULongLong(nullptr, 0);
        const QByteArray raw =
            QByteArray::fromHex(block[QStringLiteral("hex")].toString().toLatin1());
        // The block's length is compared with the room left after its address, because address +
        // length could wrap round. With a size of 256 and an address of 250, 6 bytes fit, while a
        // block of 7 is left out whole.
        if (address <= bytes.size() && std::size_t(raw.size()) <= bytes.size() - address)
            std::copy(raw.begin(), raw.end(), bytes.begin() + std::ptrdiff_t(address));
    }
    return bytes;
}

std::vector<std::uint8_t> FinalState::companionRegisters(const QString& name) const {
    const QJsonObject companion = chip(name).value(QStringLiteral("companion")).toObject();
    const QString hex = companion.value(QStringLiteral("registers"))
                            .toObject()
                            .value(QStringLiteral("hex"))
                            .toString();
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    return {raw.begin(), raw.end()};
}

} // namespace testsupport
