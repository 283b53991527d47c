#include "editor/EmbeddedImages.h"
#include "editor/PluginEditor.h"
#include "tests/support/HostSide.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TempConfigHome.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

// Opening the editor as a host opens it: the processor's createEditor, then the first paint of the
// whole window (here into an image rather than onto the screen). CPU time is the time of the
// calling thread alone, which stands for the host's UI thread. Measured: the first open in the
// process, where the images start decoding (a host's instance would have started them when it was
// created), with the time until every image shows; then later opens, the memory each open editor
// holds while eight instances have theirs open, as a host with eight tracks has, and the message
// thread's time those eight take while they sit idle on the screen.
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
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        editor = open(instance.processors[0]);

    EmbeddedImages::get().waitUntilComplete();
    const auto complete = std::chrono::steady_clock::now();
    state.counters["ms until every image"] = std::chrono::duration<double, std::milli>(complete - start).count();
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
double threadSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// What the message thread does while it runs its loop for the given time, waiting for each message
// as a host's loop does: the share of a core it uses, and how often it wakes.
struct LoopLoad
{
    double coreShare = 0.0;
    double wakeUpsPerSecond = 0.0;
};

LoopLoad loadOfMessageLoop(double seconds)
{
    const auto cpuBefore = threadSeconds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int wakeUps = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        juce::dispatchNextMessageOnSystemQueue(false);
        ++wakeUps;
    }
    return { (threadSeconds() - cpuBefore) / seconds, wakeUps / seconds };
}

// Eight instances with their windows on the screen, nothing playing and nobody at the controls:
// what the windows cost the message thread, beyond what the eight instances cost it alone.
void idleOpenEditors(benchmark::State& state)
{
    ignoreXErrorsAsAHostDoes();
    Instances<8> instances;
    constexpr double seconds = 2.0;
    // The parameter trees' timers slow down once nothing changes; both loads are taken after.
    runMessageLoop(3000);
    const auto withoutEditors = loadOfMessageLoop(seconds);

    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    for (size_t i = 0; i < instances.processors.size(); ++i)
    {
        editors.push_back(open(instances.processors[i]));
        editors.back()->setTopLeftPosition(40 * (int) i, 20 * (int) i);
        editors.back()->addToDesktop(0);
        editors.back()->setVisible(true);
    }
    EmbeddedImages::get().waitUntilComplete();
    runMessageLoop(3000);

    LoopLoad withEditors;
    for (auto _ : state)
        withEditors = loadOfMessageLoop(seconds);

    const auto perEditor = [&](double with, double without) { return (with - without) / (double) editors.size(); };
    state.counters["% of a core per instance"] = 100.0 * withoutEditors.coreShare / (double) editors.size();
    state.counters["% of a core per editor"] = 100.0 * perEditor(withEditors.coreShare, withoutEditors.coreShare);
    state.counters["wake-ups/s per editor"] = perEditor(withEditors.wakeUpsPerSecond, withoutEditors.wakeUpsPerSecond);
}
} // namespace

BENCHMARK(firstOpen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(laterOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(memoryPerOpenEditor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(idleOpenEditors)->Iterations(1)->Unit(benchmark::kMillisecond);
