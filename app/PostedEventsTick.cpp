#include "app/PostedEventsTick.h"

#include <QTimer>

namespace app {

namespace {

// Long enough to cost nothing while idle, short enough that the host never notices.
constexpr int tickMs = 250;

} // namespace

void startPostedEventsTick(QTimer& tick) {
#ifdef _WIN32
    tick.start(tickMs);
#else
    (void)tick;
#endif
}

} // namespace app
