#pragma once

#include "engine/SuperSawCore.h"

#include <utility>

// Opens an oscillator's state to the tests: the core keeps it protected so that only the models
// write their constants.
template <typename Model>
struct SuperSawProbe : Model
{
    using Model::driftScale, Model::keepPhasesOnNoteStart, Model::lowpassHz, Model::satDrive, Model::satGain,
        Model::outGain;
    using Model::sampleRate, Model::frequency, Model::detune, Model::mix, Model::width, Model::tight, Model::drift,
        Model::voiceCount;
    using Model::smoothCoef, Model::driftSmoothCoef, Model::lowpassCoef, Model::driftCounter, Model::driftInterval,
        Model::commonDrift;
    // The slot stack's lanes under the names of the slots' state.
    SlotStack::Lanes& phase{this->stack.phase};
    SlotStack::Lanes& inc{this->stack.inc};
    SlotStack::Lanes& targetInc{this->stack.targetInc};
    SlotStack::Lanes& amp{this->stack.amp};
    SlotStack::Lanes& targetAmp{this->stack.targetAmp};
    SlotStack::Lanes& panL{this->stack.panL};
    SlotStack::Lanes& panR{this->stack.panR};
    SlotStack::Lanes& targetPanL{this->stack.targetPanL};
    SlotStack::Lanes& targetPanR{this->stack.targetPanR};
    SlotStack::Lanes& driftValue{this->stack.driftValue};
    SlotStack::Lanes& driftTarget{this->stack.driftTarget};
    using Model::norm, Model::targetNorm, Model::pitchMod, Model::hpL, Model::hpR, Model::highpassOn, Model::lpStateL,
        Model::lpStateR, Model::random, Model::dirty, Model::snapToTargets;

    std::pair<float, float> next()
    {
        float left = 0.0f, right = 0.0f;
        this->process(left, right);
        return {left, right};
    }

    void run(int samples)
    {
        for (int i = 0; i < samples; ++i)
            next();
    }

    // Same seed, same phases and drift: two probes then render alike unless a setting differs.
    void reseed(juce::int64 seed)
    {
        random.setSeed(seed);
        this->reset();
    }
};
