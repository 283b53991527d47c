#pragma once

#include "engine/DspConstants.h"

#include <array>
#include <cmath>
#include <cstddef>

// Moves a phase in cycles on by an increment far below a cycle: the advanced phase is below 2, so
// taking off 1 where it reached 1 is taking off its whole part. Without a branch, so lanes of these
// run as vector code.
inline void advanceCycles(double& phase, double increment) noexcept
{
    phase += increment;
    phase -= phase >= 1.0 ? 1.0 : 0.0;
}

// Sines of N oscillator phases without a library call per sample: each phase is a point on the
// unit circle, turned by its step every sample (a complex multiply in double precision). The
// owner keeps tracking its phases as before and restarts the points from them with exact
// sin/cos at the start of every block, so rounding never builds up past one block. The lanes sit
// side by side so the compiler can turn all of them at once.
template <std::size_t N>
class PhasorBank
{
public:
    // The largest step, in cycles, that smallStep gives to double precision.
    static constexpr double maxSmallStep = 1.0 / 256.0;

    // Puts lane k exactly at `cycles`.
    void restart(std::size_t k, double cycles) noexcept
    {
        const double angle = DspConstants::twoPi * cycles;
        re[k] = std::cos(angle);
        im[k] = std::sin(angle);
    }

    // The fixed step of lane k for advance(), in cycles per sample.
    void setStep(std::size_t k, double cycles) noexcept
    {
        const double angle = DspConstants::twoPi * cycles;
        stepRe[k] = std::cos(angle);
        stepIm[k] = std::sin(angle);
    }

    // Turns every lane by its own fixed step.
    void advance() noexcept
    {
        for (std::size_t k = 0; k < N; ++k)
            turn(k, stepRe[k], stepIm[k]);
    }

    // The cosine c and sine s of a step of `cycles` (at most maxSmallStep in magnitude) that may
    // change from sample to sample: short series, whose first dropped terms are about 1e-15 at most
    // there. A caller keeps them while its step repeats and turns every lane by them.
    static void smallStep(double cycles, double& c, double& s) noexcept
    {
        const double a = DspConstants::twoPi * cycles;
        const double a2 = a * a;
        s = a * (1.0 - a2 * (1.0 / 6.0) * (1.0 - a2 * (1.0 / 20.0)));
        c = 1.0 - a2 * 0.5 * (1.0 - a2 * (1.0 / 12.0) * (1.0 - a2 * (1.0 / 30.0)));
    }

    void turnAllBy(double c, double s) noexcept
    {
        for (std::size_t k = 0; k < N; ++k)
            turn(k, c, s);
    }

    double sine(std::size_t k) const noexcept { return im[k]; }
    double cosine(std::size_t k) const noexcept { return re[k]; }

    // For vector code that turns whole vectors of lanes at a time: the points and fixed steps as
    // arrays, and the one turn, written for a lane or for a vector of lanes alike.
    std::array<double, N>& cosines() noexcept { return re; }
    std::array<double, N>& sines() noexcept { return im; }
    const std::array<double, N>& stepCosines() const noexcept { return stepRe; }
    const std::array<double, N>& stepSines() const noexcept { return stepIm; }

    template <typename T>
    static void turn(T& pointRe, T& pointIm, const T& c, const T& s) noexcept
    {
        const T r = pointRe * c - pointIm * s;
        pointIm = pointRe * s + pointIm * c;
        pointRe = r;
    }

private:
    void turn(std::size_t k, double c, double s) noexcept { turn(re[k], im[k], c, s); }

    std::array<double, N> re{}, im{}, stepRe{}, stepIm{};
};
