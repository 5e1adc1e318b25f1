/*
 * Puts itself in place of a stream's buffer and cuts what is written into lines for the sink. One
 * lock covers the writes, the per-thread lines and the switch to pass-through. The sink runs with
 * that lock held, so it must not write to the same stream.
 */
#include "app/DebugStream.h"

#include <vector>

namespace app {

DebugStream::DebugStream(std::ostream& stream, Sink sink)
    : stream(&stream)
    , previousBuffer(stream.rdbuf())
    , sink(std::move(sink)) {
    stream.rdbuf(this);
}

DebugStream::~DebugStream() {
    {
        std::lock_guard guard(lock);
        sinkUnfinishedLines();
    }
    stream->rdbuf(previousBuffer);
}

void DebugStream::retire(std::unique_ptr<DebugStream> redirection) {
    // Reachable until the end, and never destroyed: a write may reach it at any moment.
    static std::mutex retiredLock;
    static auto* retired = new std::vector<std::unique_ptr<DebugStream>>;
    // Detached but still installed: the stream goes on pointing here, so the object has to outlive
    // every writer.
    redirection->detach();
    std::lock_guard guard(retiredLock);
    retired->push_back(std::move(redirection));
}

void DebugStream::detach() {
    std::lock_guard guard(lock);
    sinkUnfinishedLines();
    sink = nullptr;
    detached = true;
}

// The caller holds the lock.
void DebugStream::sinkUnfinishedLines() {
    for (const auto& entry : lines)
        sink(entry.second);
    lines.clear();
}

void DebugStream::append(const char* s, std::size_t n) {
    std::string& line = lines[std::this_thread::get_id()];
    line.append(s, n);
    // With nothing collected yet, "a\nb" sinks "a" and keeps "b" for the thread's next write.
    for (auto end = line.find('\n'); end != std::string::npos; end = line.find('\n')) {
        sink(line.substr(0, end));
        line.erase(0, end + 1);
    }
    // Threads between lines keep no entry, so the map does not grow with threads that have ended.
    if (line.empty())
        lines.erase(std::this_thread::get_id());
}

DebugStream::int_type DebugStream::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    std::lock_guard guard(lock);
    if (detached)
        return previousBuffer->sputc(traits_type::to_char_type(c));
    const char character = traits_type::to_char_type(c);
    append(&character, 1);
    return c;
}

std::streamsize DebugStream::xsputn(const char* s, std::streamsize n) {
    std::lock_guard guard(lock);
    if (detached)
        return previousBuffer->sputn(s, n);
    append(s, static_cast<std::size_t>(n));
    return n;
}

int DebugStream::sync() {
    std::lock_guard guard(lock);
    return detached ? previousBuffer->pubsync() : 0;
}

} // namespace app
