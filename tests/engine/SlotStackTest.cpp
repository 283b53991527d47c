#include "engine/SlotStack.h"
#include "reference/ReferenceSawCore.h"
#include "support/InstructionSetCases.h"
#include "support/SlotStackLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// Stacks rendered together against each rendered alone, and one stack's runs split differently:
// sums and state must be the same floats (== , so a zero's sign may differ), on every set.
namespace
{
using Layout = SlotStack::Group::Layout;

// How a random stack moves: on its targets, or gliding towards them with slots fading in and out.
enum class Motion
{
    settled,
    gliding,
    silent
};

class RandomStacks
{
public:
    explicit RandomStacks(unsigned seed) : rng(seed) {}

    float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng); }
    int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

    SlotStack stack(int saws, Motion motion)
    {
        SlotStack s;
        for (size_t i = 0; i < (size_t) SlotStack::lanes; ++i)
        {
            s.phase[i] = uniform(0.0f, 1.0f);
            s.driftValue[i] = uniform(-1.0f, 1.0f);
            s.driftTarget[i] = uniform(-1.0f, 1.0f);
            s.targetInc[i] = integer(0, 9) == 0 ? uniform(0.3f, 0.49f) : uniform(0.000001f, 0.05f);
            s.targetPanL[i] = uniform(0.0f, 1.0f);
            s.targetPanR[i] = uniform(0.0f, 1.0f);
            const bool sounding = motion != Motion::silent && (int) i < saws;
            s.targetAmp[i] = sounding ? uniform(0.05f, 1.0f) : 0.0f;

            if (motion != Motion::gliding)
            {
                s.inc[i] = s.targetInc[i];
                s.amp[i] = s.targetAmp[i];
                s.panL[i] = s.targetPanL[i];
                s.panR[i] = s.targetPanR[i];
                continue;
            }
            s.inc[i] = s.targetInc[i] * uniform(0.8f, 1.25f);
            s.panL[i] = uniform(0.0f, 1.0f);
            s.panR[i] = uniform(0.0f, 1.0f);
            if (sounding)
                s.amp[i] = integer(0, 3) == 0 ? 0.0f : uniform(0.0f, 1.0f); // fading in, or gliding
            else if (i < (size_t) saws + 3)
                // Fading out: some fall silent at once, some after a few samples, some much later.
                s.amp[i] = std::array<float, 3>{0.00005f, 0.0002f, 0.3f}[(size_t) integer(0, 2)];
            else
                s.amp[i] = 0.0f;
        }
        return s;
    }

    // Stack i's run values, in the ranges the core derives them in.
    void runValues(SlotStackLanes& lanes, size_t i)
    {
        lanes.driftDepth[i] = 0.0035f * uniform(0.0f, 1.0f);
        lanes.commonDrift[i] = 0.3f * uniform(-1.0f, 1.0f);
        lanes.smoothCoef[i] = uniform(0.005f, 0.2f);
        lanes.driftSmoothCoef[i] = uniform(0.00001f, 0.001f);
    }

    float pitch(float low, float high) { return uniform(low, high); }

private:
    std::mt19937 rng;
};

void expectSameStacks(const SlotStack& together, const SlotStack& alone, int i)
{
    EXPECT_EQ(together.phase, alone.phase) << "stack " << i;
    EXPECT_EQ(together.inc, alone.inc) << "stack " << i;
    EXPECT_EQ(together.amp, alone.amp) << "stack " << i;
    EXPECT_EQ(together.panL, alone.panL) << "stack " << i;
    EXPECT_EQ(together.panR, alone.panR) << "stack " << i;
    EXPECT_EQ(together.driftValue, alone.driftValue) << "stack " << i;
    EXPECT_EQ(together.targetInc, alone.targetInc) << "stack " << i;
    EXPECT_EQ(together.targetAmp, alone.targetAmp) << "stack " << i;
    EXPECT_EQ(together.targetPanL, alone.targetPanL) << "stack " << i;
    EXPECT_EQ(together.targetPanR, alone.targetPanR) << "stack " << i;
    EXPECT_EQ(together.driftTarget, alone.driftTarget) << "stack " << i;
}

// ---- Several stacks rendered together ----

