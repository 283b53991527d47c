#pragma once

#include "engine/VoiceLanes.h"

#include <array>
#include <cstdint>

// One-pole glides of the voice group's 16 voices, one lane each, rendered together as the lanes of
// a vector: each step moves a lane's value the same fraction of the way to its target, with the
// single-precision operations of OnePole::step, so a lane glides bit for bit as one voice's value
// gliding alone. The fraction is shared: every voice of a group runs at one sample rate. Built like
// the other vector kernels, on the active instruction set.
class GlideLanes
{
public:
    static constexpr int numLanes = VoiceLanes::maxVoices;
    static constexpr int maxRun = VoiceLanes::maxRun;
    using Values = VoiceLanes::PerVoiceRun;

    // The fraction of the way every lane moves per step.
    void setCoefficient(float coef) noexcept { coefficient = coef; }

    // The lane's value jumps to `value`; its target stays.
    void set(int lane, float value) noexcept { values[index(lane)] = value; }
    void setTarget(int lane, float target) noexcept { targets[index(lane)] = target; }
    float getValue(int lane) const noexcept { return values[index(lane)]; }
    float getTarget(int lane) const noexcept { return targets[index(lane)]; }

    // Whether one step leaves the lane's value as it is (on its target, or as close as single
    // precision takes it): then every further step does too.
    bool isHeld(int lane) const noexcept;
    // Whether every lane of `lanes` is held: each then keeps its value through a run.
    bool holds(std::uint32_t lanes) const noexcept;

    // numSamples (0..maxRun) steps of every lane whose bit is set in `lanes`: out[k][lane] is the
    // lane's value after step k. Other lanes are neither advanced nor written.
    void render(std::uint32_t lanes, int numSamples, Values& out) noexcept;

    // The render kernel of one instruction set, compiled for its own target.
    template <class Arch>
    void renderWith(std::uint32_t lanes, int numSamples, Values& out) noexcept;

private:
    static std::size_t index(int lane) noexcept { return static_cast<std::size_t>(lane); }

    alignas(64) std::array<float, numLanes> values{}, targets{};
    float coefficient = 0.0f;
};
