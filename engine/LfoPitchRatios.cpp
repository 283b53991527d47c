#include "engine/LfoPitchRatios.h"

#include <cmath>
#include <cstring>

LfoPitchRatios::LfoPitchRatios(const LfoBus& lfoBus)
    : bus(lfoBus), storage(static_cast<size_t>(maxDepths * maxBlockSize))
{
}

void LfoPitchRatios::newBlock() noexcept { used = 0; }

float LfoPitchRatios::ratio(float depth, float lfo) noexcept
{
    return depth > 0.0001f ? std::exp2(depth * lfo / 12.0f) : 1.0f;
}

const float* LfoPitchRatios::ratiosFor(float depth) noexcept
{
    if (bus.data == nullptr || bus.numSamples > maxBlockSize)
        return nullptr;

    // Bit-identical depths only: a depth one unit in the last place away gives other ratios.
    for (int i = 0; i < used; ++i)
        if (std::memcmp(&depths[(size_t) i], &depth, sizeof depth) == 0)
            return storage.data() + i * maxBlockSize;

    if (used == maxDepths)
        return nullptr;

    float* ratios = storage.data() + used * maxBlockSize;
    depths[(size_t) used++] = depth;
    for (int i = 0; i < bus.numSamples; ++i)
        ratios[i] = ratio(depth, bus.data[i]);
    return ratios;
}
