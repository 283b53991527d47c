#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <type_traits>
#include <utility>

// One of the framework's parameter classes that keeps its value when a NaN arrives. A host can send
// one, and the framework's classes would store it (a float) or snap it to the first entry or the
// minimum (a choice, an integer); the voices, the processor, a choice's entry, the host's read-back
// and the next saved state would all take that. Kept, every one of them follows the last value
// the host sent that was a number.
//
// The framework keeps setValue private to its classes, so the value is caught where setValue turns
// it into the parameter's own units: its range. This range is the framework's own for every number
// and converts, or snaps, a NaN to the value the parameter holds. Infinities never get this far:
// the framework limits every normalised value to 0..1 first, so they count as its ends, as any
// value beyond them does.
template <typename Framework>
class FiniteParameter : public Framework
{
public:
    template <typename... Args>
    explicit FiniteParameter(Args&&... args) : Framework(std::forward<Args>(args)...), keeping(makeKeepingRange())
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return keeping; }

private:
    const juce::NormalisableRange<float>& own() const noexcept { return Framework::getNormalisableRange(); }

    float held() const noexcept
    {
        if constexpr (std::is_base_of_v<juce::AudioParameterChoice, Framework>)
            return (float) this->getIndex();
        else
            return (float) this->get();
    }

    // Its functions capture only this, so that copies of the range, which attachments make,
    // allocate nothing.
    juce::NormalisableRange<float> makeKeepingRange() const
    {
        juce::NormalisableRange<float> kept(
            own().start, own().end,
            [this](float, float, float proportion) {
                return std::isnan(proportion) ? held() : own().convertFrom0to1(proportion);
            },
            [this](float, float, float plain) { return own().convertTo0to1(plain); },
            [this](float, float, float plain) { return std::isnan(plain) ? held() : own().snapToLegalValue(plain); });
        kept.interval = own().interval;
        kept.skew = own().skew;
        kept.symmetricSkew = own().symmetricSkew;
        return kept;
    }

    const juce::NormalisableRange<float> keeping;
};
