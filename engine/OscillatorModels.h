#pragma once

#include "engine/SuperSawCore.h"

// The four characters of the super saw, by oscillator model index:
// 0 "PRISM", 1 "AMBER", 2 "VELVET", 3 "TOVAK".

// "PRISM": a curve-shaped detune over an uneven table of seven offsets, high-pass 0.5..2 x note.
class PrismOscillator : public SuperSawCore
{
public:
    PrismOscillator();
    ~PrismOscillator() override = default;

    // The offset table interpolated at slot position x (-1 leftmost .. +1 rightmost).
    static float detuneOffset(float x) noexcept;

    void layout(int count, float detune, float mix, float width, Slot* slots) override;
    float highpassRatio(float tight) const override;
};

// "AMBER": free-running phases, linear spread of up to +-100 cents, 12 kHz low-pass, no high-pass.
class AmberOscillator : public SuperSawCore
{
public:
    AmberOscillator();
    ~AmberOscillator() override = default;

    void layout(int count, float detune, float mix, float width, Slot* slots) override;
    float highpassRatio(float tight) const override;
};

// "VELVET": narrow spread of up to +-30 cents packed towards the centre, 9 kHz low-pass, lower output.
class VelvetOscillator : public SuperSawCore
{
public:
    VelvetOscillator();
    ~VelvetOscillator() override = default;

    void layout(int count, float detune, float mix, float width, Slot* slots) override;
    float highpassRatio(float tight) const override;
};

// "TOVAK": curved spread, pairs panned alternately from the outside in, saturated output.
class TovakOscillator : public SuperSawCore
{
public:
    TovakOscillator();
    ~TovakOscillator() override = default;

    void layout(int count, float detune, float mix, float width, Slot* slots) override;
    float highpassRatio(float tight) const override;
};
