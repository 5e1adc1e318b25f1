#include "avnera/HexText.h"

#include <QString>
#include <QTextStream>

namespace avnera {

QByteArray parseHexText(const QByteArray& text) {
    QTextStream stream(text);
    stream.setAutoDetectUnicode(false);
    QByteArray image;
    QString line;
    while (stream.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith("//"))
            continue;
        bool ok = false;
        // The first word; the whole line when it has one word.
        const uint value = trimmed.leftRef(trimmed.indexOf(' ')).toUInt(&ok, 16);
        if (!ok)
            return {};
        image.append(char(value & 0xFF));
    }
    return image;
}

} // namespace avnera
