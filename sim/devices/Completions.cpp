/*
 * Runs the gathered callbacks in the order added and keeps them, so a second run repeats them.
 */
#include "sim/devices/Completions.h"

namespace sim {

void Completions::add(std::function<void()> completion) {
    completions_.push_back(std::move(completion));
}

void Completions::run() const {
    for (const auto& completion : completions_)
        completion();
}

} // namespace sim
