#include "platform/EndRequestListener.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr int endSignals[] = {SIGTERM, SIGINT};
constexpr char endRequest = 'e';
constexpr char stopListening = 's';

// A pipe from the signal handler to the listener's thread. It is made once and stays open for
// the life of the process, so that a handler still running as a listener goes never writes into
// a descriptor that has been closed and handed out again.
struct RequestPipe {
    int readEnd = -1;
    int writeEnd = -1;
};

RequestPipe makeRequestPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make the pipe for end requests");
    // A full pipe drops the byte instead of blocking the handler: a request is waiting anyway.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    return {ends[0], ends[1]};
}

const RequestPipe& requestPipe() {
    static const RequestPipe pipe = makeRequestPipe();
    return pipe;
}

// Read by the handler: a lock-free atomic is safe there, a function-local static is not.
std::atomic<int> handlerWriteEnd{-1};

// Async-signal-safe only: one byte into the pipe.
void onEndSignal(int) {
    const int savedErrno = errno;
    const int writeEnd = handlerWriteEnd.load();
    if (writeEnd >= 0) {
        // A byte that cannot be written leaves nothing to do here.
        [[maybe_unused]] const ssize_t written = write(writeEnd, &endRequest, 1);
    }
    errno = savedErrno;
}

// A full pipe is being emptied by the listener's thread: the byte goes in once it has room.
void writeByte(int descriptor, char byte) {
    while (write(descriptor, &byte, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
    }
}

} // namespace

struct EndRequestListener::Hooks {
    std::function<void()> onEndRequest;
    struct sigaction earlier[std::size(endSignals)] = {};
    std::thread listener;

    void listen() {
        char byte = 0;
        for (;;) {
            const ssize_t count = read(requestPipe().readEnd, &byte, 1);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0 || byte == stopListening)
                return;
            onEndRequest();
        }
    }
};

EndRequestListener::EndRequestListener(std::function<void()> onEndRequest)
    : hooks(std::make_unique<Hooks>()) {
    hooks->onEndRequest = std::move(onEndRequest);
    handlerWriteEnd = requestPipe().writeEnd;
    hooks->listener = std::thread([hooks = hooks.get()] { hooks->listen(); });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(endSignals); ++i)
        sigaction(endSignals[i], &action, &hooks->earlier[i]);
}

EndRequestListener::~EndRequestListener() {
    for (std::size_t i = 0; i < std::size(endSignals); ++i)
        sigaction(endSignals[i], &hooks->earlier[i], nullptr);
    handlerWriteEnd = -1;
    // Requests written before the stop are still handed on.
    writeByte(requestPipe().writeEnd, stopListening);
    hooks->listener.join();
}

} // namespace platform
