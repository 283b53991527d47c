#include "editor/PluginEditor.h"
#include "tests/support/TempConfigHome.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <memory>
#include <vector>

// Opening the editor as a host opens it: the processor's createEditor, then the first paint of the
// whole window (here into an image rather than onto the screen). CPU time is the time of the
// calling thread alone, which stands for the host's UI thread. Measured: the first open in the
// process, which is where anything decoded once is decoded, then later opens, and the memory each
// open editor holds while eight instances have theirs open, as a host with eight tracks has.
//
// Needs an X display, as the editor does: without one, start `Xvfb :99 -screen 0 1600x1000x24
// -nolisten tcp &` and run it with DISPLAY=:99. The first open is measured once, so run the
// program whole (the benchmarks run in the order below): with a filter it may not be first.
namespace
{
// Bytes the heap has handed out and not taken back, however the allocator keeps them.
double heapInUse()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

constexpr double megabyte = 1024.0 * 1024.0;

std::unique_ptr<juce::AudioProcessorEditor> open(SuperSawVK7Processor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    benchmark::DoNotOptimize(editor->createComponentSnapshot(editor->getLocalBounds()));
    return editor;
}

// Instances to open editors on, over a preset folder of their own.
template <size_t count>
struct Instances
{
    TempConfigHome config;
    std::array<SuperSawVK7Processor, count> processors;
};

void firstOpen(benchmark::State& state)
{
    Instances<1> instance;
    const double before = heapInUse();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    for (auto _ : state)
        editor = open(instance.processors[0]);
    state.counters["MB held"] = (heapInUse() - before) / megabyte;
}

void laterOpen(benchmark::State& state)
{
    Instances<1> instance;
    open(instance.processors[0]);
    for (auto _ : state)
        open(instance.processors[0]);
}

// What one more open editor costs in memory, with one already open in the process.
void memoryPerOpenEditor(benchmark::State& state)
{
    Instances<8> instances;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    for (auto _ : state)
    {
        editors.push_back(open(instances.processors[0]));
        const double before = heapInUse();
        for (size_t i = 1; i < instances.processors.size(); ++i)
            editors.push_back(open(instances.processors[i]));
        state.counters["MB per editor"] = (heapInUse() - before) / megabyte / (double) (editors.size() - 1);
        editors.clear();
    }
}
} // namespace

BENCHMARK(firstOpen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(laterOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(memoryPerOpenEditor)->Iterations(1)->Unit(benchmark::kMillisecond);
