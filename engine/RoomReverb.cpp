/*
 * Drives the room reverb outside its vector kernels. `prepare` sizes every buffer for the rate and
 * picks the run length. `setParameters` turns size and mix into per-line feedback and damping
 * targets plus the other smoothed targets, and snaps them on its first call after `prepare`.
 * `processStereo` restarts the modulation phasors and cuts each block into runs for `processRun`.
 * `reset` zeroes all delay and filter state, so `prepare` has to come first and `setParameters`
 * before audio is changed.
 */
#include "engine/RoomReverb.h"

#include "engine/DspConstants.h"
#include "engine/EffectMath.h"
#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{

// Per-line modulation rates in Hz; `prepare` turns them into phase increments per sample.
constexpr double lineModHz[RoomReverb::numLines] = {0.17, 0.23, 0.29, 0.31, 0.37, 0.41, 0.43, 0.47,
                                                    0.53, 0.59, 0.61, 0.67, 0.71, 0.73, 0.79, 0.83};
constexpr double earlyTapSeconds[RoomReverb::numEarlyTaps] = {0.0031, 0.0053, 0.0087, 0.0119};
// `prepare` copies these into `earlyGains`, replacing that member's initial values.
constexpr float earlyTapGains[RoomReverb::numEarlyTaps] = {0.55f, 0.34375f, 0.25f, 0.19642857f};

// Sampled at size 0, 0.2, 0.4, 0.6, 0.8 and 1.
constexpr float rt60Table[6] = {0.271f, 0.48f, 0.759f, 1.156f, 1.606f, 2.32f};
// Sampled at the same six sizes as `rt60Table`.
constexpr float wetNormTable[6] = {4.396f, 3.868f, 3.462f, 3.139f, 2.932f, 2.758f};

// Trial division that moves on to n + 1 and restarts at divisor 2 whenever a factor turns up, e.g.
// 64 → 65 (5) → 66 (2) → 67. Values below 4 come back unchanged, which the callers' minimums of 64
// and 8 keep out of play.
int nextPrimeAtOrAbove(int n)
{
    for (int divisor = 2; divisor * divisor <= n; ++divisor)
    {
        if (n % divisor == 0)
        {
            ++n;
            divisor = 1;
        }
    }
    return n;
}

int roundToInt(double x) { return (int) std::round(x); }

// Linear interpolation over five segments; capping i at 4 makes size 1 land exactly on table[5].
// For size 0.5, x = 2.5, i = 2, rt60 = 0.759 + 0.397 × 0.5 ≈ 0.958 s.
float interpolateBySize(const float (&table)[6], float size) noexcept
{
    const float x = 5.0f * EffectMath::limit(size, 0.0f, 1.0f);
    const int i = std::min((int) x, 4);
    return table[i] + (table[i + 1] - table[i]) * (x - (float) i);
}

} // namespace

