/*
 * Turns each model's detune, mix and width amounts into a frequency ratio, gain and pan for every
 * saw slot, and sets each model's fixed output settings in its constructor. forEachSlot spreads
 * the slots evenly over -1..+1 and hands each slot's position to the model's layout lambda. The
 * lambda maps that position to a ratio, picks the centre or side gain, and scales it into a pan.
 * highpassRatio maps the tight amount to each model's high-pass ratio.
 */
#include "engine/OscillatorModels.h"

#include <algorithm>
#include <cmath>

namespace
{
// Calls fn(j, x, isCentre) for every slot: x runs evenly from -1 (slot 0) to +1 (the last slot),
// and only an odd count has a centre slot, at x = 0. A single slot is the centre.
template <typename SlotFn>
void forEachSlot(int count, SlotFn&& fn)
{
    // With no slots fn is never called, so the slots array is left untouched.
    if (count <= 0)
        return;

    // A single slot would make c zero below and divide by it, so it is placed at x = 0 here.
    if (count == 1)
    {
        fn(0, 0.0f, true);
        return;
    }

    // c is half the index span: count 4 gives c = 1.5 and x = -1, -1/3, 1/3, 1; count 5 gives c =
    // 2 with the centre at j = 2.
    const auto c = static_cast<float>(count - 1) * 0.5f;
    const auto hasCentre = count % 2 == 1;
    for (int j = 0; j < count; ++j)
        fn(j, (static_cast<float>(j) - c) / c, hasCentre && j == count / 2);
}

// 1200 cents to the octave: 100 cents gives 2^(1/12), about 1.0595.
float centsToRatio(float cents) noexcept { return std::exp2(cents / 1200.0f); }

// Detune curve of PRISM, highest power first; evaluated in double, as it was fitted.
constexpr double prismCurve[] = {10028.7312891634, -50818.8652045924, 111363.4808729368, -138150.6761080548,
                                 106649.6679158292, -53046.9642751875, 17019.951858008,  -3425.0836591318,
                                 404.2703938388,    -24.1878824391,    0.6717417634,     0.0030115596};

// Relative frequency offsets of seven saws, leftmost to rightmost; deliberately not symmetric.
constexpr float prismOffsets[] = {-0.11002313f, -0.06288439f, -0.01952356f, 0.0f, 0.01991221f, 0.06216538f, 0.10745242f};

float prismAmount(float detune) noexcept
{
    const auto d = static_cast<double>(juce::jlimit(0.0f, 1.0f, detune));
    auto p = 0.0;
    // Horner's rule over the coefficients, highest power first; at detune 0 only the last term
    // remains, about 0.003.
    for (const auto coefficient : prismCurve)
        p = p * d + coefficient;
    return static_cast<float>(juce::jlimit(0.0, 1.0, p));
}
} // namespace

//==============================================================================
PrismOscillator::PrismOscillator()
{
    driftScale = 1.0f;
    keepPhasesOnNoteStart = false;
    lowpassHz = 0.0f;
    satDrive = 1.0f;
    satGain = 1.0f;
    outGain = 1.0f;
}

float PrismOscillator::detuneOffset(float x) noexcept
{
    if (x < -1.0f)
        return prismOffsets[0];

    // Maps x from -1..1 onto table positions 0..6; i is capped at 5 so i + 1 stays in the table.
    // At x = 1, pos = 6, i = 5 and the fraction 1 gives the last entry. At x = 0, pos = 3 gives
    // the zero offset.
    const auto pos = (std::min(x, 1.0f) + 1.0f) * 3.0f;
    const auto i = std::min(static_cast<int>(pos), 5);
    return prismOffsets[i] + (prismOffsets[i + 1] - prismOffsets[i]) * (pos - static_cast<float>(i));
}

void PrismOscillator::layout(int count, float detuneAmount, float mixAmount, float widthAmount, Slot* slots)
{
    const auto amt = prismAmount(detuneAmount);
    // Mix 0 gives centre 0.99785 and sides 0.044372; mix 1 gives centre about 0.444 and sides
    // about 0.591.
    const auto centreGain = 0.99785f - 0.55366f * mixAmount;
    const auto sideGain = (-0.73764f * mixAmount + 1.2841f) * mixAmount + 0.044372f;

    forEachSlot(count, [&](int j, float x, bool centre) {
        slots[j].ratio = count == 1 ? 1.0f : 1.0f + amt * detuneOffset(x);
        slots[j].gain = centre ? centreGain : sideGain;
        slots[j].pan = x * widthAmount;
    });
}

