#pragma once

class QTimer;

namespace app {

// Under Wine a thread's Qt event loop at times sleeps through the wake-up for an event that
// another thread posted to it: the host link's "start" was then never run by the main thread,
// nor its "close", until some other message reached that thread. A timer of the thread's own
// wakes its loop, which then delivers every event posted so far: such an event comes late
// instead of never. Starts `tick`, which belongs to the thread it is to wake, on Windows only;
// elsewhere the loop wakes reliably and nothing ticks.
void startPostedEventsTick(QTimer& tick);

} // namespace app
