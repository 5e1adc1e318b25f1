// Prints what a run did to the audio system of a simulated machine: the audio service's state
// and the default endpoints before and after, from the machine's final state file.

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

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: machine-state STATE-FILE\n");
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
    std::printf("%s\n", qPrintable(lines.join('\n')));
    return 0;
}
