// Frozen on purpose: a plain copy of the oscillator and voice code as it sounded before the vector
// engine, kept as the model the engine is compared against sample by sample. Never "fix" or
// modernise it to follow the engine; a difference found here is a difference in the engine.
#pragma once

#include <cmath>

namespace reference
{
// A choice parameter's raw value as an index into its list of numChoices entries: rounded to the
// nearest entry and held to the list. NaN fails both bounds and selects entry 0, so no value read
// from a parameter can index outside a table.
inline int choiceIndex(float value, int numChoices) noexcept
{
    const float last = static_cast<float>(numChoices - 1);
    if (!(value > 0.0f))
        return 0;
    if (!(value < last))
        return numChoices - 1;
    return static_cast<int>(std::lround(value));
}
} // namespace reference
