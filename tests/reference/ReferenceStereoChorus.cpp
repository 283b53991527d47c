// Frozen on purpose: a plain copy of the effect code as it sounded before the phasor oscillators,
// kept as the model the engine is compared against sample by sample. Never "fix" or modernise it
// to follow the engine; a difference found here is a difference in the engine.
#include "reference/ReferenceStereoChorus.h"

#include "reference/ReferenceEffectMath.h"

#include <algorithm>
#include <cmath>

namespace reference
{
namespace
{
constexpr float baseDelaySeconds = 0.011f;
constexpr float modulationSeconds = 0.0045f;
constexpr float tapPhaseLeft[2] = {0.0f, 0.33f};
constexpr float tapPhaseRight[2] = {0.5f, 0.83f};
} // namespace

void StereoChorus::prepare(double newSampleRate)
{
    // An infinite rate would size the buffers from an out-of-range integer.
    sampleRate = (std::isfinite(newSampleRate) && newSampleRate > 1.0) ? newSampleRate : 1.0;
    bufferSize = (int) (0.05 * sampleRate) + 8;
    bufL.assign((size_t) bufferSize, 0.0f);
    bufR.assign((size_t) bufferSize, 0.0f);
    smoothCoef = 1.0f - std::exp(-1.0f / (0.02f * (float) sampleRate));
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

float StereoChorus::readTap(const std::vector<float>& buffer, float phaseOffset, float base,
                            float depthSamples) const noexcept
{
    const float p = lfoPhase + phaseOffset;
    const float d = base + std::sin(6.2831855f * (p - std::floor(p))) * depthSamples;
    return EffectMath::readDelayed(buffer.data(), bufferSize, writePos, d);
}

void StereoChorus::process(float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0 || left == nullptr || bufferSize == 0)
        return;

    const float fsf = (float) sampleRate;
    const float base = baseDelaySeconds * fsf;

    for (int n = 0; n < numSamples; ++n)
    {
        smoothedRate += (targetRate - smoothedRate) * smoothCoef;
        smoothedDepth += (targetDepth - smoothedDepth) * smoothCoef;
        smoothedMix += (targetMix - smoothedMix) * smoothCoef;

        lfoPhase += smoothedRate / fsf;
        if (lfoPhase >= 1.0f)
            lfoPhase -= std::floor(lfoPhase);

        const float depthSamples = smoothedDepth * modulationSeconds * fsf;
        const float inL = left[n];
        const float inR = right != nullptr ? right[n] : inL;

        // The right buffer is fed in mono mode too, so switching to stereo finds it filled.
        bufL[(size_t) writePos] = inL;
        bufR[(size_t) writePos] = inR;

        const float tapsL = readTap(bufL, tapPhaseLeft[0], base, depthSamples)
                            + readTap(bufL, tapPhaseLeft[1], base, depthSamples);
        float tapsR = 0.0f;
        if (right != nullptr)
            tapsR = readTap(bufR, tapPhaseRight[0], base, depthSamples)
                    + readTap(bufR, tapPhaseRight[1], base, depthSamples);

        if (++writePos >= bufferSize)
            writePos = 0;

        const float dryGain = 1.0f - 0.4f * smoothedMix;
        const float wetGain = 0.7f * smoothedMix;
        left[n] = inL * dryGain + wetGain * tapsL * 0.5f;
        if (right != nullptr)
            right[n] = inR * dryGain + wetGain * tapsR * 0.5f;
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
} // namespace reference
