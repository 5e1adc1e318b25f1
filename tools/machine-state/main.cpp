// Prints what a run did to a simulated machine, from its final state file: the audio service's
// state and the default endpoints before and after, and for each DEVICE=IMAGE pair whether the
// device's chip memory holds the image: the bytes the image builder wrote
// (make-avnera-package --binary), compared as they are, so that no reader of the program's
// own stands between the image and the verdict. An image ending in ".s37" is an S37 patch file
// (make-s37-patch): each of its S3 records must lie in the Conexant chip's EEPROM at its
// address, read here with no more than the record format itself.

#include "testsupport/machine/FinalState.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <cstdio>

namespace {

QString serviceLine(const QJsonObject& service) {
    QStringList states;
    for (const QJsonValue entry : service["history"].toArray())
        states << entry["state"].toString();
    return QStringLiteral("audio service audiosrv: %1 before, %2 after (%3)")
        .arg(states.value(0), service["state"].toString(), states.join(QStringLiteral(" > ")));
}

QString defaultsLine(const QJsonObject& defaults, const char* flow) {
    QStringList roles;
    for (const char* role : {"console", "multimedia", "communications"}) {
        const QJsonValue endpoint = defaults[flow][role];
        roles << QStringLiteral("%1 %2").arg(role, endpoint.isNull() ? QStringLiteral("none")
                                                                     : endpoint["name"].toString());
    }
    return roles.join(QStringLiteral(", "));
}

struct S37Record {
    quint32 address = 0;
    QByteArray data;
};

// The S3 records of a patch file: count, 32-bit address, data, checksum, all in hex.
QList<S37Record> s3Records(const QByteArray& text) {
    QList<S37Record> records;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("S3") || line.size() < 14)
            continue;
        const int count = line.mid(2, 2).toInt(nullptr, 16);
        records.append({line.mid(4, 8).toUInt(nullptr, 16),
                        QByteArray::fromHex(line.mid(12, (count - 5) * 2))});
    }
    return records;
}

QString patchLine(const testsupport::FinalState& state, const QString& name, QFile& file) {
    const QList<S37Record> records = s3Records(file.readAll());
    const QByteArray eeprom = state.conexantMemory(name, 0);
    int bytes = 0;
    bool holdsPatch = !records.isEmpty();
    for (const S37Record& record : records) {
        bytes += record.data.size();
        const bool inside = qint64(record.address) + record.data.size() <= eeprom.size();
        holdsPatch = holdsPatch && inside &&
                     eeprom.mid(int(record.address), record.data.size()) == record.data;
    }
    return QStringLiteral("%1: EEPROM %2 its patch's %3 records (%4 bytes), %5 protocol violations")
        .arg(name, holdsPatch ? "holds" : "does NOT hold")
        .arg(records.size())
        .arg(bytes)
        .arg(state.violations(name).size());
}

QString imageLine(const testsupport::FinalState& state, const QString& pair) {
    const QString name = pair.section('=', 0, 0);
    QFile file(pair.section('=', 1));
    if (file.fileName().endsWith(QStringLiteral(".s37")))
        return file.open(QIODevice::ReadOnly) ? patchLine(state, name, file)
                                              : name + QStringLiteral(": no patch file");
    const QByteArray image = file.open(QIODevice::ReadOnly) ? file.readAll() : "";
    const QByteArray memory = QByteArray::fromHex(state.memoryHex(name).toLatin1());
    const bool holdsImage = !image.isEmpty() && memory.startsWith(image);
    return QStringLiteral("%1: memory %2 its %3-byte image, %4 protocol violations")
        .arg(name, holdsImage ? "holds" : "does NOT hold")
        .arg(image.size())
        .arg(state.violations(name).size());
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: machine-state STATE-FILE [DEVICE=IMAGE|DEVICE=PATCH.s37 ...]\n");
        return 2;
    }
    const auto end = testsupport::FinalState::read(QString::fromLocal8Bit(argv[1]));
    const QJsonObject& state = end.json();
    if (!state.contains(QStringLiteral("services"))) {
        std::fprintf(stderr, "machine-state: %s is no machine state\n", argv[1]);
        return 1;
    }
    const QJsonObject audio = state["audio"].toObject();
    QStringList lines{serviceLine(state["services"]["audiosrv"].toObject())};
    for (const char* flow : {"render", "capture"}) {
        lines << QStringLiteral("default %1 endpoints before: %2")
                     .arg(flow, defaultsLine(audio["initialDefaults"].toObject(), flow));
        lines << QStringLiteral("default %1 endpoints after:  %2")
                     .arg(flow, defaultsLine(audio["defaults"].toObject(), flow));
    }
    for (int i = 2; i < argc; ++i)
        lines << imageLine(end, QString::fromLocal8Bit(argv[i]));
    std::printf("%s\n", qPrintable(lines.join('\n')));
    return 0;
}
