#pragma once

#include "engine/CoreOutputStages.h"
#include "engine/SlotStack.h"
#include "engine/TptSvf.h"

#include <juce_core/juce_core.h>

#include <array>

// One stereo super-saw oscillator as a voice drives it: its settings once per call, its restarts at
// note starts and safety resets. A voice group renders it. Everything runs on the audio thread.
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
    virtual void panicReset() = 0;
};

// A stack of up to 13 band-limited saws around one note, then a pitch-tracking high-pass, an
// optional one-pole low-pass, an optional saturation and an output gain. The models decide the
// spread of the saws (layout) and the high-pass position (highpassRatio), and set the six
// per-model constants in their constructors, before prepare.
//
// The oscillator keeps its settings, its layout and its saws' state (the slot stack); the state of
// its output stages lives in the lanes of the voice group that renders it (OscillatorLanes), which
// takes the stages' settings from here whenever the layout changes.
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

    // reset(), for a runaway state found by the caller.
    void panicReset() override;

    // Test hook: a fixed seed for the phase and drift draws, then reset() as prepare ends.
    void seedRandom(juce::int64 seed);

    // For the voice group that renders the oscillator, at the start of each run: refreshes the layout
    // if it is dirty, and tells whether the output stages' settings changed (a refresh) and whether
    // they start afresh (after reset or noteStarted: filters cleared, on the normalisation the
    // refresh snapped to).
    struct RunStart
    {
        bool refreshed = false, restarts = false;
    };
    RunStart beginRun() noexcept;
    CoreOutputStages::Settings outputSettings() const noexcept;
    // The slot stack and what stays constant while a run of it renders.
    SlotStack& slots() noexcept { return stack; }
    SlotStack::Run slotRun() const noexcept;
    // The drift clock, which splits runs: new drift targets are due before the run's sample
    // samplesBeforeDrift() (0: before the first); drawDriftIfDue draws them and restarts the clock
    // when they are due now; countSlotSamples counts the samples rendered.
    int samplesBeforeDrift() const noexcept { return driftCounter <= 1 ? 0 : driftCounter - 1; }
    void drawDriftIfDue() noexcept;
    void countSlotSamples(int numSamples) noexcept { driftCounter -= numSamples; }

    // Fills ratio, gain and pan of slots[0 .. count - 1]; count <= 0 writes nothing.
    virtual void layout(int count, float detune, float mix, float width, Slot* slots) = 0;
    // High-pass cutoff as a multiple of the note frequency; 0 = no high-pass.
    virtual float highpassRatio(float tight) const;

protected:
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

    SlotStack stack;                   // phases, increments, gains, pans and drift of the saws
    float targetNorm = 1.0f;

    TptSvf highpass; // the coefficients of both channels' pitch-tracking high-pass
    bool highpassOn = false;

    juce::Random random;
    bool dirty = true;         // recompute the layout before the next sample
    bool snapToTargets = true; // the next refresh jumps instead of gliding
    bool restarting = true;    // the output stages start afresh at the next run

private:
    void refreshLayout();
    void drawDriftTargets();
    static bool applyWithTolerance(float& stored, float input) noexcept;
};
