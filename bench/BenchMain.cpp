#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The framework is initialised for the whole run and shut down before the program's statics are
// destroyed: an initialiser held in a static of its own is torn down after some of the framework's
// and crashes the program on its way out.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
