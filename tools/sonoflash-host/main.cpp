#include "tools/sonoflash-host/HostSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Options handed to sonoflash unchanged.
const QStringList passedOptions = {"host-path",   "host-vid",         "host-pid",
                                   "client-path", "client-vid",       "client-pid",
                                   "firmware",    "chipManufacturer", "orvaneVendorId"};

HostSession::Settings parseSettings(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Stands in for the maker's desktop application: starts sonoflash, sends \"start\", "
        "shows its progress and closes it when it has finished.");
    parser.addHelpOption();
    for (const QString& name : passedOptions)
        parser.addOption({name, "Passed to sonoflash.", "value"});
    parser.addOption({"sonoflash", "The sonoflash executable.", "path",
                      QDir(application.applicationDirPath()).filePath("sonoflash")});
    parser.addOption({"abort-after-ms", "Send \"abort\" this long after \"start\".", "ms"});
    parser.addOption({"verbose", "Print every message and sonoflash's console output."});
    parser.process(application);

    HostSession::Settings settings;
    settings.sonoflashPath = parser.value("sonoflash");
    for (const QString& name : passedOptions) {
        if (parser.isSet(name))
            settings.sonoflashArguments << "-" + name << parser.value(name);
    }
    if (parser.isSet("abort-after-ms")) {
        bool ok = false;
        settings.abortAfterMs = parser.value("abort-after-ms").toInt(&ok);
        if (!ok || settings.abortAfterMs < 0) {
            std::fprintf(stderr, "sonoflash-host: --abort-after-ms needs a number of ms\n");
            std::exit(HostSession::hostFailed);
        }
    }
    settings.verbose = parser.isSet("verbose");
    return settings;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    HostSession session(parseSettings(application));
    QMetaObject::invokeMethod(&session, &HostSession::start, Qt::QueuedConnection);
    return application.exec();
}
