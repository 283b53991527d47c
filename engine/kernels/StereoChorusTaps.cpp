#include "engine/StereoChorus.h"

#include "engine/DspConstants.h"
#include "engine/EffectMath.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set. Where the
// taps read is a plain loop over the samples of a run, which the compiler turns into vector code for
// the set of each build; Arch only names that set.

namespace
{
constexpr float baseDelaySeconds = 0.011f;
} // namespace

template <class Arch>
void StereoChorus::locateTapsWith(Run& run, int n) const noexcept
{
    const float base = baseDelaySeconds * (float) sampleRate;
    for (std::size_t k = 0; k < numTaps; ++k)
    {
        const float offset = tapPhase[k];
        const double offsetCos = tapTurnCos[k];
        const double offsetSin = tapTurnSin[k];
        for (std::size_t i = 0; i < (std::size_t) n; ++i)
        {
            // The delays have always followed the sine of the tap's angle as single precision
            // rounds it. The LFO's point turned by the offset gives the sine and cosine of the
            // exact angle, and one first-order term moves that onto the rounded angle, so the
            // taps agree with a float sine to its own precision.
            const float p = run.phase[i] + offset;
            const float whole = (float) (int) p; // p is not negative, so this is its floor
            const float angle = DspConstants::twoPiF * (p - whole);
            const double exact = DspConstants::twoPi * ((double) run.phase[i] + (double) offset - (double) whole);
            const double s = run.sine[i] * offsetCos + run.cosine[i] * offsetSin;
            const double c = run.cosine[i] * offsetCos - run.sine[i] * offsetSin;
            const float sine = (float) (s + c * ((double) angle - exact));
            const auto tap = EffectMath::locateDelayed(bufferSize, run.writeAt[i], base + sine * run.depthSamples[i]);
            run.newer[k][i] = tap.newer;
            run.older[k][i] = tap.older;
            run.frac[k][i] = tap.frac;
        }
    }
}

TOVAK_VECTOR_KERNEL(void, StereoChorus::locateTapsWith, (Run&, int) const noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

void StereoChorus::locateTaps(Run& run, int n) const noexcept
{
    (this->*TOVAK_ACTIVE_KERNEL(StereoChorus::locateTapsWith))(run, n);
}

#endif
