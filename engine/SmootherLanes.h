#pragma once

#include "engine/VoiceLanes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

// The framework's smoothing kinds, declared here rather than included: the vector kernels are built
// apart from the framework, and these tags are all they need of it.
namespace juce::ValueSmoothingTypes
{
struct Linear;
struct Multiplicative;
} // namespace juce::ValueSmoothingTypes

// One smoothed value per voice of the voice group, rendered together as the lanes of vectors. Each
// lane is, bit for bit, a juce::SmoothedValue<float, SmoothingType>: a ramp of a fixed number of
// steps toward each new target, linear (a constant step added) or multiplicative (a constant
// factor), its step computed in single precision as the framework computes it, and its last step
// landing on the target exactly. Built like the other vector kernels, on the active instruction set.
template <typename SmoothingType>
class SmootherLanes
{
public:
    static constexpr int numLanes = VoiceLanes::maxVoices;
    static constexpr int maxRun = VoiceLanes::maxRun;
    using Values = VoiceLanes::PerVoiceRun;

    // Every lane: ramps of floor(rampLengthSeconds x sampleRate) steps, and each lane's value jumps to
    // its target.
    void reset(double sampleRate, double rampLengthSeconds) noexcept;

    // Current value and target both `value`, no ramp.
    void setCurrentAndTargetValue(int lane, float value) noexcept;
    // A ramp from the current value to `value`, or a jump while ramps have no steps; the lane's
    // own target again changes nothing.
    void setTargetValue(int lane, float value) noexcept;

    float getCurrentValue(int lane) const noexcept { return current[index(lane)]; }
    float getTargetValue(int lane) const noexcept { return target[index(lane)]; }
    bool isSmoothing(int lane) const noexcept { return countdown[index(lane)] > 0; }
    // Whether no lane of `lanes` ramps: each then stays on its target through a run.
    bool holds(std::uint32_t lanes) const noexcept
    {
        for (auto bits = lanes; bits != 0; bits &= bits - 1u)
            if (isSmoothing(__builtin_ctz(bits)))
                return false;
        return true;
    }

    // numSamples (0..maxRun) values of every lane whose bit is set in `lanes`: out[k][lane] is what the
    // k-th getNextValue() returns. Other lanes are neither advanced nor written.
    void render(std::uint32_t lanes, int numSamples, Values& out) noexcept;

    // The render kernel of one instruction set, compiled for its own target.
    template <class Arch>
    void renderWith(std::uint32_t lanes, int numSamples, Values& out) noexcept;

private:
    static constexpr bool multiplicative = std::is_same_v<SmoothingType, juce::ValueSmoothingTypes::Multiplicative>;
    // The framework's starting value: 1 for a multiplicative ramp, which can never reach 0.
    static constexpr float initialValue = multiplicative ? 1.0f : 0.0f;

    static std::size_t index(int lane) noexcept { return static_cast<std::size_t>(lane); }

    using Floats = std::array<float, numLanes>;

    alignas(64) Floats current = filled(initialValue);
    alignas(64) Floats target = filled(initialValue);
    alignas(64) Floats step{};
    alignas(64) std::array<std::int32_t, numLanes> countdown{};
    int stepsToTarget = 0;

    static constexpr Floats filled(float value) noexcept
    {
        Floats values{};
        for (auto& v : values)
            v = value;
        return values;
    }
};

template <typename SmoothingType>
void SmootherLanes<SmoothingType>::reset(double sampleRate, double rampLengthSeconds) noexcept
{
    stepsToTarget = static_cast<int>(std::floor(rampLengthSeconds * sampleRate));
    for (int lane = 0; lane < numLanes; ++lane)
        setCurrentAndTargetValue(lane, target[index(lane)]);
}

template <typename SmoothingType>
void SmootherLanes<SmoothingType>::setCurrentAndTargetValue(int lane, float value) noexcept
{
    const auto i = index(lane);
    target[i] = current[i] = value;
    countdown[i] = 0;
}

template <typename SmoothingType>
void SmootherLanes<SmoothingType>::setTargetValue(int lane, float value) noexcept
{
    const auto i = index(lane);
    if (value == target[i])
        return;
    if (stepsToTarget <= 0)
    {
        setCurrentAndTargetValue(lane, value);
        return;
    }
    target[i] = value;
    countdown[i] = stepsToTarget;
    // The framework's expressions, in single precision.
    if constexpr (multiplicative)
        step[i] = std::exp((std::log(std::abs(value)) - std::log(std::abs(current[i]))) / static_cast<float>(countdown[i]));
    else
        step[i] = (value - current[i]) / static_cast<float>(countdown[i]);
}
