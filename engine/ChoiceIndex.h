#pragma once

#include <cmath>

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
