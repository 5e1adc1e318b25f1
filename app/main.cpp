#include "app/EndRequestRelay.h"
#include "app/FlashingController.h"
#include "app/PostedEventsTick.h"
#include "app/StartupOptions.h"
#include "platform/Extensions.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

int run(int argc, char* argv[], app::EndRequestRelay& endRequests) {
    QCoreApplication application(argc, argv);
    const auto options = app::parseStartupOptions(application.arguments());
    if (!options)
        return -1;
    auto* controller = new app::FlashingController(
        &application, options->vendorId, options->targets, options->firmwarePath,
        options->commandServerName, options->messageServerName, *options->family);
    QObject::connect(controller, &app::FlashingController::finished, &application,
                     &QCoreApplication::exit);
    endRequests.forwardTo([controller] { controller->abortFromOutside(); });
    // Stands in for wake-ups that Wine loses: the host link's commands reach the controller
    // through this thread's event loop.
    QTimer postedEventsTick;
    app::startPostedEventsTick(postedEventsTick);
    const int exitCode = application.exec();
    // The controller ends the run as the application goes.
    endRequests.stopForwarding();
    return exitCode;
}

} // namespace

int main(int argc, char* argv[]) {
    platform::startProcess();
    // Never destroyed: the handling from before would come back with it, and a request then,
    // as the process exits, would still end it by the signal.
    static app::EndRequestRelay& endRequests = *new app::EndRequestRelay;
    const int exitCode = run(argc, argv, endRequests);
    platform::endProcess();
    return exitCode;
}
