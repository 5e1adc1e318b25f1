// Prints the HID interface path under which a device of a simulated machine appears, so that a
// host (the demo, end-to-end tests) can name it on sonoflash's command line.

#include "sim/scenario/Scenario.h"
#include "sim/scenario/ScenarioError.h"

#include <QString>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: scenario-paths SCENARIO VENDOR_ID PRODUCT_ID (hex)\n");
        return 2;
    }
    try {
        const auto machine = sim::Scenario::load(QString::fromLocal8Bit(argv[1]));
        const QString ids =
            QStringLiteral("hid#vid_%1&pid_%2")
                .arg(QString::fromLatin1(argv[2]).toUInt(nullptr, 16), 4, 16, QLatin1Char('0'))
                .arg(QString::fromLatin1(argv[3]).toUInt(nullptr, 16), 4, 16, QLatin1Char('0'));
        const sim::DeviceTree tree = machine->deviceTree();
        for (const auto& interface : tree.interfaces()) {
            const QString path = QString::fromStdWString(interface.path);
            if (path.contains(ids)) {
                std::printf("%s\n", qPrintable(path));
                return 0;
            }
        }
        std::fprintf(stderr, "scenario-paths: no HID device %s\n", qPrintable(ids));
        return 1;
    } catch (const sim::ScenarioError& error) {
        std::fprintf(stderr, "scenario-paths: %s\n", error.what());
        return 1;
    }
}
