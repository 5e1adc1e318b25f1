/*
 * Turns an image into CRLF-ended text lines, with the comments first.
 */
#include "tools/avnera-package/HexImageText.h"

QByteArray hexImageText(const QByteArray& image, const QStringList& comments) {
    QByteArray text;
    for (const QString& comment : comments)
        text += "// " + comment.toLatin1() + "\r\n";
    const QByteArray bytes = image.toHex().toUpper();
    // A byte takes six characters: "0x", two digits, CR and LF.
    text.reserve(text.size() + 6 * image.size());
    for (int i = 0; i < bytes.size(); i += 2)
        text.append("0x").append(bytes.constData() + i, 2).append("\r\n");
    return text;
}
