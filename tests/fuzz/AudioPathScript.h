#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

// The byte form of what a host does to the audio path, read by AudioPathFuzz and written by
// FuzzSeeds. A script is a header, then operations until the bytes run out:
//   header:    rate (u8, an index into rates), announced block size (u16, 1 + value % 8192),
//              flags (u8: bit 0 mono, bits 1-2 the instruction set)
//   block:     opBlock, samples (u16, value % 8193), events (u8, value % 9), each event: kind (u8),
//              data1 (u8), data2 (u8), offset (u16, value % samples)
//   parameter: opParameter, index (u8, value % 41), value kind (u8), value (u16)
//   bypass:    opBypass (toggles the host's bypass)
// Missing bytes read as zero.
namespace AudioPathScript
{
inline constexpr double rates[] = { 8000.0,   11025.0,  22050.0,   32000.0,   44100.0,   48000.0,
                                    88200.0,  96000.0,  192000.0,  384000.0,  768000.0,  1536000.0,
                                    1536001.0, 3072000.0 };
inline constexpr int numRates = (int) (sizeof(rates) / sizeof(rates[0]));
inline constexpr double highestPlayedRate = 1536000.0; // above it the plug-in is silent
inline constexpr int maxBlockSize = 8192;
inline constexpr int maxEventsPerBlock = 8;

enum Op : std::uint8_t
{
    opBlock,
    opParameter,
    opBypass,
    numOps
};

enum EventKind : std::uint8_t
{
    noteOn,
    noteOff,
    pitchWheel,
    controller,
    allNotesOff,
    numEventKinds
};

enum ValueKind : std::uint8_t
{
    finiteValue,   // value / 65535
    nanValue,
    plusInfinity,
    minusInfinity,
    denormalValue, // the smallest positive denormal times (1 + value)
    outsideRange,  // (value - 32768) / 1000: -32.8 to 32.8
    numValueKinds
};

inline float valueOf(std::uint8_t kind, std::uint16_t value) noexcept
{
    switch (kind % numValueKinds)
    {
        case nanValue: return std::numeric_limits<float>::quiet_NaN();
        case plusInfinity: return std::numeric_limits<float>::infinity();
        case minusInfinity: return -std::numeric_limits<float>::infinity();
        case denormalValue: return std::numeric_limits<float>::denorm_min() * (1.0f + (float) value);
        case outsideRange: return ((float) value - 32768.0f) / 1000.0f;
        default: return (float) value / 65535.0f;
    }
}

struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;

    bool done() const noexcept { return position >= size; }
    std::uint8_t u8() noexcept { return position < size ? data[position++] : 0; }
    std::uint16_t u16() noexcept { return (std::uint16_t) (u8() | (u8() << 8)); }
};

struct Writer
{
    std::string bytes;

    Writer& u8(int v)
    {
        bytes += (char) (std::uint8_t) v;
        return *this;
    }
    Writer& u16(int v) { return u8(v & 0xff).u8((v >> 8) & 0xff); }

    Writer& header(int rateIndex, int announcedBlockSize, bool mono, int instructionSet)
    {
        return u8(rateIndex).u16(announcedBlockSize - 1).u8((mono ? 1 : 0) | (instructionSet << 1));
    }

    struct Event
    {
        int kind, data1, data2, offset;
    };

    Writer& block(int samples, std::initializer_list<Event> events = {})
    {
        u8(opBlock).u16(samples).u8((int) events.size());
        for (const auto& e : events)
            u8(e.kind).u8(e.data1).u8(e.data2).u16(e.offset);
        return *this;
    }
    Writer& blocks(int count, int samples)
    {
        for (int i = 0; i < count; ++i)
            block(samples);
        return *this;
    }
    Writer& parameter(int index, int kind, int value = 0) { return u8(opParameter).u8(index).u8(kind).u16(value); }
    Writer& bypass() { return u8(opBypass); }
};
} // namespace AudioPathScript
