#pragma once

#include <QByteArray>
#include <QStringList>

// The text form of an image as packages carry it: comment lines, then one hexadecimal byte
// per line ("0x3B").
QByteArray hexImageText(const QByteArray& image, const QStringList& comments = {});