void RoomReverb::prepare(double newSampleRate)
{
    // An infinite rate would size the buffers from out-of-range integers.
    const double fs = (std::isfinite(newSampleRate) && newSampleRate > 8000.0) ? newSampleRate : 8000.0;
    sampleRate = fs;
    // 1.2 ms of modulation in samples, e.g. 57.6 at 48 kHz.
    maxModDepth = (float) (0.0012 * fs);

    const int lineRoom = (int) std::ceil(maxModDepth) + 8;
    int previous = 0;
    for (int k = 0; k < numLines; ++k)
    {
        const int c = std::max(64, roundToInt(std::pow(3.142857142857143, k / 15.0) * 14.0 * 0.001 * fs));
        int p = nextPrimeAtOrAbove(c);
        // Keeps lengths strictly ascending and distinct when rounding at low rates collapses
        // neighbours.
        if (p <= previous)
            p = nextPrimeAtOrAbove(previous + 1);
        previous = p;
        const auto kk = (size_t) k;
        network.length[kk] = p;
        network.size[kk] = p + lineRoom;
        network.readLimit[kk] = (float) (network.size[kk] - 2);
        // Every line lives in one shared buffer, packed back to back.
        network.start[kk] = k == 0 ? 0 : network.start[kk - 1] + network.size[kk - 1];
    }
    network.buffer.assign((size_t) (network.start[numLines - 1] + network.size[numLines - 1]), 0.0f);

    constexpr double apMs[numDiffusers] = {3.3, 5.1, 7.3, 11.3};
    constexpr double apHz[numDiffusers] = {0.71, 0.97, 1.31, 1.53};
    diffuserModDepth = (float) (0.0003 * fs);
    const int diffuserRoom = (int) std::ceil(diffuserModDepth) + 6;
    for (int j = 0; j < numDiffusers; ++j)
    {
        const auto jj = (size_t) j;
        // 60 % of the nominal time, made prime: 3.3 ms at 48 kHz gives 95.04 → 95 → 97.
        diffuserLength[jj] = nextPrimeAtOrAbove(std::max(8, roundToInt(0.6 * apMs[j] * 0.001 * fs)));
        diffusers[jj].assign((size_t) (diffuserLength[jj] + diffuserRoom), 0.0f);
        diffuserPos[jj] = 0;
        diffuserPhase[jj] = 0.31 * j;
        diffuserPhaseInc[jj] = apHz[j] / fs;
        diffuserMod.setStep(jj, diffuserPhaseInc[jj]);
    }

    // Up to 60 ms; the 4 extra samples are the margin that `setParameters` keeps clear when
    // clamping `targetPredelay`.
    const int predelayMax = std::max(1, roundToInt(0.06 * fs));
    predelayBuffer.assign((size_t) (predelayMax + 4), 0.0f);

    const int earlyMax = std::max(1, roundToInt(0.03 * fs));
    earlyBuffer.assign((size_t) (earlyMax + 4), 0.0f);
    for (int t = 0; t < numEarlyTaps; ++t)
    {
        earlyTaps[(size_t) t] = std::clamp(roundToInt(fs * earlyTapSeconds[t]), 1, earlyMax);
        earlyGains[(size_t) t] = earlyTapGains[t];
    }

    for (int k = 0; k < numLines; ++k)
    {
        network.modPhaseInc[(size_t) k] = lineModHz[k] / fs;
        network.modulation.setStep((size_t) k, network.modPhaseInc[(size_t) k]);
    }

    const float fsf = (float) fs;
    smoothCoef = OnePole::coefficient(0.02f, fsf);
    predelaySmoothCoef = OnePole::coefficient(0.15f, fsf);

    // A run is no longer than the shortest delay anything can read at (less one for rounding), and
    // short enough that the predelay's and the early buffer's furthest reads outreach it.
    float shortestDelay = std::min((float) network.length[0] - maxModDepth, (float) (0.01 * fs));
    for (int length : diffuserLength)
        shortestDelay = std::min(shortestDelay, (float) length - diffuserModDepth);
    // 0.035 s is the longest predelay `setParameters` can ask for (0.01 + 0.025). At 48 kHz this
    // leaves 2884 − 1680 − 1 = 1203 samples of room.
    const int predelayRoom = predelayMax + 4 - (int) std::ceil(0.035 * fs) - 1;
    const int earlyRoom = earlyMax + 4 - *std::max_element(earlyTaps.begin(), earlyTaps.end());
    runLength = std::clamp(std::min({(int) shortestDelay - 1, predelayRoom, earlyRoom}), 1, maxRun);

    // Makes the next `setParameters` snap all smoothed values instead of gliding.
    initialised = false;
    reset();
}

float RoomReverb::onePoleCoef(float hz) const noexcept
{
    const float fsf = (float) sampleRate;
    // Cutoff held to 10 Hz .. 0.45·fs before the one-pole coefficient 1 − exp(−2π·fc/fs).
    const float fc = std::max(std::min(hz, 0.45f * fsf), 10.0f);
    return 1.0f - std::exp(-DspConstants::twoPiF * fc / fsf);
}

