#pragma once

// The circle constants every unit uses, each exactly as the framework rounds it, so that a unit
// computing an angle in single or double precision gets the same value wherever it is written.
namespace DspConstants
{
inline constexpr double twoPi = 6.283185307179586476925286766559;
inline constexpr float twoPiF = static_cast<float>(twoPi);
inline constexpr float piF = static_cast<float>(twoPi / 2.0);
} // namespace DspConstants
