#pragma once

#include <stdexcept>

namespace sim {

// A scenario, or a chip's part of it, that cannot be used; the text says where and why.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace sim
