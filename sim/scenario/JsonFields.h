#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Checked reading of scenario fields. Every reader throws ScenarioError naming the field when
// the value has the wrong type or lies outside its range; a missing field gives the default.
namespace sim::json {

// Throws ScenarioError naming the field, its value and what is wrong with the value: `problem`
// follows it, as in "field \"effect\": \"explode\" is not one of fail, refuse, stall".
[[noreturn]] void refuse(const QString& key, const QJsonValue& value, const QString& problem);
// A JSON number or a text such as "0x3F2A" or "42", at most `maximum`.
std::uint64_t unsignedValue(const QJsonObject& object, const QString& key, std::uint64_t fallback,
                            std::uint64_t maximum);
double number(const QJsonObject& object, const QString& key, double fallback);
bool boolean(const QJsonObject& object, const QString& key, bool fallback);
std::optional<std::wstring> text(const QJsonObject& object, const QString& key);
// One of `choices`, or `fallback` when missing.
QString choice(const QJsonObject& object, const QString& key, const QStringList& choices,
               const QString& fallback);
QJsonObject object(const QJsonObject& object, const QString& key);
QJsonArray array(const QJsonObject& object, const QString& key);
// Hexadecimal digits, two per byte, white space allowed between bytes.
std::vector<std::uint8_t> hexBytes(const QString& text, const QString& what);
QString hexText(const std::vector<std::uint8_t>& bytes);

} // namespace sim::json
