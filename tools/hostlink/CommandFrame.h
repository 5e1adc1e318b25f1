#pragma once

#include <QByteArray>

// A command as the host sends it: the text serialised as a byte array (data stream version 16).
QByteArray encodeCommand(const QByteArray& command);
