#pragma once

#include "cxaudio/core/Log.h"
#include "platform/KernelObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Both log sinks installed for one test and removed after it, each keeping the lines it
// receives and answering with a value of its own, so that a test tells which sink was called.
class RecordingSinks : public ::testing::Test {
protected:
    struct Sink {
        std::vector<std::string> lines;
        int answer;
    };

    // The thread's last error while a test logs, as the error lines show it.
    static constexpr DWORD osError = 0xABC;

    void SetUp() override {
        cxaudio::SetErrorCallback(&errorSink, record);
        cxaudio::SetLogCallback(&logSink, record);
    }
    void TearDown() override {
        cxaudio::SetErrorCallback(nullptr, nullptr);
        cxaudio::SetLogCallback(nullptr, nullptr);
    }

    static int record(void* context, const char* line) {
        auto* sink = static_cast<Sink*>(context);
        sink->lines.emplace_back(line);
        return sink->answer;
    }

    Sink errorSink{{}, 1};
    Sink logSink{{}, 2};
};
