#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace app {

// Takes command frames (a 32-bit big-endian length, then the text) off the command socket.
// An incomplete frame stays in the device until the rest of it has arrived. A frame longer
// than any command is skipped as its bytes arrive, so a hostile length costs no memory.
class CommandFrameReader {
public:
    static constexpr quint32 maxCommandLength = 4096;

    // True and the command when a whole frame was available.
    bool readNext(QIODevice& device, QByteArray& command);

private:
    bool skipOversizedFrame(QIODevice& device);

    qint64 bytesToSkip = 0;
};

} // namespace app
