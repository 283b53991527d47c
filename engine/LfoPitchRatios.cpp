/*
 * Shares pitch ratios among voices: a depth's first request in a block fills one of four
 * preallocated arrays, later bit-identical requests reuse it, and newBlock frees all four.
 */
#include "engine/LfoPitchRatios.h"

#include <cstring>

LfoPitchRatios::LfoPitchRatios(const LfoBus& lfoBus)
    : bus(lfoBus), storage(static_cast<size_t>(maxDepths * maxBlockSize))
{
}

void LfoPitchRatios::newBlock() noexcept { used = 0; }

const float* LfoPitchRatios::ratiosFor(float depth) noexcept
{
    if (bus.data == nullptr || bus.numSamples > maxBlockSize)
        return nullptr;

    // Bit-identical depths only: a depth one unit in the last place away gives other ratios.
    for (int i = 0; i < used; ++i)
        if (std::memcmp(&depths[(size_t) i], &depth, sizeof depth) == 0)
            return storage.data() + i * maxBlockSize;

    // All four arrays are taken by other depths: null, and the caller computes its own ratios.
    if (used == maxDepths)
        return nullptr;

    float* ratios = storage.data() + used * maxBlockSize;
    depths[(size_t) used++] = depth;
    for (int i = 0; i < bus.numSamples; ++i)
        ratios[i] = ratio(depth, bus.data[i]);
    return ratios;
}
