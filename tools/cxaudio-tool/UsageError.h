#pragma once

#include <stdexcept>
#include <string>

// A command line the tool cannot use; the message says what is wrong with it.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message)
        : std::runtime_error(message) {}
};
