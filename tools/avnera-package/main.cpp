/*
 * Builds a host image, a client image or both from the command line and writes them in one of
 * three forms: a .zip of text images, the text of one image, or its plain bytes. main() has
 * images() build everything in memory and checks the options against the result before it opens
 * the output file. Errors found on the way go through fail(), which ends the process with exit
 * code 1, so the helpers return usable values or not at all.
 */
#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

// As it does not return, callers need no error path of their own after it.
[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "make-avnera-package: %s\n", qPrintable(message));
    std::exit(1);
}

// The option is read in base 16. Empty, malformed or too large text ends the program, so callers
// can narrow the result to the width of the maximum they passed without losing bits.
quint32 hexValue(const QCommandLineParser& parser, const QString& option, quint32 maximum) {
    bool ok = false;
    const uint value = parser.value(option).toUInt(&ok, 16);
    if (!ok || value > maximum)
        fail(QString("--%1 needs a hexadecimal number up to %2").arg(option).arg(maximum, 0, 16));
    return value;
}

QByteArray image(const QCommandLineParser& parser, const QByteArray& role, quint16 productId) {
    const quint32 geometry = hexValue(parser, "geometry", 0xFFFF);
    bool ok = false;
    const int size = parser.value("size").toInt(&ok);
    if (!ok || size < 0)
        fail("--size needs a number of bytes");
    // The geometry's high byte comes first: "3b00" gives 0x3B and then 0x00. The version record
    // precedes the descriptor record, and the size pads the image but does not shorten it.
    return AvneraImageBuilder()
        .setGeometry(quint8(geometry >> 8), quint8(geometry))
        .addVersionRecord(parser.value("version").toLatin1(), role)
        .addDeviceDescriptorRecord(quint8(hexValue(parser, "descriptor-record", 0x7F)),
                                   quint16(hexValue(parser, "vendor-id", 0xFFFF)), productId)
        .build(size);
}

// (entry name, image) for each role given on the command line, host first.
QList<QPair<QString, QByteArray>> images(const QCommandLineParser& parser) {
    QList<QPair<QString, QByteArray>> images;
    for (const char* role : {"host", "client"}) {
        const QString option = QString(role) + "-pid";
        // The product ID options have no default, unlike the others, so their presence decides
        // which images are built.
        if (!parser.isSet(option))
            continue;
        const auto productId = quint16(hexValue(parser, option, 0xFFFF));
        // The product ID is padded to four lowercase digits: host with a1 gives
        // "host-00a1-256B.ef".
        const QString name = QString("%1-%2-256B.ef").arg(role).arg(productId, 4, 16, QChar('0'));
        images.append({name, image(parser, role, productId)});
    }
    return images;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("cannot write " + path);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Writes an Avnera firmware package (.zip of text images) with a host and/or a client "
        "image that name the given vendor and product IDs.");
    parser.addHelpOption();
    parser.addPositionalArgument("output", "The package (or, with --text, the image text).");
    parser.addOption({"host-pid", "Product ID of the host image (hex).", "pid"});
    parser.addOption({"client-pid", "Product ID of the client image (hex).", "pid"});
    parser.addOption({"vendor-id", "Vendor ID in the images (hex).", "vid", "3f2a"});
    parser.addOption({"version", "Version text of the images.", "text", "1.0.0"});
    parser.addOption({"size", "Image size in bytes (padded with 0xFF).", "bytes", "4096"});
    parser.addOption({"geometry", "The two memory geometry header bytes (hex).", "hex", "3b00"});
    parser.addOption(
        {"descriptor-record", "Record holding the device descriptor: 0c, 35 or 0d.", "id", "0c"});
    parser.addOption({"text", "Write the text form of the one image instead of a package."});
    parser.addOption({"binary", "Write the bytes of the one image instead of a package."});
    // Handles --help and unknown options itself by ending the process, so the code below sees a
    // parsed command line.
    parser.process(application);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        fail("needs one output path");
    const QList<QPair<QString, QByteArray>> built = images(parser);
    if (built.isEmpty())
        fail("needs --host-pid or --client-pid");
    // Checked before anything is written, so a wrong combination leaves an existing output file
    // untouched.
    for (const char* oneImageForm : {"text", "binary"}) {
        if (parser.isSet(oneImageForm) && built.size() != 1)
            fail(QString("--%1 writes one image: give --host-pid or --client-pid")
                     .arg(oneImageForm));
    }
    // There is a first image, as an empty list has ended the program above. With both --text and
    // --binary given, --text wins.
    const auto& [name, bytes] = built.first();
    if (parser.isSet("text")) {
        write(positional.first(), hexImageText(bytes, {name}));
    } else if (parser.isSet("binary")) {
        write(positional.first(), bytes);
    } else {
        QList<QPair<QString, QByteArray>> texts;
        // The entry name is also the comment on the first line of the entry's text.
        for (const auto& [entry, image] : built)
            texts.append({entry, hexImageText(image, {entry})});
        if (!writeAvneraPackage(positional.first(), texts))
            fail("cannot write " + positional.first());
    }
    return 0;
}
