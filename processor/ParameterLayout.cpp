/*
 * Builds the parameter layout. Each call adds one parameter, so the order of the calls below is
 * the order hosts see. The helper lambdas capture the layout by reference. Every float, integer
 * and choice is wrapped in FiniteParameter so that it keeps its value when a NaN arrives, and
 * every on/off setting is an OnOffParameter, which holds only 0 or 1.
 */
#include "processor/ParameterLayout.h"

#include "processor/FiniteParameter.h"
#include "processor/OnOffParameter.h"
#include "processor/ValueTexts.h"

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using ToText = juce::String (*)(float, int);
    using FromText = float (*)(const juce::String&);

    Layout layout;

    // Every ID carries version hint 1.
    const auto id = [](const char* name) { return juce::ParameterID { name, 1 }; };

    // Each float gets its own text conversion functions, which the host uses to show and type
    // values.
    const auto addFloat = [&](const char* paramId, const char* name, juce::NormalisableRange<float> range,
                              float defaultValue, ToText toText, FromText fromText) {
        layout.add(std::make_unique<FiniteParameter<juce::AudioParameterFloat>>(
            id(paramId), name, range, defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction(toText).withValueFromStringFunction(fromText)));
    };

    const auto addPercent = [&](const char* paramId, const char* name, float defaultValue) {
        // Interval 0 makes the percentage continuous, and skew 1 keeps it linear over 0..1.
        addFloat(paramId, name, { 0.0f, 1.0f, 0.0f, 1.0f }, defaultValue, fmtPercent, parsePercent);
    };

    const auto addTime = [&](const char* paramId, const char* name, float end, float defaultValue) {
        // Times start at 1 ms, and skew 0.3 gives short times most of the control's travel. For
        // example, with an end of 5 s, a normalised 0.5 becomes 0.5^(1/0.3), about 0.099 of the
        // span, which is roughly 0.5 s.
        addFloat(paramId, name, { 0.001f, end, 0.0f, 0.3f }, defaultValue, fmtTime, parseTime);
    };

    const auto addChoice = [&](const char* paramId, const char* name, const juce::StringArray& choices, int defaultIndex) {
        // The default is an index into choices.
        layout.add(std::make_unique<FiniteParameter<juce::AudioParameterChoice>>(id(paramId), name, choices, defaultIndex));
    };

    const auto addBool = [&](const char* paramId, const char* name, bool defaultValue) {
        // Stored as exactly 0 or 1, since a step of 1 snaps every value a host sends.
        layout.add(std::make_unique<OnOffParameter>(id(paramId), name, defaultValue));
    };

    // Oscillator
    layout.add(std::make_unique<FiniteParameter<juce::AudioParameterInt>>(id("voiceCount"), "Voices", 1, 13, 13));
    // Defaults to index 0, "PRISM".
    addChoice("oscModel", "Osc Model", { "PRISM", "AMBER", "VELVET", "TOVAK" }, 0);
    addPercent("spread", "Detune", 0.45f);
    addPercent("mix", "Mix", 0.5f);
    addPercent("width", "Width", 1.0f);
    addPercent("subLevel", "Sub Level", 0.25f);
    addPercent("noiseLevel", "Noise", 0.0f);
    addPercent("tight", "Tight", 0.5f);
    addPercent("drift", "Drift", 0.3f);

    // Filter
    addFloat("cutoff", "Cutoff", { 20.0f, 12000.0f, 0.0f, 0.25f }, 8000.0f, fmtHz, parseHz);
    addPercent("resonance", "Resonance", 0.25f);
    addPercent("drive", "Drive", 0.0f);
    addPercent("keytrack", "Key Track", 0.5f);
    addPercent("envAmount", "Env Amount", 0.35f);
    // Defaults to index 1, "24 dB".
    addChoice("filterSlope", "Filter Slope", { "12 dB", "24 dB" }, 1);

    // Envelopes
    addTime("attack", "Attack", 5.0f, 0.005f);
    addTime("decay", "Decay", 5.0f, 0.25f);
    addPercent("sustain", "Sustain", 0.7f);
    addTime("release", "Release", 8.0f, 0.4f);
    addTime("fAttack", "F Attack", 5.0f, 0.005f);
    addTime("fDecay", "F Decay", 5.0f, 0.35f);
    addPercent("fSustain", "F Sustain", 0.3f);
    addTime("fRelease", "F Release", 8.0f, 0.4f);

    // Trance gate
    addBool("gateOn", "Gate On", false);
    // Defaults to index 1, "3-3-2".
    addChoice("gatePattern", "Gate Pattern", { "Offbeat", "3-3-2", "Rolling", "Stutter", "Staccato", "Half-time" }, 1);
    addChoice("gateRate", "Gate Rate", { "1/8", "1/16", "1/32" }, 1);
    addPercent("gateDepth", "Gate Depth", 0.9f);
    addPercent("gateSmooth", "Gate Smooth", 0.25f);

    // Effects
    addPercent("chorusMix", "Chorus Mix", 0.35f);
    // Skew 0.5 puts a normalised 0.5 at 0.05 + 2.95 × 0.25, about 0.79 Hz.
    addFloat("chorusRate", "Chorus Rate", { 0.05f, 3.0f, 0.0f, 0.5f }, 0.6f, fmtLfoHz, parseLfoHz);
    addPercent("chorusDepth", "Chorus Depth", 0.5f);
    addPercent("reverbMix", "Reverb Mix", 0.2f);
    addPercent("reverbSize", "Reverb Size", 0.7f);

    // LFO
    addFloat("lfoRate", "LFO Rate", { 0.05f, 20.0f, 0.0f, 0.5f }, 5.0f, fmtLfoHz, parseLfoHz);
    addBool("lfoSync", "LFO Sync", true);
    addChoice("lfoDivision", "LFO Division",
              { "1/1", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "1/16T", "1/4.", "1/8." }, 3);
    addChoice("lfoShape", "LFO Shape", { "Sine", "Tri", "Saw", "Square", "S&H" }, 0);
    addPercent("lfoPitch", "LFO Pitch", 0.0f);
    addPercent("lfoFilter", "LFO Filter", 0.0f);
    addPercent("lfoAmp", "LFO Amp", 0.0f);

    // Output
    addFloat("gain", "Gain", { 0.0f, 1.0f, 0.0f, 1.0f }, 0.7f, fmtGain, parseGain);

    // Holds 41 parameters in the order added, which is also the order MIDI learn indexes them.
    return layout;
}
