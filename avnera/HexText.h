#pragma once

#include <QByteArray>

namespace avnera {

// The image bytes of a text image: one hexadecimal number per line ("0x3B" or "3B"), whose low
// 8 bits make one byte. Empty lines and lines starting with "//" are skipped, words after the
// number ignored. Empty when a line does not start with a hexadecimal number.
QByteArray parseHexText(const QByteArray& text);

} // namespace avnera
