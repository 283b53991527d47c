// Frozen on purpose: a plain copy of the effect code as it sounded before the phasor oscillators,
// kept as the model the engine is compared against sample by sample. Never "fix" or modernise it
// to follow the engine; a difference found here is a difference in the engine.
#include "reference/ReferenceRoomReverb.h"

#include "reference/ReferenceEffectMath.h"
#include "reference/ReferenceSawSaturation.h"

#include <algorithm>
#include <cmath>

namespace reference
{
namespace
{
// Two forms of 2π: the double drives the sine modulators from double phases, and the float forms
// the one-pole coefficients in onePoleCoef.
constexpr double twoPi = 6.283185307179586;
constexpr float twoPiF = 6.2831855f;

// Modulation rates in Hz for the sixteen lines, all different, turned into phase increments per
// sample at the end of prepare.
constexpr double lineModHz[RoomReverb::numLines] = {0.17, 0.23, 0.29, 0.31, 0.37, 0.41, 0.43, 0.47,
                                                    0.53, 0.59, 0.61, 0.67, 0.71, 0.73, 0.79, 0.83};
// Early-reflection tap times in seconds; prepare rounds each to whole samples and holds it to
// 1..earlyMax.
constexpr double earlyTapSeconds[RoomReverb::numEarlyTaps] = {0.0031, 0.0053, 0.0087, 0.0119};
constexpr float earlyTapGains[RoomReverb::numEarlyTaps] = {0.55f, 0.34375f, 0.25f, 0.19642857f};

// Sampled at size 0, 0.2, 0.4, 0.6, 0.8 and 1.
constexpr float rt60Table[6] = {0.271f, 0.48f, 0.759f, 1.156f, 1.606f, 2.32f};
// Wet gain per size, looked up like rt60Table and multiplied into targetWet; it falls as size
// grows.
constexpr float wetNormTable[6] = {4.396f, 3.868f, 3.462f, 3.139f, 2.932f, 2.758f};

// Trial division that restarts on every hit: a divisor found moves n up by one, and divisor = 1
// makes the loop's ++ start again at 2. Example: 64 goes to 65, which 5 divides, then 66, then 67,
// which passes every divisor up to 8 and is returned.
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

// Piecewise-linear lookup over points at size 0, 0.2 … 1. i is capped at 4, so size 1 uses the
// last segment with fraction 1. Example: size 0.5 gives x = 2.5 and i = 2, so rt60 = 0.759 +
// (1.156 − 0.759) × 0.5 ≈ 0.958 s.
float interpolateBySize(const float (&table)[6], float size) noexcept
{
    const float x = 5.0f * EffectMath::limit(size, 0.0f, 1.0f);
    const int i = std::min((int) x, 4);
    return table[i] + (table[i + 1] - table[i]) * (x - (float) i);
}

// Each call moves value by the fraction coef of its remaining distance to target.
void smooth(float& value, float target, float coef) noexcept { value += (target - value) * coef; }

// Phase in cycles 0..1; one subtraction is enough because every increment here is far below 1.
void advancePhase(double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
}
} // namespace

void RoomReverb::prepare(double newSampleRate)
{
    // An infinite rate would size the buffers from out-of-range integers.
    const double fs = (std::isfinite(newSampleRate) && newSampleRate > 8000.0) ? newSampleRate : 8000.0;
    sampleRate = fs;
    // The largest line modulation is 1.2 ms in samples, for example 57.6 samples at 48000 Hz.
    maxModDepth = (float) (0.0012 * fs);

    // Spare room past the nominal length keeps a read delay of length plus full depth inside
    // readDelayed's size − 2 limit.
    const int lineRoom = (int) std::ceil(maxModDepth) + 8;
    int previous = 0;
    for (int k = 0; k < numLines; ++k)
    {
        const int c = std::max(64, roundToInt(std::pow(3.142857142857143, k / 15.0) * 14.0 * 0.001 * fs));
        int p = nextPrimeAtOrAbove(c);
        // Lengths must be distinct and rising primes, so two lines rounded to the same prime move
        // the later one to the next prime up.
        if (p <= previous)
            p = nextPrimeAtOrAbove(previous + 1);
        previous = p;
        lineLength[(size_t) k] = p;
        lineBufferSize[(size_t) k] = p + lineRoom;
        lines[(size_t) k].assign((size_t) lineBufferSize[(size_t) k], 0.0f);
        writePos[(size_t) k] = 0;
    }

    // Diffuser delay times in ms and modulation rates in Hz, one of each per stage.
    constexpr double apMs[numDiffusers] = {3.3, 5.1, 7.3, 11.3};
    constexpr double apHz[numDiffusers] = {0.71, 0.97, 1.31, 1.53};
    // Diffuser modulation is 0.3 ms deep; the room of ceil(depth) + 6 keeps the deepest modulated
    // read under the size − 2 limit.
    diffuserModDepth = (float) (0.0003 * fs);
    const int diffuserRoom = (int) std::ceil(diffuserModDepth) + 6;
    for (int j = 0; j < numDiffusers; ++j)
    {
        const auto jj = (size_t) j;
        // 0.6 times the listed time, at least 8 samples, then raised to a prime. Example: 3.3 ms
        // at 48000 Hz gives 95.04, rounded to 95, then 96, then the prime 97.
        diffuserLength[jj] = nextPrimeAtOrAbove(std::max(8, roundToInt(0.6 * apMs[j] * 0.001 * fs)));
        diffusers[jj].assign((size_t) (diffuserLength[jj] + diffuserRoom), 0.0f);
        diffuserPos[jj] = 0;
        // The stages start 0.31 cycles apart; reset leaves these phases alone, so only prepare
        // restarts them.
        diffuserPhase[jj] = 0.31 * j;
        diffuserPhaseInc[jj] = apHz[j] / fs;
    }

    // Room for 60 ms of predelay; setParameters holds targetPredelay to size − 4.
    const int predelayMax = std::max(1, roundToInt(0.06 * fs));
    predelayBuffer.assign((size_t) (predelayMax + 4), 0.0f);

    const int earlyMax = std::max(1, roundToInt(0.03 * fs));
    earlyBuffer.assign((size_t) (earlyMax + 4), 0.0f);
    for (int t = 0; t < numEarlyTaps; ++t)
    {
        // Held to 1..earlyMax, so a tap never reads the slot written for the current sample and
        // never reaches beyond the earlyMax + 4 buffer.
        earlyTaps[(size_t) t] = std::clamp(roundToInt(fs * earlyTapSeconds[t]), 1, earlyMax);
        // The table gains replace the member defaults declared in the class.
        earlyGains[(size_t) t] = earlyTapGains[t];
    }

    for (int k = 0; k < numLines; ++k)
        modPhaseInc[(size_t) k] = lineModHz[k] / fs;

    const float fsf = (float) fs;
    // Smoothing time constant of 20 ms: per sample, coef = 1 − exp(−1 / (0.02 fs)); predelay
    // glides with the slower 150 ms constant.
    smoothCoef = 1.0f - std::exp(-1.0f / (0.02f * fsf));
    predelaySmoothCoef = 1.0f - std::exp(-1.0f / (0.15f * fsf));

    // Clearing the flag makes the next setParameters snap every smoothed value, and until then
    // processStereo passes blocks through.
    initialised = false;
    reset();
}

// Cutoff held to 10 Hz..0.45 fs, then the exact one-pole coefficient 1 − exp(−2π fc / fs).
// Example: 140 Hz at 48000 Hz gives about 0.0182.
float RoomReverb::onePoleCoef(float hz) const noexcept
{
    const float fsf = (float) sampleRate;
    const float fc = std::max(std::min(hz, 0.45f * fsf), 10.0f);
    return 1.0f - std::exp(-twoPiF * fc / fsf);
}

void RoomReverb::setParameters(float size, float mix) noexcept
{
    if (!isPrepared())
        return;

    const float s = EffectMath::limit(size, 0.0f, 1.0f);
    const float m = EffectMath::limit(mix, 0.0f, 1.0f);
    const float fsf = (float) sampleRate;

    const float rt60 = nominalRt60(s);
    // Damping falls from 7650 Hz at size 0 to 5525 Hz at size 1.
    const float dampHz = (9000.0f - 2500.0f * s) * 0.85f;
    targetHighpassCoef = onePoleCoef(140.0f + 40.0f * s);

    for (int k = 0; k < numLines; ++k)
    {
        const auto kk = (size_t) k;
        // Damping frequencies scattered over ±25 % in an interleaved order, and decay times
        // ±12 % from the shortest line to the longest.
        const int a = (5 * k) & 15;
        // a = 5k mod 16 visits each of 0..15 once, because 5 is odd. The spread therefore covers
        // −25 %..+25 % in a scattered order; for example k = 1 gives a = 5 and a spread of about
        // −8.3 %.
        const float spread = 0.25f * (2.0f * (float) a / 15.0f - 1.0f);
        const float t = rt60 * (1.0f + 0.12f * (2.0f * (float) k / 15.0f - 1.0f));
        // Gain per pass so that a line drops 60 dB in t seconds. Example: 673 samples at 48000 Hz
        // is 0.0140 s; with t = 0.88 × 0.958 ≈ 0.843 s this gives 10^(−0.0499) ≈ 0.891.
        const float g = std::pow(10.0f, -3.0f * ((float) lineLength[kk] / fsf) / t);
        // Capped at 0.999. NaN fails g > 0 and gives 0, as does an underflow.
        targetFeedback[kk] = g > 0.0f ? std::min(g, 0.999f) : 0.0f;
        targetDamp[kk] = onePoleCoef((1.0f + spread) * dampHz);
    }

    const double predelayLimit = (double) predelayBuffer.size() - 4.0;
    // Predelay runs from 10 ms at size 0 to 35 ms at size 1, in samples, held to 1..buffer size −
    // 4.
    targetPredelay = (float) std::clamp(sampleRate * (0.01 + 0.025 * (double) s), 1.0, predelayLimit);
    targetModDepth = (0.35f + 0.65f * s) * maxModDepth;
    targetEarlyLevel = 0.08f + 0.2f * s;
    targetWidth = 0.9f + 0.1f * s;
    targetDrive = 1.0f + 0.4f * s;
    // cos² + sin² = 1 keeps dry and unnormalised wet at constant power. At mix 1, dry stays near
    // 0.896 and wet is about 0.444 times the normalisation.
    targetDry = std::cos(0.46f * m);
    targetWet = std::sin(0.46f * m) * wetNormalisation(s);

    if (!initialised)
    {
        feedback = targetFeedback;
        damp = targetDamp;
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

// Four allpass stages in series. Each reads its delayed value, outputs y = delayed − 0.4x, stores
// x + 0.4y and passes y on; reading before writing keeps the current input out of its own read.
float RoomReverb::diffuse(float x) noexcept
{
    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
    {
        advancePhase(diffuserPhase[j], diffuserPhaseInc[j]);
        // Stage delay swings ± diffuserModDepth around its prime length.
        const float d = (float) diffuserLength[j] + (float) std::sin(twoPi * diffuserPhase[j]) * diffuserModDepth;
        auto& buffer = diffusers[j];
        const int size = (int) buffer.size();
        const float y = EffectMath::readDelayed(buffer.data(), size, diffuserPos[j], d) - 0.4f * x;
        buffer[(size_t) diffuserPos[j]] = x + 0.4f * y;
        if (++diffuserPos[j] >= size)
            diffuserPos[j] = 0;
        x = y;
    }
    return x;
}

float RoomReverb::earlyReflections(float diffused) noexcept
{
    const int size = (int) earlyBuffer.size();
    // The write comes first, and every tap reads 1..earlyMax samples back.
    earlyBuffer[(size_t) earlyPos] = diffused;
    float e = 0.0f;
    for (size_t t = 0; t < (size_t) numEarlyTaps; ++t)
    {
        int index = earlyPos - earlyTaps[t];
        if (index < 0)
            index += size;
        e += earlyBuffer[(size_t) index] * earlyGains[t];
    }
    if (++earlyPos >= size)
        earlyPos = 0;
    return e;
}

void RoomReverb::processStereo(float* left, float* right, int numSamples) noexcept
{
    // With a null left, an empty block, or no settings since prepare, the audio and every state
    // are left untouched.
    if (left == nullptr || numSamples <= 0 || !initialised)
        return;

    const int predelaySize = (int) predelayBuffer.size();

    for (int n = 0; n < numSamples; ++n)
    {
        for (size_t k = 0; k < (size_t) numLines; ++k)
        {
            // All smoothing advances once per sample, before any of the values are used.
            smooth(feedback[k], targetFeedback[k], smoothCoef);
            smooth(damp[k], targetDamp[k], smoothCoef);
        }
        smooth(highpassCoef, targetHighpassCoef, smoothCoef);
        smooth(modDepth, targetModDepth, smoothCoef);
        smooth(earlyLevel, targetEarlyLevel, smoothCoef);
        smooth(width, targetWidth, smoothCoef);
        smooth(drive, targetDrive, smoothCoef);
        smooth(dry, targetDry, smoothCoef);
        smooth(wet, targetWet, smoothCoef);
        smooth(predelay, targetPredelay, predelaySmoothCoef);

        const float xL = left[n];
        const float xR = right != nullptr ? right[n] : xL;

        // Predelay runs on the mono sum. The delay is at least 1, so the sample just written is
        // not read back.
        predelayBuffer[(size_t) predelayPos] = (xL + xR) * 0.5f;
        const float delayed = EffectMath::readDelayed(predelayBuffer.data(), predelaySize, predelayPos, predelay);
        if (++predelayPos >= predelaySize)
            predelayPos = 0;

        const float diffused = diffuse(delayed);
        const float early = earlyReflections(diffused) * earlyLevel;
        // The same injection enters every line, with sign alternating by line in the write loop
        // below.
        const float injection = 0.2121f * (diffused + early);

        std::array<float, numLines> v;
        for (size_t k = 0; k < (size_t) numLines; ++k)
        {
            advancePhase(modPhase[k], modPhaseInc[k]);
            const float target = (float) lineLength[k] + (float) std::sin(twoPi * modPhase[k]) * modDepth;
            // The read delay glides toward the modulated target; reset starts it at the nominal
            // length.
            smooth(readDelay[k], target, smoothCoef);
            v[k] = EffectMath::readDelayed(lines[k].data(), lineBufferSize[k], writePos[k], readDelay[k]);
        }

        // Fast Walsh-Hadamard transform; the 0.25 makes it orthonormal, so the mixing neither
        // gains nor loses energy.
        for (size_t h = 1; h < (size_t) numLines; h *= 2)
            for (size_t i = 0; i < (size_t) numLines; i += 2 * h)
                for (size_t j = i; j < i + h; ++j)
                {
                    const float a = v[j];
                    const float b = v[j + h];
                    v[j] = a + b;
                    v[j + h] = a - b;
                }
        for (auto& value : v)
            value *= 0.25f;

        float even = 0.0f;
        float odd = 0.0f;
        for (size_t k = 0; k < (size_t) numLines; ++k)
        {
            // One-pole low-pass damping, then a one-pole high-pass formed by subtracting a second
            // smoothed copy.
            dampState[k] += (v[k] - dampState[k]) * damp[k];
            highpassState[k] += (dampState[k] - highpassState[k]) * highpassCoef;
            const float highpassed = dampState[k] - highpassState[k];
            // Scaled by drive into saturate, divided by drive again, then scaled by the line's
            // feedback gain.
            const float y = saturate(highpassed * drive) / drive * feedback[k];
            // Opposite injection polarity on odd lines keeps the two halves decorrelated.
            const bool isEven = (k & 1) == 0;
            // The write goes to writePos, the point that this sample's read measured readDelay
            // samples behind.
            lines[k][(size_t) writePos[k]] = isEven ? y + injection : y - injection;
            (isEven ? even : odd) += v[k];
            if (++writePos[k] >= lineBufferSize[k])
                writePos[k] = 0;
        }

        // Even and odd line sums form mid and side; width scales only the side.
        const float mid = 0.35355338f * (even + odd);
        const float side = 0.35355338f * (even - odd);
        const float wetL = 0.5f * mid + 0.5f * side * width;
        const float wetR = 0.5f * mid - 0.5f * side * width;
        // Overwrites the input in place.
        left[n] = xL * dry + wetL * wet;
        if (right != nullptr)
            right[n] = xR * dry + wetR * wet;
    }
}

// Clears buffers, positions and filter states only; targets, smoothed gains and diffuser phases
// carry on.
void RoomReverb::reset() noexcept
{
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        std::fill(lines[k].begin(), lines[k].end(), 0.0f);
        writePos[k] = 0;
        readDelay[k] = (float) lineLength[k];
        dampState[k] = 0.0f;
        highpassState[k] = 0.0f;
        // Line modulators start staggered by 1/16 cycle each.
        modPhase[k] = (double) k / numLines;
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
} // namespace reference
