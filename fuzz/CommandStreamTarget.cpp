// The host's command stream, as the command socket delivers it. The first byte tells how many
// piece lengths follow (0 to 7); the pieces take these lengths in turn (one byte each when
// there are none), and the rest is the stream. Whatever the pieces, the commands read must be
// those of the whole stream read at once.

#include "app/CommandFrameReader.h"
#include "fuzz/ArrivingBytes.h"
#include "fuzz/FuzzTarget.h"

#include <QList>

#include <cstdlib>

namespace {

QList<QByteArray> readAvailableCommands(app::CommandFrameReader& reader, QIODevice& device) {
    QList<QByteArray> commands;
    QByteArray command;
    while (reader.readNext(device, command) == app::CommandFrameReader::Frame::Command)
        commands.append(command);
    return commands;
}

QList<QByteArray> commandsReadAtOnce(const QByteArray& stream) {
    ArrivingBytes device;
    device.arrive(stream);
    app::CommandFrameReader reader;
    return readAvailableCommands(reader, device);
}

QList<QByteArray> commandsReadInPieces(const QByteArray& stream, const QByteArray& lengths) {
    ArrivingBytes device;
    app::CommandFrameReader reader;
    QList<QByteArray> commands;
    for (int start = 0, piece = 0; start < stream.size(); ++piece) {
        const int length = lengths.isEmpty() ? 1 : quint8(lengths[piece % lengths.size()]) + 1;
        device.arrive(stream.mid(start, length));
        start += length;
        commands += readAvailableCommands(reader, device);
    }
    return commands;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const int lengthCount = qMin(quint8(input[0]) % 8, int(size) - 1);
    const QByteArray lengths = input.mid(1, lengthCount);
    const QByteArray stream = input.mid(1 + lengthCount);
    if (commandsReadInPieces(stream, lengths) != commandsReadAtOnce(stream))
        std::abort();
    return 0;
}
