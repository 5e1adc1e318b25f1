/*
 * Turns the command line into HostSession::Settings and runs the session in a Qt event loop, whose
 * exit code becomes the program's. The options in passedOptions are forwarded to sonoflash, while
 * the product IDs are also parsed here so that the session knows which targets to wait for. A bad
 * millisecond count ends the program during parsing, before a session exists.
 */
#include "app/PostedEventsTick.h"
#include "tools/sonoflash-host/HostSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

// Options handed to sonoflash unchanged.
const QStringList passedOptions = {"host-path",   "host-vid",         "host-pid",
                                   "client-path", "client-vid",       "client-pid",
                                   "firmware",    "chipManufacturer", "orvaneVendorId"};

// The product IDs of the targets sonoflash takes: those whose path, vid and pid are all given.
QList<unsigned> targetPids(const QCommandLineParser& parser) {
    QList<unsigned> pids;
    for (const QString role : {"host", "client"}) {
        // The product ID is read as hexadecimal, with or without 0x: "1A2B" gives 6699.
        if (parser.isSet(role + "-path") && parser.isSet(role + "-vid") &&
            parser.isSet(role + "-pid"))
            pids.append(parser.value(role + "-pid").toUInt(nullptr, 16));
    }
    return pids;
}

// Exits the program on text that is not a number, a negative number or one too big for int, so
// callers get 0 or more.
int milliseconds(const QCommandLineParser& parser, const QString& option) {
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 0) {
        std::fprintf(stderr, "sonoflash-host: --%s needs a number of ms\n", qPrintable(option));
        std::exit(HostSession::hostFailed);
    }
    return value;
}

HostSession::Settings parseSettings(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Stands in for the maker's desktop application: starts sonoflash, sends \"start\", "
        "shows its progress and closes it when every target has ended.");
    parser.addHelpOption();
    for (const QString& name : passedOptions)
        parser.addOption({name, "Passed to sonoflash.", "value"});
    parser.addOption({"sonoflash", "The sonoflash executable.", "path",
                      QDir(application.applicationDirPath()).filePath("sonoflash")});
    parser.addOption({"abort-after-ms", "Send \"abort\" this long after \"start\".", "ms"});
    parser.addOption({"silence-limit-ms",
                      "After a \"Finished: \" line, close sonoflash when it has sent nothing for "
                      "this long although a target has not ended.",
                      "ms", "60000"});
    parser.addOption({"verbose", "Print every message and sonoflash's console output."});
    // Ends the program itself on --help or an unknown option, so the code below runs only with
    // options declared above.
    parser.process(application);

    HostSession::Settings settings;
    settings.sonoflashPath = parser.value("sonoflash");
    for (const QString& name : passedOptions) {
        // A given option becomes two arguments, such as "-firmware" and its value; one not given
        // is left out altogether.
        if (parser.isSet(name))
            settings.sonoflashArguments << "-" + name << parser.value(name);
    }
    settings.targetPids = targetPids(parser);
    // Stays at -1 when not given, which keeps "no abort" distinct from a delay of 0.
    if (parser.isSet("abort-after-ms"))
        settings.abortAfterMs = milliseconds(parser, "abort-after-ms");
    settings.silenceLimitMs = milliseconds(parser, "silence-limit-ms");
    settings.verbose = parser.isSet("verbose");
    return settings;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    HostSession session(parseSettings(application));
    // Queued so that start() runs inside exec(); an exit requested before the loop runs would have
    // no effect.
    QMetaObject::invokeMethod(&session, &HostSession::start, Qt::QueuedConnection);
    // A Qt program under Wine as sonoflash is: its pipes' and process's events come through
    // this thread's event loop.
    QTimer postedEventsTick;
    app::startPostedEventsTick(postedEventsTick);
    return application.exec();
}