void RoomReverb::setParameters(float size, float mix) noexcept
{
    if (!isPrepared())
        return;

    const float s = EffectMath::limit(size, 0.0f, 1.0f);
    const float m = EffectMath::limit(mix, 0.0f, 1.0f);
    const float fsf = (float) sampleRate;

    const float rt60 = nominalRt60(s);
    // Falls from 7650 Hz at size 0 to 5525 Hz at size 1.
    const float dampHz = (9000.0f - 2500.0f * s) * 0.85f;
    targetHighpassCoef = onePoleCoef(140.0f + 40.0f * s);

    for (int k = 0; k < numLines; ++k)
    {
        const auto kk = (size_t) k;
        // Damping frequencies scattered over ±25 % in an interleaved order, and decay times
        // ±12 % from the shortest line to the longest.
        const int a = (5 * k) & 15;
        // Because 5 is odd, 5k mod 16 visits each of 0..15 once, so neighbouring lines get
        // well-separated spreads between −0.25 and +0.25.
        const float spread = 0.25f * (2.0f * (float) a / 15.0f - 1.0f);
        const float t = rt60 * (1.0f + 0.12f * (2.0f * (float) k / 15.0f - 1.0f));
        const float g = std::pow(10.0f, -3.0f * ((float) network.length[kk] / fsf) / t);
        network.targetFeedback[kk] = g > 0.0f ? std::min(g, 0.999f) : 0.0f;
        network.targetDamp[kk] = onePoleCoef((1.0f + spread) * dampHz);
    }

    const double predelayLimit = (double) predelayBuffer.size() - 4.0;
    targetPredelay = (float) std::clamp(sampleRate * (0.01 + 0.025 * (double) s), 1.0, predelayLimit);
    targetModDepth = (0.35f + 0.65f * s) * maxModDepth;
    targetEarlyLevel = 0.08f + 0.2f * s;
    targetWidth = 0.9f + 0.1f * s;
    targetDrive = 1.0f + 0.4f * s;
    // Equal-power style pair over 0..0.46 rad: at full mix dry is still cos 0.46 ≈ 0.90.
    targetDry = std::cos(0.46f * m);
    targetWet = std::sin(0.46f * m) * wetNormalisation(s);

    // First settings after `prepare` are applied at once, so the first block does not ramp from
    // stale defaults.
    if (!initialised)
    {
        network.feedback = network.targetFeedback;
        network.damp = network.targetDamp;
        highpassCoef = targetHighpassCoef;
        predelay = targetPredelay;
        modDepth = targetModDepth;
        earlyLevel = targetEarlyLevel;
        width = targetWidth;
        drive = targetDrive;
        dry = targetDry;
        wet = targetWet;
        initialised = true;
    }
}

float RoomReverb::nominalRt60(float size) noexcept { return interpolateBySize(rt60Table, size); }

float RoomReverb::wetNormalisation(float size) noexcept { return interpolateBySize(wetNormTable, size); }


void RoomReverb::processStereo(float* left, float* right, int numSamples) noexcept
{
    // Until `setParameters` has run, the block is left untouched.
    if (left == nullptr || numSamples <= 0 || !initialised)
        return;

    // The modulation sines come from phasors that start each block exactly on the phases.
    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
        diffuserMod.restart(j, diffuserPhase[j]);
    for (size_t k = 0; k < (size_t) numLines; ++k)
        network.modulation.restart(k, network.modPhase[k]);

    // Each run is at most `runLength` samples and the last takes the remainder, e.g. 512 samples
    // at 100 per run give five runs of 100 and one of 12.
    for (int start = 0; start < numSamples; start += runLength)
        processRun(left + start, right != nullptr ? right + start : nullptr, std::min(runLength, numSamples - start));
}

void RoomReverb::reset() noexcept
{
    std::fill(network.buffer.begin(), network.buffer.end(), 0.0f);
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        network.writePos[k] = 0;
        network.readDelay[k] = (float) network.length[k];
        network.dampState[k] = 0.0f;
        network.highpassState[k] = 0.0f;
        // Line modulation phases start evenly staggered over one cycle.
        network.modPhase[k] = (double) k / numLines;
    }
    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
    {
        std::fill(diffusers[j].begin(), diffusers[j].end(), 0.0f);
        diffuserPos[j] = 0;
    }
    std::fill(predelayBuffer.begin(), predelayBuffer.end(), 0.0f);
    std::fill(earlyBuffer.begin(), earlyBuffer.end(), 0.0f);
    predelayPos = 0;
    earlyPos = 0;
}
