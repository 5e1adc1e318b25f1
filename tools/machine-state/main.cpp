// Prints what a run did to a simulated machine, from its final state file: the audio service's
// state and the default endpoints before and after, and for each DEVICE=IMAGE pair whether the
// device's chip memory holds the image (a text image, one hexadecimal byte per line).

#include "firmware/HexText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

QJsonObject deviceNamed(const QJsonObject& state, const QString& name) {
    for (const QJsonValue device : state["devices"].toArray()) {
        if (device["name"].toString() == name)
            return device.toObject();
    }
    return {};
}

QString imageLine(const QJsonObject& state, const QString& pair) {
    const QString name = pair.section('=', 0, 0);
    QFile file(pair.section('=', 1));
    const QByteArray image =
        file.open(QIODevice::ReadOnly) ? firmware::parseHexText(file.readAll()) : "";
    const QJsonObject device = deviceNamed(state, name);
    const QByteArray memory =
        QByteArray::fromHex(device["chip"]["memory"]["hex"].toString().toLatin1());
    const bool holdsImage = !image.isEmpty() && memory.startsWith(image);
    return QStringLiteral("%1: memory %2 its %3-byte image, %4 protocol violations")
        .arg(name, holdsImage ? "holds" : "does NOT hold")
        .arg(image.size())
        .arg(device["violations"].toArray().size());
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: machine-state STATE-FILE [DEVICE=IMAGE-TEXT ...]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    const QJsonObject state = file.open(QIODevice::ReadOnly)
                                  ? QJsonDocument::fromJson(file.readAll()).object()
                                  : QJsonObject();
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
        lines << imageLine(state, QString::fromLocal8Bit(argv[i]));
    std::printf("%s\n", qPrintable(lines.join('\n')));
    return 0;
}
