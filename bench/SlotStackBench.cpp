#include "engine/InstructionSet.h"
#include "engine/SlotStack.h"
#include "tests/support/SlotStackLanes.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

// The saws of several oscillators over one whole run (maxRun samples): each stack rendered alone,
// as every core renders its own today, its sums then copied into the lanes as its voice copies
// them, against all of them rendered together by the group's entry, whose values are lane-major as
// the voice group holds them. The stacks hold notes: gains, increments and pans on their targets,
// the drift gliding. "crossover" forces either layout on one vector's worth of stacks, which is
// what the entry's choice between them is measured from.
namespace
{
constexpr int run = SlotStack::Group::maxRun;
using Layout = SlotStack::Group::Layout;

struct Stacks
{
    std::vector<SlotStack> stacks;
    std::vector<SlotStack*> pointers;
    SlotStackLanes lanes;
    std::vector<std::array<float, run>> ownPitch; // each stack's ratios, as a core holds them

    Stacks(int count, int saws) : stacks((size_t) count), ownPitch((size_t) count)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < stacks.size(); ++i)
        {
            auto& s = stacks[i];
            const float note = 110.0f * (1.0f + 0.1f * (float) i) / 48000.0f;
            for (size_t lane = 0; lane < (size_t) SlotStack::lanes; ++lane)
            {
                const bool sounding = (int) lane < saws;
                s.phase[lane] = unit(rng);
                s.targetInc[lane] = s.inc[lane] = note * (1.0f + 0.02f * ((float) lane - 6.0f));
                s.targetAmp[lane] = s.amp[lane] = sounding ? 0.5f + 0.5f * unit(rng) : 0.0f;
                s.targetPanL[lane] = s.panL[lane] = unit(rng);
                s.targetPanR[lane] = s.panR[lane] = unit(rng);
                s.driftValue[lane] = 2.0f * unit(rng) - 1.0f;
                s.driftTarget[lane] = 2.0f * unit(rng) - 1.0f;
            }
            pointers.push_back(&s);
            lanes.driftDepth[i] = 0.0035f * 0.5f;
            lanes.commonDrift[i] = 0.3f * (2.0f * unit(rng) - 1.0f);
            lanes.smoothCoef[i] = 0.00692f;
            lanes.driftSmoothCoef[i] = 0.000052f;
            for (size_t k = 0; k < (size_t) run; ++k)
                lanes.pitch[k][i] = ownPitch[i][k] = 1.0f + 0.001f * (float) k / run;
        }
    }

    void renderAlone()
    {
        for (size_t i = 0; i < stacks.size(); ++i)
        {
            float left[run], right[run];
            stacks[i].render(lanes.run((int) i, run, ownPitch[i].data()), left, right);
            for (int k = 0; k < run; ++k)
            {
                lanes.left(k, (int) i) = left[k];
                lanes.right(k, (int) i) = right[k];
            }
        }
    }

    void renderTogether(Layout layout)
    {
        SlotStack::render(lanes.group(pointers.data(), (int) pointers.size(), run, layout));
    }
};

// "alone" when together is false; per_run is the time of one run of all the stacks.
void renderStacks(benchmark::State& state, InstructionSet set, int count, int saws, bool together, Layout layout)
{
    InstructionSets::use(set);
    if (InstructionSets::active() != set)
    {
        state.SkipWithError("the processor lacks this set");
        return;
    }
    Stacks stacks(count, saws);
    for (auto _ : state)
    {
        if (together)
            stacks.renderTogether(layout);
        else
            stacks.renderAlone();
        benchmark::DoNotOptimize(stacks.lanes.sums.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_run"] = benchmark::Counter((double) state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    InstructionSets::use(InstructionSets::widest());
}

const bool registered = [] {
    for (const auto set : {InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512})
    {
        const std::string setName = InstructionSets::name(set);
        for (const int saws : {7, 13})
            for (const int count : {1, 2, 4, 8, 16, 32})
            {
                const auto name = setName + "/" + std::to_string(count) + " stacks of " + std::to_string(saws);
                benchmark::RegisterBenchmark((name + "/alone").c_str(), renderStacks, set, count, saws, false,
                                             Layout::cheapest);
                benchmark::RegisterBenchmark((name + "/together").c_str(), renderStacks, set, count, saws, true,
                                             Layout::cheapest);
            }

        const int width = set == InstructionSet::avx512 ? 16 : set == InstructionSet::avx2 ? 8 : 4;
        for (const int saws : {1, 2, 3, 4, 5, 7, 9, 11, 13})
            for (int count = 1; count <= width; ++count)
            {
                const auto name = "crossover/" + setName + "/" + std::to_string(count) + " stacks of "
                                  + std::to_string(saws);
                benchmark::RegisterBenchmark((name + "/stack at a time").c_str(), renderStacks, set, count, saws,
                                             true, Layout::stackAtATime);
                benchmark::RegisterBenchmark((name + "/slots across").c_str(), renderStacks, set, count, saws, true,
                                             Layout::slotAcrossStacks);
            }
    }
    return true;
}();
} // namespace