struct GroupCase
{
    std::string name;
    int count = 1;          // stacks in the group, holes among them
    int fewestSaws = 1, mostSaws = 13;
    int holeEvery = 0;      // every holeEvery-th lane has no stack (0: none)
    int silentEvery = 0;    // every silentEvery-th stack is silent (0: none)
    int settledEvery = 2;   // every settledEvery-th stack sits on its targets, the others glide
    std::vector<int> runs;  // lengths of the runs rendered one after the other
    Layout layout = Layout::cheapest;
    unsigned seed = 1;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

std::vector<GroupCase> groupCases()
{
    const std::vector<GroupCase> shapes = {
        {"1 stack of 13 saws", 1, 13, 13, 0, 0, 2, {64, 1, 17}},
        {"1 stack of 1 saw", 1, 1, 1, 0, 0, 1, {3, 64}},
        {"2 stacks of 7 saws", 2, 7, 7, 0, 0, 2, {64, 64}},
        {"4 stacks of 1 to 13 saws", 4, 1, 13, 0, 0, 3, {1, 63, 5}},
        {"5 stacks, the last vectors partial", 5, 1, 13, 0, 0, 2, {64, 40}},
        {"16 stacks of 7 saws", 16, 7, 7, 0, 0, 2, {64, 64}},
        {"16 stacks of 13 saws", 16, 13, 13, 0, 0, 3, {64, 31}},
        {"16 stacks of 1 to 4 saws", 16, 1, 4, 0, 0, 2, {33, 64}},
        {"32 stacks with holes and silent stacks", 32, 1, 13, 3, 5, 2, {1, 63, 32, 5, 64}},
        {"32 stacks all settled", 32, 1, 13, 0, 7, 1, {64, 2}},
        {"32 stacks all gliding", 32, 1, 13, 0, 0, 0, {64, 64, 64}},
        {"21 stacks, every other a hole", 21, 2, 9, 2, 0, 3, {8, 8, 8, 40}},
        {"32 stacks of 1 saw", 32, 1, 1, 0, 4, 2, {64}},
        {"3 stacks silent", 3, 1, 13, 0, 1, 2, {64}},
    };
    std::vector<GroupCase> cases;
    unsigned seed = 100;
    for (const auto& [layout, suffix] : {std::tuple{Layout::cheapest, ""}, std::tuple{Layout::slotAcrossStacks, ", slots across"},
                                         std::tuple{Layout::stackAtATime, ", stack at a time"}})
        for (auto c : shapes)
        {
            c.name += suffix;
            c.layout = layout;
            c.seed = ++seed;
            cases.push_back(c);
        }
    return cases;
}

using SlotStackGroup = OnInstructionSet<std::tuple<GroupCase, InstructionSet>>;

TEST_P(SlotStackGroup, RendersEachStackAsAlone)
{
    constexpr float untouched = 12345.0f;
    const auto& c = std::get<0>(GetParam());
    RandomStacks random(c.seed);

    const auto n = (size_t) c.count;
    std::vector<std::unique_ptr<SlotStack>> together(n), alone(n);
    std::vector<SlotStack*> stacks(n, nullptr);
    auto lanes = std::make_unique<SlotStackLanes>();
    std::vector<float> pitchLow(n), pitchHigh(n);
    for (size_t i = 0; i < n; ++i)
    {
        random.runValues(*lanes, i);
        // Most stacks near the note, some at the ends of the pitch range.
        const int range = random.integer(0, 5);
        pitchLow[i] = range == 0 ? 0.25f : range == 1 ? 3.5f : 0.97f;
        pitchHigh[i] = range == 0 ? 0.3f : range == 1 ? 4.0f : 1.03f;
        if (c.holeEvery > 0 && i % (size_t) c.holeEvery == 1)
            continue;
        const bool silent = c.silentEvery > 0 && i % (size_t) c.silentEvery == 0;
        const bool settled = c.settledEvery > 0 && i % (size_t) c.settledEvery == 0;
        const auto stack = random.stack(random.integer(c.fewestSaws, c.mostSaws),
                                        silent ? Motion::silent : settled ? Motion::settled : Motion::gliding);
        together[i] = std::make_unique<SlotStack>(stack);
        alone[i] = std::make_unique<SlotStack>(stack);
        stacks[i] = together[i].get();
    }

    for (const int length : c.runs)
    {
        SCOPED_TRACE("run of " + std::to_string(length));
        for (auto& row : lanes->sums)
            row.fill(untouched);
        for (int k = 0; k < length; ++k)
            for (size_t i = 0; i < n; ++i)
                lanes->pitch[(size_t) k][i] = random.pitch(pitchLow[i], pitchHigh[i]);

        SlotStack::render(lanes->group(stacks.data(), c.count, length, c.layout));

        for (int i = 0; i < (int) SlotStackLanes::pitchStride; ++i)
        {
            const bool rendered = i < c.count && alone[(size_t) i] != nullptr;
            for (int k = 0; k < SlotStackLanes::maxRun; ++k)
                if (!rendered || k >= length)
                {
                    EXPECT_EQ(lanes->left(k, i), untouched) << "lane " << i << ", sample " << k << " was written";
                    EXPECT_EQ(lanes->right(k, i), untouched) << "lane " << i << ", sample " << k << " was written";
                }
            if (!rendered)
                continue;

            float ratios[SlotStackLanes::maxRun], left[SlotStackLanes::maxRun], right[SlotStackLanes::maxRun];
            for (int k = 0; k < length; ++k)
                ratios[k] = lanes->pitch[(size_t) k][(size_t) i];
            alone[(size_t) i]->render(lanes->run(i, length, ratios), left, right);

            for (int k = 0; k < length; ++k)
            {
                ASSERT_EQ(lanes->left(k, i), left[k]) << "stack " << i << ", sample " << k;
                ASSERT_EQ(lanes->right(k, i), right[k]) << "stack " << i << ", sample " << k;
            }
            expectSameStacks(*together[(size_t) i], *alone[(size_t) i], i);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotStackGroup,
                         ::testing::Combine(::testing::ValuesIn(groupCases()), ::testing::ValuesIn(everyInstructionSet)),
                         InstructionSetTestName());

// ---- One stack, its runs split differently ----

struct SplitCase
{
    std::string name;
    int saws = 7;
    Motion motion = Motion::gliding;
    unsigned seed = 1;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

const SplitCase splitCases[] = {
    {"1 saw gliding", 1, Motion::gliding, 11},
    {"7 saws gliding", 7, Motion::gliding, 12},
    {"13 saws gliding", 13, Motion::gliding, 13},
    {"9 saws settled", 9, Motion::settled, 14},
    {"13 saws settled", 13, Motion::settled, 15},
};

using SlotStackSplit = OnInstructionSet<std::tuple<SplitCase, InstructionSet>>;

// A sample's lanes are summed the same way whether its run is long or short, so where the MIDI
// events of a block fall does not change the sound.
TEST_P(SlotStackSplit, RunsSplitAnywhereGiveTheSameSums)
{
    constexpr int length = 64;
    const auto& c = std::get<0>(GetParam());
    RandomStacks random(c.seed);
    const auto start = random.stack(c.saws, c.motion);
    auto lanes = std::make_unique<SlotStackLanes>();
    random.runValues(*lanes, 0);
    float ratios[length];
    for (auto& ratio : ratios)
        ratio = random.pitch(0.9f, 1.1f);

    const auto renderIn = [&](const std::vector<int>& runs, SlotStack& stack, float* left, float* right) {
        int done = 0;
        for (const int n : runs)
        {
            stack.render(lanes->run(0, n, ratios + done), left + done, right + done);
            done += n;
        }
        ASSERT_EQ(done, length);
    };

    auto whole = start;
    float wholeL[length], wholeR[length];
    renderIn({length}, whole, wholeL, wholeR);

    const std::vector<std::vector<int>> splits = {
        {1, 63}, {3, 61}, std::vector<int>(8, 8), std::vector<int>(64, 1), {5, 2, 9, 31, 17}};
    for (const auto& runs : splits)
    {
        SCOPED_TRACE(std::to_string(runs.size()) + " runs, the first of " + std::to_string(runs[0]));
        auto split = start;
        float left[length], right[length];
        renderIn(runs, split, left, right);
        for (int k = 0; k < length; ++k)
        {
            ASSERT_EQ(left[k], wholeL[k]) << "sample " << k;
            ASSERT_EQ(right[k], wholeR[k]) << "sample " << k;
        }
        expectSameStacks(split, whole, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotStackSplit,
                         ::testing::Combine(::testing::ValuesIn(splitCases), ::testing::ValuesIn(everyInstructionSet)),
                         InstructionSetTestName());

// ---- The floor of the wrap correction ----

// A saw whose step is below 0.000001 goes uncorrected. Here every lane starts a cycle on a pass's
// last sample, where the pitch ratio drops far enough to take its step below the floor; before it
// no lane is near a wrap. The lanes sit on their targets and all sound, in one stack and across
// stacks, so each layout may test the steps once for the pass.
using SlotStackFloor = OnInstructionSet<InstructionSet>;

TEST_P(SlotStackFloor, AStepBelowTheFloorOnAPasssLastSampleGoesUncorrected)
{
    constexpr int length = 32;
    const auto settledSaws = [](int saws) {
        SlotStack s;
        for (size_t i = 0; i < (size_t) saws; ++i)
        {
            s.phase[i] = 1.0f / 32.0f;
            s.inc[i] = s.targetInc[i] = 1.0f / 32.0f;
            s.amp[i] = s.targetAmp[i] = 0.5f;
            s.panL[i] = s.targetPanL[i] = 0.5f;
            s.panR[i] = s.targetPanR[i] = 0.5f;
        }
        return s;
    };
    auto lanes = std::make_unique<SlotStackLanes>();
    for (size_t i = 0; i < (size_t) SlotStackLanes::pitchStride; ++i)
    {
        lanes->smoothCoef[i] = 0.1f;
        lanes->driftSmoothCoef[i] = 0.001f;
    }
    float ratios[length];
    for (int k = 0; k < length; ++k)
    {
        ratios[k] = k == length - 1 ? 0.00001f : 1.0f;
        lanes->pitch[(size_t) k].fill(ratios[k]);
    }
    // Lane sums of 0.25 * (2 * phase - 1), all exact: the phase is (k + 1) / 32 until it wraps to 0.
    const auto expected = [](int k, int saws) {
        const float saw = k == length - 1 ? -1.0f : 2.0f * (float) (k + 1) / 32.0f - 1.0f;
        return (float) saws * 0.25f * saw;
    };

    auto alone = settledSaws(SlotStack::lanes);
    float left[length], right[length];
    alone.render(lanes->run(0, length, ratios), left, right);
    for (int k = 0; k < length; ++k)
    {
        ASSERT_EQ(left[k], expected(k, SlotStack::lanes)) << "one stack, sample " << k;
        ASSERT_EQ(right[k], expected(k, SlotStack::lanes)) << "one stack, sample " << k;
    }

    std::vector<SlotStack> stacks(SlotStack::lanes, settledSaws(1));
    std::vector<SlotStack*> pointers;
    for (auto& stack : stacks)
        pointers.push_back(&stack);
    SlotStack::render(lanes->group(pointers.data(), (int) pointers.size(), length, Layout::slotAcrossStacks));
    for (int i = 0; i < (int) pointers.size(); ++i)
        for (int k = 0; k < length; ++k)
        {
            ASSERT_EQ(lanes->left(k, i), expected(k, 1)) << "stack " << i << ", sample " << k;
            ASSERT_EQ(lanes->right(k, i), expected(k, 1)) << "stack " << i << ", sample " << k;
        }
}

INSTANTIATE_TEST_SUITE_P(Sets, SlotStackFloor, ::testing::ValuesIn(everyInstructionSet), InstructionSetTestName());

// ---- Each saw against its plain form ----

// One saw of a stack on its targets, as the plain model has it: the step with its drift and pitch,
// then the saw.
struct PlainSaw
{
    float phase, inc, amp, panL, panR, drift, driftTarget;

    std::pair<float, float> next(float pitch, const SlotStackLanes& lanes, std::size_t i)
    {
        drift += (driftTarget - drift) * lanes.driftSmoothCoef[i];
        const float dt = std::min(inc * (1.0f + lanes.driftDepth[i] * (0.7f * drift + lanes.commonDrift[i])) * pitch, 0.499f);
        const float s = reference::polyBlepSaw(phase, dt);
        return {amp * s * panL, amp * s * panR};
    }
};

struct StepCase
{
    std::string name;
    float note, rate, pitch; // the saw's step is note * pitch / rate
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// The smallest steps make the correction's division largest: low notes at high rates, the pitch
// ratio at its lowest.
const StepCase stepCases[] = {
    {"20 Hz at 44.1 kHz", 20.0f, 44100.0f, 1.0f},       {"20 Hz at 96 kHz", 20.0f, 96000.0f, 1.0f},
    {"20 Hz at 192 kHz", 20.0f, 192000.0f, 1.0f},       {"5 Hz at 192 kHz", 20.0f, 192000.0f, 0.25f},
    {"5 Hz at 96 kHz", 20.0f, 96000.0f, 0.25f},         {"440 Hz at 48 kHz", 440.0f, 48000.0f, 1.0f},
    {"10 kHz at 44.1 kHz", 10000.0f, 44100.0f, 1.0f},   {"the highest step", 0.49f, 1.0f, 4.0f},
};

using SlotStackSaw = OnInstructionSet<std::tuple<StepCase, InstructionSet>>;

// Stacks of one sounding saw each, in a different slot of each, so that a sum is the saw's own
// product; on its targets, with drift. Each holds within a few units in the last place of the
// formula through at least one wrap, in every layout.
TEST_P(SlotStackSaw, EachSawFollowsThePlainFormula)
{
    constexpr int numStacks = 5, run = SlotStackLanes::maxRun;
    const auto& c = std::get<0>(GetParam());
    const float inc = std::min(c.note / c.rate, 0.49f);
    const int length = std::min(400000, (int) (1.5f / (inc * c.pitch)) + run);

    for (const auto layout : {Layout::stackAtATime, Layout::slotAcrossStacks})
    {
        SCOPED_TRACE(layout == Layout::stackAtATime ? "stack at a time" : "slots across stacks");
        RandomStacks random(7);
        auto lanes = std::make_unique<SlotStackLanes>();
        std::vector<SlotStack> stacks(numStacks);
        std::vector<SlotStack*> pointers;
        std::vector<PlainSaw> plain;
        for (int i = 0; i < numStacks; ++i)
        {
            random.runValues(*lanes, (size_t) i);
            const auto slot = (size_t) (3 * i % SlotStack::lanes);
            auto& s = stacks[(size_t) i];
            s.targetInc.fill(inc);
            s.inc = s.targetInc;
            s.targetPanL.fill(0.7071f);
            s.targetPanR.fill(0.7071f);
            s.panL[slot] = s.targetPanL[slot] = random.uniform(0.0f, 1.0f);
            s.panR[slot] = s.targetPanR[slot] = random.uniform(0.0f, 1.0f);
            s.panL = s.targetPanL;
            s.panR = s.targetPanR;
            s.amp[slot] = s.targetAmp[slot] = random.uniform(0.5f, 1.0f);
            // Each saw wraps within its first few hundred samples.
            s.phase[slot] = 1.0f - random.uniform(0.000001f, std::min(0.999f, 300.0f * inc * c.pitch));
            s.driftValue[slot] = random.uniform(-1.0f, 1.0f);
            s.driftTarget[slot] = random.uniform(-1.0f, 1.0f);
            plain.push_back({s.phase[slot], inc, s.amp[slot], s.panL[slot], s.panR[slot], s.driftValue[slot],
                             s.driftTarget[slot]});
            pointers.push_back(&s);
        }
        for (auto& row : lanes->pitch)
            row.fill(c.pitch);

        float worst = 0.0f;
        for (int done = 0; done < length; done += run)
        {
            SlotStack::render(lanes->group(pointers.data(), numStacks, run, layout));
            for (int k = 0; k < run; ++k)
                for (int i = 0; i < numStacks; ++i)
                {
                    const auto [left, right] = plain[(size_t) i].next(c.pitch, *lanes, (size_t) i);
                    worst = std::max({worst, std::abs(lanes->left(k, i) - left), std::abs(lanes->right(k, i) - right)});
                }
        }
        EXPECT_LE(worst, 2.0e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotStackSaw,
                         ::testing::Combine(::testing::ValuesIn(stepCases), ::testing::ValuesIn(everyInstructionSet)),
                         InstructionSetTestName());
} // namespace
