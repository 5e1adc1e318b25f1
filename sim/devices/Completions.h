#pragma once

#include <functional>
#include <vector>

namespace sim {

// Callbacks gathered while the machine's lock is held, to be run once it is released: a
// callback may call the machine again.
class Completions {
public:
    void add(std::function<void()> completion);
    void run() const;

private:
    std::vector<std::function<void()>> completions_;
};

} // namespace sim
