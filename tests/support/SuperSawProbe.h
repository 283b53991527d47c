#pragma once

#include "engine/OscillatorLanes.h"
#include "engine/SuperSawCore.h"
#include "engine/TptSvf.h"

#include <algorithm>
#include <memory>
#include <utility>

// Opens an oscillator's state to the tests, and renders it as a voice group renders its sounding
// model: its saws and output stages through the group's own oscillator lanes, as oscillator 0, at a
// pitch ratio the test sets. The core keeps its state protected so that only the models write
// their constants; the state of its output stages, which the lanes hold, is read back after each
// render into plain records of the same names the oscillator once held.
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
    using Model::targetNorm, Model::highpassOn, Model::random, Model::dirty, Model::snapToTargets;

    // The pitch ratio of the samples rendered next, as a voice's LFO sets it, limited as the saws take it.
    float pitchMod = 1.0f;
    void setPitchMod(float ratio) { pitchMod = SlotStack::limitPitch(ratio); }

    // After each render: the output stages' normalisation and filters as the lanes hold them, the
    // high-pass with the coefficients the layout gave it.
    float norm = 1.0f;
    TptSvf hpL, hpR;
    float lpStateL = 0.0f, lpStateR = 0.0f;

    std::pair<float, float> next()
    {
        render(1);
        return {(*out)[0][0], (*out)[0][OscillatorLanes::numOscillators]};
    }

    // The start of a run of no samples: the output stages restart or take new settings.
    void startRun() { render(0); }

    void run(int samples)
    {
        for (int done = 0; done < samples; done += OscillatorLanes::maxRun)
            render(std::min(samples - done, OscillatorLanes::maxRun));
    }

    // Same seed, same phases and drift: two probes then render alike unless a setting differs.
    void reseed(juce::int64 seed)
    {
        random.setSeed(seed);
        this->reset();
    }

private:
    void render(int samples)
    {
        for (int k = 0; k < samples; ++k)
            (*pitch)[(std::size_t) k][0] = pitchMod;
        lanes->take(0, *this, samples);
        lanes->render(0, samples, *pitch, *out);

        const auto& stages = lanes->outputStages();
        norm = stages.normOf(0, 0);
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& hp = channel == 0 ? hpL : hpR;
            hp = this->highpass;
            const auto filters = stages.filtersOf(0, channel);
            hp.ic1eq = filters.highpassIc1;
            hp.ic2eq = filters.highpassIc2;
            (channel == 0 ? lpStateL : lpStateR) = filters.lowpass;
        }
    }

    // Aligned as the kernels load them.
    struct alignas(64) Run
    {
        OscillatorLanes::Pitch pitch{};
        OscillatorLanes::Signal out{};
    };
    std::unique_ptr<OscillatorLanes> lanes = std::make_unique<OscillatorLanes>();
    std::unique_ptr<Run> buffers = std::make_unique<Run>();
    OscillatorLanes::Pitch* const pitch = &buffers->pitch;
    OscillatorLanes::Signal* const out = &buffers->out;
};
