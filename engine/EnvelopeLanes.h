#pragma once

#include "engine/Envelope.h"
#include "engine/VoiceLanes.h"

#include <array>
#include <cstdint>

// The envelopes of the voice group's 16 voices, one lane each, rendered together as the lanes of
// double vectors. Each lane is the exponential envelope of Envelope, bit for bit: the same double
// level and coefficients, the same stage machine and the same caching of its parameters. The stage
// each lane is in is a mask, so lanes in different stages step in the same vector; a lane that
// ends its stage takes the next one's coefficients from the following sample on, as the scalar
// envelope does. Built like the other vector kernels, on the active instruction set.
class EnvelopeLanes
{
public:
    static constexpr int numLanes = VoiceLanes::maxVoices;
    static constexpr int maxRun = VoiceLanes::maxRun;
    using Stage = Envelope::Stage;
    using Levels = VoiceLanes::PerVoiceRun;

    EnvelopeLanes() noexcept;

    // Every lane: as Envelope::prepare, the next setParameters recomputes its coefficients.
    void prepare(double sampleRate) noexcept;
    // The lane as a prepared envelope that was never used: idle at level 0, its coefficients
    // computed at its next setParameters.
    void clear(int lane) noexcept;

    // As Envelope::setParameters on one lane: times in seconds, sustain limited to 0..1 (NaN gives
    // 0), the coefficients recomputed only when a value differs from the last one.
    void setParameters(int lane, float attackSeconds, float decaySeconds, float sustain, float releaseSeconds) noexcept;
    // Attack from the lane's current level.
    void noteOn(int lane) noexcept;
    // Release, unless the lane is idle.
    void noteOff(int lane) noexcept;

    // Where a lane's envelope rests while its voice holds no lanes, and a lane taking it up again.
    Envelope::Rest rest(int lane) const noexcept { return {getStage(lane), state.level[index(lane)]}; }
    void restore(int lane, const Envelope::Rest& rest) noexcept;

    bool isIdle(int lane) const noexcept { return getStage(lane) == Stage::Idle; }
    // Whether no lane of `lanes` moves (idle, or held in sustain at a level one step keeps): each then
    // keeps its level through a run.
    bool holds(std::uint32_t lanes) const noexcept;
    Stage getStage(int lane) const noexcept { return static_cast<Stage>(static_cast<int>(state.stage[index(lane)])); }
    float getLevel(int lane) const noexcept { return static_cast<float>(state.level[index(lane)]); }

    // numSamples (0..maxRun) steps of every lane whose bit is set in `lanes`: levels[k][lane] is the
    // lane's level after step k, as Envelope::nextSample returns it. Other lanes are neither
    // advanced nor written.
    void render(std::uint32_t lanes, int numSamples, Levels& levels) noexcept;

    // The render kernel of one instruction set, compiled for its own target.
    template <class Arch>
    void renderWith(std::uint32_t lanes, int numSamples, Levels& levels) noexcept;

private:
    using Doubles = std::array<double, numLanes>;

    static std::size_t index(int lane) noexcept { return static_cast<std::size_t>(lane); }

    double sampleRate = 44100.0;
    double sustainSmoothCoef = 0.01; // 5 ms glide toward a changed sustain, once prepared

    // What the kernels read, a lane per voice. The stage is held as its number, so that a vector
    // compares it with the stages it steps differently.
    struct LaneState
    {
        alignas(64) Doubles level{}, stage{}, sustainLevel{};
        alignas(64) Doubles attackCoef{}, attackBase{}, decayCoef{}, decayBase{}, releaseCoef{}, releaseBase{};
    };
    LaneState state;

    // The values each lane's coefficients were computed from.
    std::array<bool, numLanes> paramsValid{};
    std::array<float, numLanes> lastAttack{}, lastDecay{}, lastSustain{}, lastRelease{};
};
