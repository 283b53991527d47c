/*
 * Builds the fixed list of factory presets from tables of parameter ids and lists of values, once,
 * on the first call to PresetManager::factory. Each preset's values are matched to ids by
 * position. make builds the id order from the list's length: the thirty leading ids, then the five
 * gate ids if present, then the six trailing ids, and pairs them one by one. The list is held in a
 * function-local static and handed out by reference, so every caller shares one copy for the
 * program's lifetime.
 */
#include "processor/PresetManager.h"

#include <iterator>
#include <vector>

namespace
{
// The stored order of a preset's values. Three presets also list the gate group, which then
// stands between the LFO group and the effects.
const char* const leadingIds[] = {
    "oscModel", "voiceCount", "spread", "mix", "width", "subLevel", "noiseLevel", "tight", "drift",
    "cutoff", "resonance", "drive", "keytrack", "envAmount", "filterSlope",
    "attack", "decay", "sustain", "release", "fAttack", "fDecay", "fSustain", "fRelease",
    "lfoRate", "lfoSync", "lfoDivision", "lfoShape", "lfoPitch", "lfoFilter", "lfoAmp",
};
// Five values, in this order, only in lists that carry all of them; a preset cannot give part of
// the gate group.
const char* const gateIds[] = { "gateOn", "gatePattern", "gateRate", "gateDepth", "gateSmooth" };
// Always the last six values of a list, with gain the very last.
const char* const trailingIds[] = { "chorusMix", "chorusRate", "chorusDepth", "reverbMix", "reverbSize", "gain" };

// 30 leading plus 6 trailing ids: 36 values for a preset without the gate group.
constexpr size_t withoutGate = std::size(leadingIds) + std::size(trailingIds);
// 36 plus the 5 gate ids gives 41 values with it; the two lengths differ, so the length alone
// tells which order applies.
constexpr size_t withGate = withoutGate + std::size(gateIds);

// Values in the parameters' own units: choice indices, whole voice counts, 0/1 for switches,
// seconds, hertz, and 0..1 fractions for everything shown as a percentage.
PresetManager::FactoryPreset make(const char* name, const char* category, std::initializer_list<float> values)
{
    // Any other length is a mistake in the table below, caught by this assertion in debug builds.
    jassert(values.size() == withoutGate || values.size() == withGate);

    // The ids are copied into a fresh vector on each call so that the gate group can be spliced in
    // after them.
    std::vector<const char*> ids(std::begin(leadingIds), std::end(leadingIds));

    // Example: the Gated Trance Chords list has 41 values, so its 31st to 35th values, 1, 2, 1,
    // 0.9 and 0.2, go to gateOn through gateSmooth.
    if (values.size() == withGate)
        ids.insert(ids.end(), std::begin(gateIds), std::end(gateIds));

    // The effects and gain ids follow in either layout, so in a 36-value list the 31st value is
    // chorusMix.
    ids.insert(ids.end(), std::begin(trailingIds), std::end(trailingIds));

    // Name and category are taken as given; the value list starts empty and grows by one pair per
    // value.
    PresetManager::FactoryPreset preset { name, category, {} };
    auto id = ids.begin();

    // Each value is paired with the id at the same position, in the list's order; the counts agree
    // whenever the assertion holds. Example: in K7 Init the first value, 0, goes to oscModel and
    // the tenth, 8000, goes to cutoff.
    for (const auto value : values)
        preset.values.emplace_back(*id++, value);

    return preset;
}

// Each make call is one preset, and the list order is the order factory returns. An id added to or
// removed from any of the three tables changes which id every later value meets, in every preset.
std::vector<PresetManager::FactoryPreset> buildFactoryPresets()
{
    // Groups per line: oscillator, filter, envelopes, LFO, [gate,] effects and output.
    return {
        make("K7 Init", "Init",
             { 0, 7, 0.6f, 0.55f, 1, 0.25f, 0, 0.5f, 0.3f,
               8000, 0.25f, 0.1f, 0.5f, 0.35f, 1,
               0.005f, 0.25f, 0.7f, 0.4f, 0.005f, 0.35f, 0.3f, 0.4f,
               5, 1, 3, 0, 0, 0, 0,
               0, 0.6f, 0.5f, 0, 0.7f, 0.7f }),
        make("K7 Uplifting Lead", "Lead",
             { 0, 7, 0.65f, 0.6f, 1, 0.15f, 0, 0.8f, 0.3f,
               9500, 0.15f, 0.1f, 0.3f, 0.2f, 1,
               0.01f, 0.4f, 0.85f, 0.5f, 0.005f, 0.2f, 0.2f, 0.3f,
               5.5f, 1, 6, 0, 0.08f, 0, 0,
               0.35f, 0.5f, 0.5f, 0.3f, 0.75f, 0.65f }),
        make("K7 Psy Lead", "Lead",
             { 3, 9, 0.35f, 0.4f, 0.6f, 0.4f, 0, 1, 0.2f,
               11000, 0.35f, 0.2f, 0.4f, 0.45f, 1,
               0.005f, 0.15f, 0.6f, 0.2f, 0.001f, 0.15f, 0.1f, 0.2f,
               6, 1, 6, 0, 0.12f, 0.05f, 0,
               0.2f, 0.8f, 0.4f, 0.15f, 0.5f, 0.75f }),
        make("K7 Hyper Saw", "Lead",
             { 3, 7, 0.31f, 0.5f, 1, 0.3f, 0, 0.6f, 0.4f,
               8500, 0.3f, 0.3f, 0.4f, 0.4f, 1,
               0.005f, 0.3f, 0.75f, 0.35f, 0.005f, 0.25f, 0.3f, 0.3f,
               5, 1, 3, 0, 0, 0.05f, 0,
               0.25f, 0.6f, 0.5f, 0.25f, 0.7f, 0.7f }),
        make("K7 Full-On Psy Lead", "Lead",
             { 3, 9, 0.35f, 0.35f, 0.5f, 0.35f, 0, 0.9f, 0.25f,
               12000, 0.45f, 0.35f, 0.3f, 0.55f, 1,
               0.003f, 0.2f, 0.65f, 0.15f, 0.001f, 0.15f, 0.2f, 0.15f,
               6, 1, 6, 0, 0.15f, 0.05f, 0,
               0.15f, 0.8f, 0.4f, 0.2f, 0.6f, 0.72f }),
        make("K7 Analog Lead", "Lead",
             { 1, 7, 0.3f, 0.5f, 0.9f, 0.2f, 0, 0.4f, 0.5f,
               7500, 0.2f, 0.15f, 0.5f, 0.35f, 1,
               0.005f, 0.3f, 0.75f, 0.4f, 0.005f, 0.25f, 0.25f, 0.3f,
               5, 1, 6, 0, 0.06f, 0, 0,
               0.45f, 0.5f, 0.55f, 0.2f, 0.65f, 0.65f }),
        make("K7 Creamy Lead", "Lead",
             { 2, 7, 0.7f, 0.6f, 0.7f, 0.2f, 0, 0.4f, 0.45f,
               7500, 0.25f, 0.1f, 0.5f, 0.3f, 1,
               0.01f, 0.35f, 0.8f, 0.5f, 0.005f, 0.3f, 0.3f, 0.4f,
               5, 1, 6, 0, 0.05f, 0, 0,
               0.3f, 0.55f, 0.5f, 0.25f, 0.7f, 0.65f }),
        make("K7 Vibrato Lead", "Lead",
             { 0, 7, 0.6f, 0.55f, 1, 0.15f, 0, 0.7f, 0.25f,
               9000, 0.2f, 0.1f, 0.4f, 0.25f, 1,
               0.01f, 0.4f, 0.8f, 0.5f, 0.005f, 0.3f, 0.3f, 0.4f,
               5.5f, 1, 6, 0, 0.12f, 0, 0,
               0.3f, 0.55f, 0.5f, 0.25f, 0.7f, 0.65f }),
        make("K7 Trance Pluck", "Pluck",
             { 2, 7, 0.75f, 0.65f, 1, 0.3f, 0, 0.7f, 0.3f,
               7000, 0.2f, 0, 0.5f, 0.8f, 1,
               0.001f, 0.6f, 0, 0.5f, 0.001f, 0.6f, 0, 0.5f,
               5, 1, 3, 0, 0, 0, 0,
               0.3f, 0.6f, 0.55f, 0.25f, 0.6f, 0.72f }),
        make("K7 Classic Pluck", "Pluck",
             { 1, 7, 0.3f, 0.6f, 0.95f, 0.2f, 0, 0.5f, 0.15f,
               6500, 0.15f, 0, 0.6f, 0.85f, 0,
               0.001f, 0.45f, 0, 0.4f, 0.001f, 0.35f, 0, 0.3f,
               5, 1, 3, 0, 0, 0, 0,
               0.35f, 0.7f, 0.5f, 0.2f, 0.55f, 0.72f }),
        make("K7 Hard Trance Stab", "Pluck",
             { 3, 7, 0.31f, 0.55f, 1, 0.25f, 0, 0.7f, 0.2f,
               9000, 0.35f, 0.4f, 0.5f, 0.65f, 1,
               0.001f, 0.6f, 0.3f, 0.5f, 0.001f, 0.5f, 0.1f, 0.4f,
               5, 1, 3, 0, 0, 0, 0,
               0.25f, 0.7f, 0.5f, 0.3f, 0.55f, 0.75f }),
        make("K7 Gated Trance Chords", "Pluck",
             { 0, 7, 0.6f, 0.6f, 1, 0.2f, 0, 0.6f, 0.3f,
               6500, 0.2f, 0.15f, 0.5f, 0.3f, 1,
               0.003f, 0.5f, 1, 0.5f, 0.003f, 0.5f, 0.5f, 0.5f,
               5, 1, 3, 0, 0, 0, 0,
               1, 2, 1, 0.9f, 0.2f,
               0.35f, 0.5f, 0.55f, 0.3f, 0.7f, 0.68f }),
        make("K7 Warm Pad", "Pad",
             { 2, 9, 0.8f, 0.7f, 0.85f, 0.5f, 0, 0.3f, 0.4f,
               3500, 0.4f, 0, 0.5f, 0.6f, 1,
               0.6f, 2, 0.8f, 4, 0.4f, 1.5f, 0.6f, 3,
               3, 1, 1, 0, 0, 0.1f, 0,
               0.5f, 0.35f, 0.6f, 0.45f, 0.85f, 0.68f }),
        make("K7 Ethereal Pad", "Pad",
             { 2, 11, 0.85f, 0.8f, 1, 0.1f, 0, 0.2f, 0.5f,
               10500, 0.1f, 0, 0.5f, 0.15f, 0,
               0.4f, 1, 0.9f, 3.5f, 0.3f, 0.8f, 0.7f, 2.5f,
               2, 1, 0, 0, 0, 0.15f, 0,
               0.55f, 0.3f, 0.7f, 0.6f, 0.92f, 0.62f }),
        make("K7 Vintage Strings", "Pad",
             { 1, 9, 0.45f, 0.55f, 1, 0.1f, 0, 0.3f, 0.6f,
               5000, 0.1f, 0, 0.5f, 0.2f, 0,
               0.5f, 1.2f, 0.85f, 2.5f, 0.4f, 1, 0.6f, 2,
               2, 1, 1, 0, 0, 0.12f, 0,
               0.6f, 0.4f, 0.65f, 0.35f, 0.8f, 0.65f }),
        make("K7 Warm Chords", "Pad",
             { 2, 7, 0.75f, 0.65f, 0.9f, 0.3f, 0, 0.3f, 0.4f,
               4500, 0.2f, 0.05f, 0.4f, 0.4f, 1,
               0.1f, 0.6f, 0.7f, 1.5f, 0.08f, 0.5f, 0.4f, 1.2f,
               3, 1, 1, 0, 0, 0.05f, 0,
               0.4f, 0.45f, 0.55f, 0.3f, 0.75f, 0.7f }),
        make("K7 Offbeat Pump Pad", "Pad",
             { 2, 7, 0.75f, 0.6f, 0.9f, 0.3f, 0, 0.3f, 0.4f,
               4500, 0.2f, 0.05f, 0.5f, 0.3f, 1,
               0.015f, 0.5f, 0.9f, 1.2f, 0.015f, 0.6f, 0.6f, 1,
               3, 1, 2, 0, 0, 0.08f, 0,
               1, 0, 1, 0.8f, 0.45f,
               0.45f, 0.4f, 0.6f, 0.4f, 0.8f, 0.68f }),
        make("K7 Wobble Pad", "Pad",
             { 2, 9, 0.75f, 0.65f, 0.9f, 0.4f, 0, 0.3f, 0.45f,
               4500, 0.35f, 0.05f, 0.4f, 0.4f, 1,
               0.4f, 1, 0.8f, 2, 0.25f, 0.8f, 0.5f, 1.5f,
               1.5f, 1, 5, 0, 0, 0.4f, 0,
               0.45f, 0.4f, 0.6f, 0.4f, 0.8f, 0.65f }),
        make("K7 Tremolo Pad", "Pad",
             { 2, 11, 0.75f, 0.75f, 1, 0.2f, 0, 0.25f, 0.5f,
               8000, 0.15f, 0, 0.5f, 0.2f, 1,
               0.6f, 1.5f, 0.85f, 3, 0.4f, 1, 0.6f, 2,
               2, 1, 3, 1, 0, 0, 0.5f,
               0.5f, 0.3f, 0.7f, 0.55f, 0.9f, 0.62f }),
        make("K7 Bass", "Bass",
             { 1, 3, 0.15f, 0.5f, 0.5f, 0.5f, 0, 0.2f, 0.1f,
               800, 0.2f, 0.1f, 0.5f, 0.4f, 1,
               0.005f, 0.2f, 0.4f, 0.1f, 0.005f, 0.2f, 0.1f, 0.1f,
               5, 1, 3, 0, 0, 0, 0,
               0, 0.6f, 0.5f, 0.05f, 0.5f, 0.75f }),
        make("K7 Canonic Bass", "Bass",
             { 1, 5, 0.2f, 0.5f, 0.6f, 0.5f, 0, 0, 0.1f,
               1000, 0.1f, 0, 0.3f, 0.2f, 1,
               0.01f, 0.5f, 1, 0.8f, 0.01f, 0.5f, 0.5f, 0.8f,
               5, 1, 3, 0, 0, 0, 0,
               0, 0, 0, 0, 0,
               0.15f, 0.4f, 0.4f, 0, 0.5f, 0.75f }),
        make("K7 Riser FX", "FX",
             { 3, 13, 0.5f, 0.7f, 1, 0.2f, 0, 0.5f, 0.5f,
               3500, 0.5f, 0.25f, 0.5f, 0.9f, 1,
               2, 3, 1, 2, 2, 3, 1, 2,
               0.5f, 0, 3, 0, 0, 0.3f, 0,
               0.35f, 0.3f, 0.7f, 0.55f, 0.9f, 0.5f }),
        make("K7 Noise Sweep", "FX",
             { 1, 11, 0.6f, 0.5f, 1, 0.05f, 0, 0.1f, 0.7f,
               2000, 0.6f, 0.35f, 0.3f, 0.95f, 1,
               3, 4, 1, 1.5f, 3, 4, 1, 1.5f,
               0.3f, 0, 3, 0, 0, 0.5f, 0,
               0.3f, 0.25f, 0.8f, 0.5f, 0.9f, 0.45f }),
    };
}
} // namespace

// Returns the same vector on every call; the presets are built on the first call only.
const std::vector<PresetManager::FactoryPreset>& PresetManager::factory()
{
    // A function-local static: C++ initializes it once, on first use, with concurrent first calls
    // waiting for it to finish, and it lives until the program ends.
    static const std::vector<FactoryPreset> presets = buildFactoryPresets();
    return presets;
}
