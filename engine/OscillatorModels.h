#pragma once

#include "engine/SuperSawCore.h"

// The four characters of the super saw, by oscillator model index:
// 0 "PRISM", 1 "AMBER", 2 "VELVET", 3 "TOVAK".

// "PRISM": a curve-shaped detune over an uneven table of seven offsets, high-pass 0.5..2 x note.
class JP8000Oscillator : public SuperSawCore
{
public:
    JP8000Oscillator();
    ~JP8000Oscillator() override = default;

    // The offset table interpolated at slot position x (-1 leftmost .. +1 rightmost).
    static float detuneOffset(float x) noexcept;

    void layout(int count, float detune, float mix, float width, Slot* slots) override;
    float highpassRatio(float tight) const override;
};

// "AMBER": free-running phases, linear spread of up to +-100 cents, 12 kHz low-pass, no high-pass.
class ClassicSawOscillator : public SuperSawCore
{
public:
    ClassicSawOscillator();
    ~ClassicSawOscillator() override = default;

    void layout(int count, float detune, float mix, float width, Slot* slots) override;
    float highpassRatio(float tight) const override;
};

// "VELVET": narrow spread of up to +-30 cents packed towards the centre, 9 kHz low-pass, lower output.
class NordSupersawOscillator : public SuperSawCore
{
public:
    NordSupersawOscillator();
    ~NordSupersawOscillator() override = default;

    void layout(int count, float detune, float mix, float width, Slot* slots) override;
    float highpassRatio(float tight) const override;
};

// "TOVAK": curved spread, pairs panned alternately from the outside in, saturated output.
class HyperSawOscillator : public SuperSawCore
{
public:
    HyperSawOscillator();
    ~HyperSawOscillator() override = default;

    void layout(int count, float detune, float mix, float width, Slot* slots) override;
    float highpassRatio(float tight) const override;
};