// Tight 0 gives 0.5, tight 1 gives 2.
float PrismOscillator::highpassRatio(float tightAmount) const { return 0.5f * std::pow(4.0f, tightAmount); }

//==============================================================================
AmberOscillator::AmberOscillator()
{
    driftScale = 0.8f;
    keepPhasesOnNoteStart = true;
    lowpassHz = 12000.0f;
    satDrive = 1.0f;
    satGain = 1.0f;
    outGain = 1.0f;
}

void AmberOscillator::layout(int count, float detuneAmount, float mixAmount, float widthAmount, Slot* slots)
{
    // Linear in cents: at detune 1 the outer slots sit at plus and minus 100 cents.
    const auto spread = 100.0f * detuneAmount;
    forEachSlot(count, [&](int j, float x, bool centre) {
        slots[j].ratio = centsToRatio(x * spread);
        // A lone slot counts as the centre, so it also takes the boost, up to 1.5 at mix 1.
        slots[j].gain = centre ? 1.0f + 0.5f * mixAmount : 1.0f;
        slots[j].pan = x * widthAmount;
    });
}

float AmberOscillator::highpassRatio(float) const { return 0.0f; }

//==============================================================================
VelvetOscillator::VelvetOscillator()
{
    driftScale = 1.6f;
    keepPhasesOnNoteStart = false;
    lowpassHz = 9000.0f;
    satDrive = 1.0f;
    satGain = 1.0f;
    outGain = 0.82f;
}

void VelvetOscillator::layout(int count, float detuneAmount, float mixAmount, float widthAmount, Slot* slots)
{
    const auto spread = 30.0f * detuneAmount;
    const auto sideGain = 0.35f + 0.65f * mixAmount;
    forEachSlot(count, [&](int j, float x, bool centre) {
        // Raising |x| to 1.5 keeps the sign and pulls inner slots inwards: x = 0.5 becomes about
        // 0.354, so about 10.6 cents at detune 1 instead of 15.
        const auto y = std::copysign(std::pow(std::abs(x), 1.5f), x);
        slots[j].ratio = centsToRatio(y * spread);
        slots[j].gain = centre ? 1.0f : sideGain;
        slots[j].pan = x * widthAmount * 0.7f;
    });
}

// Below tight 0.1 the filter is off altogether rather than sitting at a few hertz.
float VelvetOscillator::highpassRatio(float tightAmount) const
{
    const auto r = tightAmount * tightAmount;
    return r >= 0.01f ? r : 0.0f;
}

//==============================================================================
TovakOscillator::TovakOscillator()
{
    driftScale = 0.4f;
    keepPhasesOnNoteStart = false;
    lowpassHz = 0.0f;
    satDrive = 1.5f;
    satGain = 0.85f;
    outGain = 1.0f;
}

void TovakOscillator::layout(int count, float detuneAmount, float mixAmount, float widthAmount, Slot* slots)
{
    // Detune 0.5 gives 100 * 0.5^1.2, about 43.5 cents.
    const auto spread = 100.0f * std::pow(detuneAmount, 1.2f);
    const auto centreGain = 0.6f + 0.8f * mixAmount;
    forEachSlot(count, [&](int j, float x, bool centre) {
        // Mirror pairs alternate sides from the outside in: outermost pair left/right, next crossed.
        const auto m = count - 1 - j;
        const auto pairIsEven = std::min(j, m) % 2 == 0;
        const auto sign = j < m ? (pairIsEven ? -1.0f : 1.0f) : j > m ? (pairIsEven ? 1.0f : -1.0f) : 0.0f;
        // Even the innermost side slots pan at least 0.4 of the width, rising to the full width at
        // the edges.
        const auto a = std::min(0.4f + 0.6f * std::abs(x), 1.0f);

        slots[j].ratio = centsToRatio(x * spread);
        slots[j].gain = centre ? centreGain : 1.0f;
        slots[j].pan = sign * a * widthAmount;
    });
}

// Tight 0 gives 0.2, tight 1 gives 1.
float TovakOscillator::highpassRatio(float tightAmount) const { return 0.2f * std::pow(5.0f, tightAmount); }
