#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Writes a .zip package of (entry name, entry content) in the given order; false when the
// file cannot be written. Uncompressed entries leave the content readable in the file, for
// tests that damage it.
bool writeAvneraPackage(const QString& path, const QList<QPair<QString, QByteArray>>& entries,
                        bool compress = true);

// The package with its first central directory entry claiming the longest extra field, 64 KiB,
// which the file does not have; unchanged when it has no such entry.
QByteArray withLongExtraField(QByteArray package);
