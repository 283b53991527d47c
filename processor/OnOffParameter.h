#pragma once

#include "processor/FiniteParameter.h"

#include "processor/ValueTexts.h"

// An on/off parameter that holds exactly 0 or 1. The framework's AudioParameterBool keeps whatever
// value a host sends (0.72 reads back as 0.72) while the tree and a saved state hold only on or
// off, so a restore could leave it at a value no state holds; a range of 0 to 1 with a step of 1
// snaps every value to one of the two. The host sees it as a switch of two steps.
class OnOffParameter final : public FiniteParameter<juce::AudioParameterFloat>
{
public:
    OnOffParameter(const juce::ParameterID& id, const juce::String& shownName, bool defaultValue)
        : FiniteParameter(id, shownName, juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f), defaultValue ? 1.0f : 0.0f,
                          juce::AudioParameterFloatAttributes()
                              .withStringFromValueFunction(fmtOnOff)
                              .withValueFromStringFunction(parseOnOff))
    {
    }

    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    int getNumSteps() const override { return juce::RangedAudioParameter::getNumSteps(); }
};
