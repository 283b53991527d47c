// Frozen on purpose: a plain copy of the oscillator and voice code as it sounded before the vector
// engine, kept as the model the engine is compared against sample by sample. Never "fix" or
// modernise it to follow the engine; a difference found here is a difference in the engine.
#pragma once

#include "reference/ReferenceSawFilter.h"

#include <juce_core/juce_core.h>

#include <array>

namespace reference
{
// One sample of a band-limited saw, with its polyBLEP correction, from its phase before the phase
// advances by the step dt.
float polyBlepSaw(float& phase, float dt) noexcept;

// One stereo super-saw oscillator as a voice drives it: setters once per block, then per sample
// setPitchMod and process. Everything runs on the audio thread.
class ISuperSawOscillator
{
public:
    virtual ~ISuperSawOscillator() = default;

    virtual void prepare(double sampleRate) = 0;
    virtual void reset() = 0;
    virtual void noteStarted() = 0;
    virtual void setFrequency(float hz) = 0;
    virtual void setDetune(float amount) = 0;
    virtual void setMix(float amount) = 0;
    virtual void setWidth(float amount) = 0;
    virtual void setTight(float amount) = 0;
    virtual void setDrift(float amount) = 0;
    virtual void setVoiceCount(int count) = 0;
    virtual void setPitchMod(float ratio) = 0;
    virtual void panicReset() = 0;
    virtual void process(float& left, float& right) = 0;
};

// A stack of up to 13 band-limited saws around one note, then a pitch-tracking high-pass, an
// optional one-pole low-pass, an optional saturation and an output gain. The models decide the
// spread of the saws (layout) and the high-pass position (highpassRatio), and set the six
// per-model constants in their constructors, before prepare.
class SuperSawCore : public ISuperSawOscillator
{
public:
    static constexpr int maxSlots = 13;

    // One saw of the layout.
    struct Slot
    {
        float ratio = 1.0f; // saw frequency / note frequency
        float gain = 0.0f;  // linear gain before normalisation
        float pan = 0.0f;   // -1 left, 0 centre, +1 right
    };

    ~SuperSawCore() override = default;

    // Rate-dependent coefficients, a fresh seed, then reset().
    void prepare(double sampleRate) override;
    // Clears the oscillator state and draws new phases; the next sample snaps to the layout.
    void reset() override;
    // New phases (unless the model keeps them), new drift, cleared filters, snapping refresh.
    void noteStarted() override;

    void setFrequency(float hz) override;   // 20..20000 Hz, refresh on any change
    void setDetune(float amount) override;  // 0..1, refresh on a change above 0.00001
    void setMix(float amount) override;     // 0..1, likewise
    void setWidth(float amount) override;   // 0..1, likewise
    void setTight(float amount) override;   // 0..1, likewise
    void setDrift(float amount) override;   // 0..1, read per sample
    void setVoiceCount(int count) override; // 1..13, refresh on any change
    void setPitchMod(float ratio) override; // 0.25..4, read per sample

    // reset() and pitch ratio 1, for a runaway state found by the caller.
    void panicReset() override;

    // Test hook: a fixed seed for the phase and drift draws, then reset() as prepare ends.
    void seedRandom(juce::int64 seed);

    // Computes one stereo sample and assigns it (does not add).
    void process(float& left, float& right) override;

    // Fills ratio, gain and pan of slots[0 .. count - 1]; count <= 0 writes nothing.
    virtual void layout(int count, float detune, float mix, float width, Slot* slots) = 0;
    // High-pass cutoff as a multiple of the note frequency; 0 = no high-pass.
    virtual float highpassRatio(float tight) const;

protected:
    using SlotArray = std::array<float, maxSlots>;

    // Per-model constants, written by the model constructors only.
    float driftScale = 1.0f;
    bool keepPhasesOnNoteStart = false; // free-running: noteStarted keeps the phases
    float lowpassHz = 0.0f;             // output one-pole low-pass; 0 = none
    float satDrive = 1.0f;              // saturation runs only above 1
    float satGain = 1.0f;
    float outGain = 1.0f;

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    float detune = 0.45f;
    float mix = 0.5f;
    float width = 1.0f;
    float tight = 0.5f;
    float drift = 0.3f;
    int voiceCount = 7;

    float smoothCoef = 0.01f;          // 3 ms: increments, gains, pans, normalisation
    float driftSmoothCoef = 0.0001f;   // 0.4 s: drift values
    float lowpassCoef = 0.0f;          // 0 = low-pass off
    int driftCounter = 0;              // samples until new drift targets
    int driftInterval = 10000;         // 0.35 s
    float commonDrift = 0.0f;          // shared by all slots, drawn at each note start

    SlotArray phase{};                 // cycles, 0 <= phase < 1
    SlotArray inc{};                   // smoothed increments, cycles per sample
    SlotArray targetInc{};
    SlotArray amp{};                   // smoothed slot gains
    SlotArray targetAmp{};             // 0 for slots at or above voiceCount
    SlotArray panL{}, panR{};
    SlotArray targetPanL{}, targetPanR{};
    SlotArray driftValue{};            // smoothed, -1..1
    SlotArray driftTarget{};
    float norm = 1.0f;
    float targetNorm = 1.0f;
    float pitchMod = 1.0f;

    TptSvf hpL, hpR;
    bool highpassOn = false;
    float lpStateL = 0.0f, lpStateR = 0.0f;

    juce::Random random;
    bool dirty = true;         // recompute the layout before the next sample
    bool snapToTargets = true; // the next refresh jumps instead of gliding

private:
    void refreshLayout();
    void drawDriftTargets();
    static bool applyWithTolerance(float& stored, float input) noexcept;
};
} // namespace reference
