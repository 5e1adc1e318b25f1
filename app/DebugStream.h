#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

namespace app {

// Installed into a standard stream, collects what is written into lines and hands each
// completed line (without its newline) to a sink. Each thread's writes make lines of their own:
// a line written in pieces is never torn by another thread's. Restores the stream's buffer when
// destroyed.
class DebugStream : public std::streambuf {
public:
    using Sink = std::function<void(const std::string&)>;

    DebugStream(std::ostream& stream, Sink sink);
    ~DebugStream() override;

    DebugStream(const DebugStream&) = delete;
    DebugStream& operator=(const DebugStream&) = delete;

    // Ends a redirection that other threads may still be writing through: the line being
    // collected goes to the sink, and from then on everything passes to the stream's earlier
    // buffer. The stream keeps this buffer, which therefore lives as long as the process.
    static void retire(std::unique_ptr<DebugStream> redirection);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void detach();
    void append(const char* s, std::size_t n);
    void sinkUnfinishedLines();

    std::ostream* stream;
    std::streambuf* previousBuffer;
    // The unfinished line of each thread that is writing one.
    std::map<std::thread::id, std::string> lines;
    Sink sink;
    bool detached = false;
    std::mutex lock;
};

} // namespace app
