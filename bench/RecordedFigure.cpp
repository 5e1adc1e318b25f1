#include "bench/RecordedFigure.h"

#include <cstdio>
#include <string>

namespace bench {

namespace {

// A regression is a counter worse than the recorded figure by more than this factor: less is
// the noise of a busy machine.
constexpr double regressionFactor = 2.0;

bool regressed(double measured, const RecordedFigure& recorded) {
    if (recorded.better == RecordedFigure::Better::higher)
        return measured * regressionFactor < recorded.figure;
    return measured > recorded.figure * regressionFactor;
}

std::string describe(double measured, const RecordedFigure& recorded) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %.4g against %.4g recorded", recorded.counter, measured,
                  recorded.figure);
    return text;
}

} // namespace

void labelRegressions(benchmark::State& state, std::initializer_list<RecordedFigure> recorded) {
    std::string label;
    for (const RecordedFigure& figure : recorded) {
        const auto counter = state.counters.find(figure.counter);
        if (counter == state.counters.end() || !regressed(counter->second.value, figure))
            continue;
        label += label.empty() ? "REGRESSED: " : "; ";
        label += describe(counter->second.value, figure);
    }
    if (!label.empty())
        state.SetLabel(label);
}

} // namespace bench
