#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>

namespace bench {

// A figure of a benchmark's counter as last recorded in the benchmark's comment, and which way
// the counter gets better.
struct RecordedFigure {
    enum class Better { higher, lower };

    const char* counter;
    double figure;
    Better better;
};

// Labels the benchmark's row "REGRESSED" with the figures measured and recorded of each counter
// more than twice worse than recorded, so that whoever reads the output sees it beside the row.
void labelRegressions(benchmark::State& state, std::initializer_list<RecordedFigure> recorded);

} // namespace bench
