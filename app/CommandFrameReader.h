#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace app {

// Takes command frames (a 32-bit big-endian length, then the text) off the command socket.
// An incomplete frame stays in the device until the rest of it has arrived. A frame longer
// than any command breaks the stream: a hostile length or a stray byte would otherwise make
// every later command part of one endless frame.
class CommandFrameReader {
public:
    // The longest command, "pendingMessagesRequest".
    static constexpr quint32 maxCommandLength = 22;

    enum class Frame { Command, Incomplete, Broken };

    // Frame::Command and the command when a whole frame was available. Once the stream is
    // broken it stays broken.
    Frame readNext(QIODevice& device, QByteArray& command);

private:
    bool broken = false;
};

} // namespace app
