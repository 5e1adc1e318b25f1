#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

// Installed into a standard stream, collects what is written into lines and hands each
// completed line (without its newline) to a sink. Restores the stream's buffer when destroyed.
class DebugStream : public std::streambuf {
public:
    using Sink = std::function<void(const std::string&)>;

    DebugStream(std::ostream& stream, Sink sink);
    ~DebugStream() override;

    DebugStream(const DebugStream&) = delete;
    DebugStream& operator=(const DebugStream&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    std::ostream* stream;
    std::streambuf* previousBuffer;
    std::string line;
    Sink sink;
    std::mutex lock;
};
