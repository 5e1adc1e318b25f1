#include "app/FlashingController.h"
#include "app/StartupOptions.h"
#include "platform/Extensions.h"

#include <QCoreApplication>

namespace {

int run(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const auto options = app::parseStartupOptions(application.arguments());
    if (!options)
        return -1;
    auto* controller = new app::FlashingController(
        &application, options->vendorId, options->targets, options->firmwarePath,
        options->commandServerName, options->messageServerName, options->isAvnera);
    QObject::connect(controller, &app::FlashingController::finished, &application,
                     &QCoreApplication::exit);
    return application.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    platform::startProcess();
    const int exitCode = run(argc, argv);
    platform::endProcess();
    return exitCode;
}
