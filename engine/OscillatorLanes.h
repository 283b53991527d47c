#pragma once

#include "engine/CoreStageLanes.h"
#include "engine/SlotStack.h"
#include "engine/VoiceLanes.h"

#include <array>
#include <cstdint>

class SuperSawCore;

// The oscillators of a voice group, a pair of lanes each: the sounding model of the voice in lane v
// is oscillator v, the model it fades from oscillator 16 + v. A run takes the oscillators that sound
// in it, then renders their saws, all at once where their runs agree, and their output stages, whose
// state is kept here (CoreStageLanes). An oscillator's saws (its slot stack) and settings stay in the
// oscillator. Audio thread only; nothing is allocated.
class OscillatorLanes
{
public:
    static constexpr int numOscillators = CoreStageLanes::numCores;
    static constexpr int firstFadedFrom = VoiceLanes::maxVoices;
    static constexpr int maxRun = VoiceLanes::maxRun;

    // Oscillator o's left sample k at [k][o], its right one at [k][32 + o].
    using Signal = CoreStageLanes::Signal;
    // The pitch ratio of sample k for the voice in lane v at [k][v], as the saws take it (0.25..4):
    // its sounding oscillator and the one it fades from play at the same pitch.
    using Pitch = VoiceLanes::PerVoiceRun;

    // Oscillator `oscillator` plays `core` in the next render, up to sample `end` of the run; its
    // output stages restart, or take the core's new settings, where the core's layout says so.
    void take(int oscillator, SuperSawCore& core, int end) noexcept;
    // Samples from..to of the oscillators taken: their saws, then their output stages, into out.
    // The lanes sharing a vector with them are rendered too (silent or unused ones); the oscillators
    // are then no longer taken.
    void render(int from, int to, const Pitch& pitch, Signal& out) noexcept;
    // The same for one oscillator taken alone, every other lane and sample of out left as it is.
    void renderOne(int oscillator, int from, int to, const Pitch& pitch, Signal& out) noexcept;

    // A sounding model becomes the one a crossfade fades from: its output stages' state moves.
    void move(int from, int to) noexcept { stages.move(from, to); }
    // Silent, finite lanes for an oscillator no longer in use.
    void clear(int oscillator) noexcept { stages.clear(oscillator); }

    // The output stages, for what tests read of them.
    const CoreStageLanes& outputStages() const noexcept { return stages; }

private:
    std::uint32_t renderSaws(int from, int to, const Pitch& pitch, Signal& out) noexcept;
    void renderSawsOf(int first, std::uint32_t taken, int from, int to, const Pitch& pitch, Signal& out) noexcept;

    CoreStageLanes stages;

    // What a run takes of each oscillator: the core, where its run ends and its saws' run values.
    std::uint32_t taken = 0;
    std::array<SuperSawCore*, numOscillators> cores{};
    std::array<int, numOscillators> ends{};
    alignas(64) std::array<float, numOscillators> driftDepth{}, commonDrift{}, smoothCoef{}, driftSmoothCoef{};
};
