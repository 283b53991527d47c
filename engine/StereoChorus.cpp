#include "engine/StereoChorus.h"

#include "engine/DspConstants.h"
#include "engine/EffectMath.h"
#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float modulationSeconds = 0.0045f;
} // namespace

void StereoChorus::prepare(double newSampleRate)
{
    // An infinite rate would size the buffers from an out-of-range integer.
    sampleRate = (std::isfinite(newSampleRate) && newSampleRate > 1.0) ? newSampleRate : 1.0;
    bufferSize = (int) (0.05 * sampleRate) + 8;
    bufL.assign((size_t) bufferSize, 0.0f);
    bufR.assign((size_t) bufferSize, 0.0f);
    smoothCoef = OnePole::coefficient(0.02f, (float) sampleRate);
    for (std::size_t k = 0; k < numTaps; ++k)
    {
        tapTurnCos[k] = std::cos(DspConstants::twoPi * (double) tapPhase[k]);
        tapTurnSin[k] = std::sin(DspConstants::twoPi * (double) tapPhase[k]);
    }
    writePos = 0;
    lfoPhase = 0.0f;
    smoothedRate = targetRate;
    smoothedDepth = targetDepth;
    smoothedMix = targetMix;
}

void StereoChorus::setParameters(float rate, float depth, float mix) noexcept
{
    // An infinite rate would turn the smoothed rate and then the LFO phase into NaN for good.
    targetRate = (std::isfinite(rate) && rate > 0.01f) ? rate : 0.01f;
    targetDepth = EffectMath::limit(depth, 0.0f, 1.0f);
    targetMix = EffectMath::limit(mix, 0.0f, 1.0f);
}

void StereoChorus::process(float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0 || left == nullptr || bufferSize == 0)
        return;

    // The rate glides monotonically toward its target, so no step of this block is larger than
    // the larger of the two (plus a rounding of the float phase).
    const double largestStep = (double) std::max(smoothedRate, targetRate) / (float) sampleRate + 1e-6;
    const bool smallSteps = largestStep <= Lfo::maxSmallStep;
    Lfo lfo;
    lfo.restart(0, (double) lfoPhase);

    for (int start = 0; start < numSamples; start += maxRun)
    {
        const int n = std::min(maxRun, numSamples - start);
        Run run;
        advanceLfo(run, n, smallSteps, lfo);
        locateTaps(run, n);
        mixTaps(run, left + start, right != nullptr ? right + start : nullptr, n);
    }
}

void StereoChorus::advanceLfo(Run& run, int n, bool smallSteps, Lfo& lfo) noexcept
{
    // Worked on local copies, which the compiler keeps in registers.
    const float fsf = (float) sampleRate;
    float rate = smoothedRate, depth = smoothedDepth, mix = smoothedMix, phase = lfoPhase;
    int position = writePos;
    Lfo point = lfo;
    // The float phase steps by the same few amounts while the rate holds, so the last step's turn
    // is kept.
    double lastStep = std::numeric_limits<double>::quiet_NaN(), c = 1.0, s = 0.0;
    for (std::size_t i = 0; i < (std::size_t) n; ++i)
    {
        rate += (targetRate - rate) * smoothCoef;
        depth += (targetDepth - depth) * smoothCoef;
        mix += (targetMix - mix) * smoothCoef;

        // The point turns by exactly the step the float phase takes, so it stays on it.
        const float advanced = phase + rate / fsf;
        const double step = (double) advanced - (double) phase;
        phase = advanced;
        if (phase >= 1.0f)
            phase -= std::floor(phase);
        if (smallSteps)
        {
            if (step != lastStep)
            {
                Lfo::smallStep(step, c, s);
                lastStep = step;
            }
            point.turnAllBy(c, s);
        }
        else
            point.restart(0, (double) phase);

        run.phase[i] = phase;
        run.sine[i] = point.sine(0);
        run.cosine[i] = point.cosine(0);
        run.depthSamples[i] = depth * modulationSeconds * fsf;
        run.mix[i] = mix;
        run.writeAt[i] = position;
        if (++position >= bufferSize)
            position = 0;
    }
    smoothedRate = rate;
    smoothedDepth = depth;
    smoothedMix = mix;
    lfoPhase = phase;
    writePos = position;
    lfo = point;
}

void StereoChorus::mixTaps(const Run& run, float* left, float* right, int n) noexcept
{
    for (std::size_t i = 0; i < (std::size_t) n; ++i)
    {
        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;

        // The right buffer is fed in mono mode too, so switching to stereo finds it filled.
        bufL[(size_t) run.writeAt[i]] = inL;
        bufR[(size_t) run.writeAt[i]] = inR;

        const float mix = run.mix[i];
        const float dryGain = 1.0f - 0.4f * mix;
        const float wetGain = 0.7f * mix;
        const float tapsL = EffectMath::readAt(bufL.data(), run.tap(0, i)) + EffectMath::readAt(bufL.data(), run.tap(1, i));
        left[i] = inL * dryGain + wetGain * tapsL * 0.5f;
        if (right != nullptr)
        {
            const float tapsR = EffectMath::readAt(bufR.data(), run.tap(2, i)) + EffectMath::readAt(bufR.data(), run.tap(3, i));
            right[i] = inR * dryGain + wetGain * tapsR * 0.5f;
        }
    }
}

void StereoChorus::reset() noexcept
{
    std::fill(bufL.begin(), bufL.end(), 0.0f);
    std::fill(bufR.begin(), bufR.end(), 0.0f);
    writePos = 0;
    smoothedRate = targetRate;
    smoothedDepth = targetDepth;
    smoothedMix = targetMix;
}
