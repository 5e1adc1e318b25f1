/*
 * Reads single fields of a JSON object and refuses bad ones with a ScenarioError. The readers
 * share one pattern: a missing key gives the fallback or an empty result, and a value of the wrong
 * type ends in refuse(), which does not return, so the code after each check can rely on the
 * value. Fallbacks are handed back unchecked.
 */
#include "sim/scenario/JsonFields.h"

#include "sim/scenario/ScenarioError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace sim::json {
namespace {

// A value longer than this is cut short in a refusal.
constexpr int longestValueShown = 40;

QString shown(const QJsonValue& value) {
    // A QJsonDocument holds only an array or an object, so the value is wrapped in an array and
    // the brackets are cut off again.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    const QString text = QString::fromUtf8(json.mid(1, json.size() - 2));
    return text.size() > longestValueShown ? text.left(longestValueShown) + QStringLiteral("...")
                                           : text;
}

std::optional<std::uint64_t> parseUnsigned(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The bound is 2^53, up to which a double holds every whole number exactly; larger values
        // have to be written as text. The range is tested before the cast, which is undefined for
        // a double that does not fit. The last test refuses fractions: 1.5 is cast to 1 and
        // differs.
        if (number < 0 || number > 9007199254740992.0 ||
            number != static_cast<double>(static_cast<std::uint64_t>(number)))
            return std::nullopt;
        return static_cast<std::uint64_t>(number);
    }
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    // Base 0 goes by the prefix as in C: "0x10" is 16, "10" is 10 and "010" is octal 8.
    const std::uint64_t parsed = value.toString().toULongLong(&ok, 0);
    if (!ok)
        return std::nullopt;
    return parsed;
}

int hexDigit(QChar character) {
    const char16_t c = character.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

void refuse(const QString& key, const QJsonValue& value, const QString& problem) {
    // One arg() call with three texts replaces them in a single pass, so a "%3" inside the shown
    // value stays as it is.
    throw ScenarioError(
        QStringLiteral("field \"%1\": %2 is %3").arg(key, shown(value), problem).toStdString());
}

std::uint64_t unsignedValue(const QJsonObject& object, const QString& key, std::uint64_t fallback,
                            std::uint64_t maximum) {
    if (!object.contains(key))
        return fallback;
    const auto parsed = parseUnsigned(object.value(key));
    if (!parsed)
        refuse(key, object.value(key), QStringLiteral("not an unsigned integer"));
    if (*parsed > maximum)
        refuse(key, object.value(key), QStringLiteral("above %1").arg(maximum));
    return *parsed;
}

double number(const QJsonObject& object, const QString& key, double fallback) {
    if (!object.contains(key))
        return fallback;
    if (!object.value(key).isDouble())
        refuse(key, object.value(key), QStringLiteral("not a number"));
    return object.value(key).toDouble();
}

bool boolean(const QJsonObject& object, const QString& key, bool fallback) {
    if (!object.contains(key))
        return fallback;
    if (!object.value(key).isBool())
        refuse(key, object.value(key), QStringLiteral("not true or false"));
    return object.value(key).toBool();
}

std::optional<std::wstring> text(const QJsonObject& object, const QString& key) {
    // Here a null counts as missing; the other readers refuse it.
    if (!object.contains(key) || object.value(key).isNull())
        return std::nullopt;
    if (!object.value(key).isString())
        refuse(key, object.value(key), QStringLiteral("not a text"));
    return object.value(key).toString().toStdWString();
}

QString choice(const QJsonObject& object, const QString& key, const QStringList& choices,
               const QString& fallback) {
    if (!object.contains(key))
        return fallback;
    // A value that is not a text becomes an empty one, which is refused unless the choices contain
    // an empty text.
    const QString value = object.value(key).toString();
    if (!choices.contains(value))
        refuse(key, object.value(key),
               QStringLiteral("not one of %1").arg(choices.join(QStringLiteral(", "))));
    return value;
}

QJsonObject object(const QJsonObject& object, const QString& key) {
    if (!object.contains(key))
        return {};
    if (!object.value(key).isObject())
        refuse(key, object.value(key), QStringLiteral("not an object"));
    return object.value(key).toObject();
}

QJsonArray array(const QJsonObject& object, const QString& key) {
    if (!object.contains(key))
        return {};
    if (!object.value(key).isArray())
        refuse(key, object.value(key), QStringLiteral("not an array"));
    return object.value(key).toArray();
}

std::vector<std::uint8_t> hexBytes(const QString& text, const QString& what) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(text.size() / 2));
    for (int i = 0; i < text.size();) {
        // White space is skipped only where a pair could start: "3F 2A" gives two bytes, while "3
        // F" is refused at character 0.
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        const int high = hexDigit(text[i]);
        // An odd digit at the end has no partner and gets -1, which is refused below.
        const int low = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0)
            refuse(what, text,
                   QStringLiteral("not pairs of hexadecimal digits at character %1").arg(i));
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        i += 2;
    }
    return bytes;
}

// Lower case without separators, so 3F 2A becomes "3f2a", which hexBytes() reads back.
QString hexText(const std::vector<std::uint8_t>& bytes) {
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qsizetype>(bytes.size()));
    return QString::fromLatin1(raw.toHex());
}

} // namespace sim::json
