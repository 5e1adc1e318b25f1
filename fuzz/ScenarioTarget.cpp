// A scenario file, read and built into a machine as the simulated program does.

#include "fuzz/FuzzTarget.h"
#include "fuzz/QtMessages.h"
#include "sim/scenario/Scenario.h"
#include "sim/scenario/ScenarioError.h"
#include "testsupport/files/TemporaryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    discardQtMessages();
    static TemporaryFile file;
    file.write({data, size});
    try {
        sim::Scenario::load(QString::fromStdString(file.path().string()));
    } catch (const sim::ScenarioError&) {
        // A refused scenario is a parse result like any other.
    }
    return 0;
}
