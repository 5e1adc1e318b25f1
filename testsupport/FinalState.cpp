/*
 * Answers questions about a machine's final state, kept as one JSON object. Devices are found by
 * name, and the accessors for chip, log, memory and events build on that lookup. An unreadable
 * file, an unknown device or a missing key gives an empty object, list or text, so an empty list
 * of violations does not prove that the device was there.
 */
#include "testsupport/FinalState.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace testsupport {
namespace {

// A value that is not an array gives an empty list.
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
    return FinalState(file.open(QIODevice::ReadOnly)
                          ? QJsonDocument::fromJson(file.readAll()).object()
                          : QJsonObject());
}

QJsonObject FinalState::device(const QString& name) const {
    // The first entry with the name wins.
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

} // namespace testsupport
