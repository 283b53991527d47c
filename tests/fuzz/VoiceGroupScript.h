#pragma once

#include "AudioPathScript.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>

// The byte form of random play for VoiceGroupFuzz: a header, then operations until the bytes run
// out (missing bytes read as zero).
//   header:    flags (u8: bit 0 mono, bits 1-2 the instruction set), voices (u8, 1 + value % 20),
//              rate (u16: an index into AudioPathScript::rates below their count, else any rate
//              from 1000 Hz up to 1000 + value * 3)
//   block:     opBlock, samples (u16, 1 + value % 4096), events (u8, value % 9), each event: kind
//              (u8), data1 (u8), data2 (u8), offset (u16, value % samples)
//   parameter: opParameter, index (u8, value % 26, a voice's parameters), value kind (u8), value
//              (u16): a raw value, NaN, infinities and values far outside every range included
//   LFO:       opLfo, shape (u8), value (u16), valid samples (u16, value % 4097), poisoned samples
//              (u8, value % 5), each: position (u16, value % 4096), poison (u8: NaN, +inf, -inf, 1e30 or -40)
// Every block reads the LFO bus as the last LFO operation left it.
namespace VoiceGroupScript
{
inline constexpr int maxVoices = 20;
inline constexpr int maxBlockSize = 4096;
inline constexpr int maxEventsPerBlock = 8;
inline constexpr int maxPoisoned = 4;

enum Op : std::uint8_t
{
    opBlock,
    opParameter,
    opLfo,
    numOps
};

enum EventKind : std::uint8_t
{
    noteOn,
    noteOff,
    pitchWheel,
    sustainPedal,   // on when data2 >= 64
    sostenutoPedal, // likewise
    allNotesOff,
    allSoundOff,
    numEventKinds
};

enum LfoShape : std::uint8_t
{
    constantLfo, // (value - 32768) / 32768
    sineLfo,     // a sine of period 2 + value samples
    noLfo,       // a null bus
    numLfoShapes
};

enum ValueKind : std::uint8_t
{
    scriptValue, // AudioPathScript's kinds, from its finite value up to its denormals
    hugeValue = AudioPathScript::numValueKinds, // +-(1 + value / 2) * 1e30
    rangedValue, // value / 65535 of the way through the parameter's range, most of the time
    numValueKinds = rangedValue + 4
};

// A raw value for a parameter whose range is `range`.
inline float valueOf(std::uint8_t kind, std::uint16_t value, const juce::NormalisableRange<float>& range) noexcept
{
    const int k = kind % numValueKinds;
    if (k >= rangedValue)
        return range.convertFrom0to1((float) value / 65535.0f);
    if (k == hugeValue)
        return (value & 1 ? -1.0e30f : 1.0e30f) * (1.0f + (float) (value >> 1));
    return AudioPathScript::valueOf((std::uint8_t) k, value);
}

using AudioPathScript::Reader;

struct Writer : AudioPathScript::Writer
{
    struct Event
    {
        int kind, data1, data2, offset;
    };

    Writer& header(bool mono, int instructionSet, int voices, int rateCode)
    {
        u8((mono ? 1 : 0) | (instructionSet << 1)).u8(voices - 1).u16(rateCode);
        return *this;
    }
    Writer& block(int samples, std::initializer_list<Event> events = {})
    {
        u8(opBlock).u16(samples - 1).u8((int) events.size());
        for (const auto& e : events)
            u8(e.kind).u8(e.data1).u8(e.data2).u16(e.offset);
        return *this;
    }
    Writer& parameter(int index, int kind, int value)
    {
        u8(opParameter).u8(index).u8(kind).u16(value);
        return *this;
    }
    // A sine LFO over the whole bus with NaN at `poisoned`.
    Writer& lfo(int period, int poisoned)
    {
        u8(opLfo).u8(sineLfo).u16(period - 2).u16(maxBlockSize).u8(1).u16(poisoned).u8(0);
        return *this;
    }
};
} // namespace VoiceGroupScript
