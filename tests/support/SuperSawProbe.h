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
    using Model::phase, Model::inc, Model::targetInc, Model::amp, Model::targetAmp, Model::panL, Model::panR,
        Model::targetPanL, Model::targetPanR, Model::driftValue, Model::driftTarget;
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
