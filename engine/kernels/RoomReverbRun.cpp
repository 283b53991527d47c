#include "engine/RoomReverb.h"

#include "engine/EffectMath.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set. The stages
// of a run are plain loops over its samples, which the compiler turns into vector code for the set
// of each build; Arch only names that set.

namespace
{
void smooth(float& value, float target, float coef) noexcept { value += (target - value) * coef; }

// Writes n values into a circular buffer from `pos` on; n is at most the buffer size, so the run
// wraps at most once and goes as two plain copies.
void writeCircular(float* buffer, int size, int pos, const float* values, int n) noexcept
{
    const int first = std::min(n, size - pos);
    std::copy(values, values + first, buffer + pos);
    std::copy(values + first, values + n, buffer);
}

int advanced(int pos, int n, int size) noexcept { return pos + n < size ? pos + n : pos + n - size; }
} // namespace

template <class Arch>
void RoomReverb::smoothSettings(Run& run, int n) noexcept
{
    // The smoothed settings and the diffusers' modulation are recurrences from one sample to the
    // next; they go in one loop so that their chains overlap, on local copies that the stores into
    // the run cannot touch, so they stay in registers.
    float hp = highpassCoef, depth = modDepth, early = earlyLevel, wide = width, drv = drive, dryGain = dry,
          wetGain = wet, delay = predelay;
    auto phase = diffuserPhase;
    auto mod = diffuserMod;
    for (int m = 0; m < n; ++m)
    {
        const auto i = (size_t) m;
        smooth(hp, targetHighpassCoef, smoothCoef);
        smooth(depth, targetModDepth, smoothCoef);
        smooth(early, targetEarlyLevel, smoothCoef);
        smooth(wide, targetWidth, smoothCoef);
        smooth(drv, targetDrive, smoothCoef);
        smooth(dryGain, targetDry, smoothCoef);
        smooth(wetGain, targetWet, smoothCoef);
        smooth(delay, targetPredelay, predelaySmoothCoef);
        run.highpassCoef[i] = hp;
        run.modDepth[i] = depth;
        run.earlyLevel[i] = early;
        run.width[i] = wide;
        run.drive[i] = drv;
        run.dry[i] = dryGain;
        run.wet[i] = wetGain;
        run.predelay[i] = delay;

        for (size_t j = 0; j < (size_t) numDiffusers; ++j)
            advanceCycles(phase[j], diffuserPhaseInc[j]);
        mod.advance();
        for (size_t j = 0; j < (size_t) numDiffusers; ++j)
            run.diffuserDelay[j][i] = (float) diffuserLength[j] + (float) mod.sine(j) * diffuserModDepth;
    }
    highpassCoef = hp;
    modDepth = depth;
    earlyLevel = early;
    width = wide;
    drive = drv;
    dry = dryGain;
    wet = wetGain;
    predelay = delay;
    diffuserPhase = phase;
    diffuserMod = mod;
}

template <class Arch>
void RoomReverb::delayInput(Run& run, const float* left, const float* right, int n) noexcept
{
    // Every read reaches back further than the run is long, and not so far that a later sample of
    // the run overwrites it, so the whole run goes in first.
    std::array<float, maxRun> in;
    for (int m = 0; m < n; ++m)
    {
        const float xL = left[m];
        const float xR = right != nullptr ? right[m] : xL;
        in[(size_t) m] = (xL + xR) * 0.5f;
    }
    const int size = (int) predelayBuffer.size();
    writeCircular(predelayBuffer.data(), size, predelayPos, in.data(), n);
    for (int m = 0; m < n; ++m)
        run.signal[(size_t) m] = EffectMath::readDelayed(predelayBuffer.data(), size, advanced(predelayPos, m, size),
                                                         run.predelay[(size_t) m]);
    predelayPos = advanced(predelayPos, n, size);
}

template <class Arch>
void RoomReverb::diffuse(Run& run, int n) noexcept
{
    // Each allpass reads only samples from before the run, so it takes the whole run at once:
    // all its reads, then all its writes.
    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
    {
        float* buffer = diffusers[j].data();
        const int size = (int) diffusers[j].size();
        const int pos = diffuserPos[j];
        std::array<float, maxRun> y, written;
        for (int m = 0; m < n; ++m)
        {
            const auto i = (size_t) m;
            const auto tap = EffectMath::locateDelayed(size, advanced(pos, m, size), run.diffuserDelay[j][i]);
            y[i] = EffectMath::readAt(buffer, tap) - 0.4f * run.signal[i];
            written[i] = run.signal[i] + 0.4f * y[i];
        }
        writeCircular(buffer, size, pos, written.data(), n);
        std::copy(y.begin(), y.begin() + n, run.signal.begin());
        diffuserPos[j] = advanced(pos, n, size);
    }
}

template <class Arch>
void RoomReverb::addEarlyReflections(Run& run, int n) noexcept
{
    // The run goes in first: the buffer outreaches the furthest tap by more than a run, so no
    // sample a tap reads is overwritten before the read.
    const int size = (int) earlyBuffer.size();
    writeCircular(earlyBuffer.data(), size, earlyPos, run.signal.data(), n);
    for (int m = 0; m < n; ++m)
    {
        const auto i = (size_t) m;
        const int at = advanced(earlyPos, m, size);
        float e = 0.0f;
        for (size_t t = 0; t < (size_t) numEarlyTaps; ++t)
        {
            int index = at - earlyTaps[t];
            index += index < 0 ? size : 0;
            e += earlyBuffer[(size_t) index] * earlyGains[t];
        }
        run.injection[i] = 0.2121f * (run.signal[i] + e * run.earlyLevel[i]);
    }
    earlyPos = advanced(earlyPos, n, size);
}

template <class Arch>
void RoomReverb::processRunWith(float* left, float* right, int n) noexcept
{
    Run run;
    smoothSettings<Arch>(run, n);
    delayInput<Arch>(run, left, right, n);
    diffuse<Arch>(run, n);
    addEarlyReflections<Arch>(run, n);
    DelayNetwork::Run lines;
    lines.numSamples = n;
    lines.modDepth = run.modDepth.data();
    lines.highpassCoef = run.highpassCoef.data();
    lines.drive = run.drive.data();
    lines.injection = run.injection.data();
    lines.smoothCoef = smoothCoef;
    lines.even = run.even.data();
    lines.odd = run.odd.data();
    network.renderWith<Arch>(lines);
    for (int m = 0; m < n; ++m)
    {
        const auto i = (size_t) m;
        const float mid = 0.35355338f * (run.even[i] + run.odd[i]);
        const float side = 0.35355338f * (run.even[i] - run.odd[i]);
        const float wetL = 0.5f * mid + 0.5f * side * run.width[i];
        const float wetR = 0.5f * mid - 0.5f * side * run.width[i];
        left[m] = left[m] * run.dry[i] + wetL * run.wet[i];
        if (right != nullptr)
            right[m] = right[m] * run.dry[i] + wetR * run.wet[i];
    }
}

TOVAK_VECTOR_KERNEL(void, RoomReverb::processRunWith, (float*, float*, int) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

void RoomReverb::processRun(float* left, float* right, int n) noexcept
{
    (this->*TOVAK_ACTIVE_KERNEL(RoomReverb::processRunWith))(left, right, n);
}

#endif
