/*
 * Checks that a held A4 sounds at 440 Hz at every sample rate from 48 kHz up to 1.536 MHz, and
 * that 3.072 MHz gives silence. Each test creates a fresh instance at one rate and calls
 * restorePureTone on it before rendering. restorePureTone edits the instance's saved parameter XML
 * and loads it back. renderA4 collects channel 0 of a held note, and frequencyOf measures the
 * pitch of that note from its rising zero crossings.
 */
#include "HostedBundle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// One saw at A4, no detune, drift, sub, noise or modulation, low-passed to little more than its
// fundamental, dry: a tone whose rising zero crossings come once a period.
void restorePureTone(juce::AudioPluginInstance& plugin)
{
    // Each value goes straight into the PARAM's value attribute, so it is written in the units the
    // saved state uses, not as a normalised host value.
    const std::pair<const char*, double> patch[] = {
        { "voiceCount", 1 }, { "spread", 0 },     { "drift", 0 },      { "subLevel", 0 },   { "noiseLevel", 0 },
        { "cutoff", 300 },   { "resonance", 0 },  { "keytrack", 0 },   { "envAmount", 0 },  { "filterSlope", 1 },
        { "sustain", 1 },    { "chorusMix", 0 },  { "reverbMix", 0 },  { "gateOn", 0 },     { "lfoPitch", 0 },
        { "lfoFilter", 0 },  { "lfoAmp", 0 },     { "gain", 0.7 },
    };

    auto xml = HostedBundle::savedXml(plugin);
    ASSERT_NE(xml, nullptr);
    for (const auto& [id, value] : patch)
    {
        // ASSERT inside this void helper returns only from the helper, so a missing id fails the
        // test without stopping the caller from rendering.
        auto* param = xml->getChildByAttribute("id", id);
        ASSERT_NE(param, nullptr) << id;
        param->setAttribute("value", value);
    }

    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary(*xml, component);
    // The edited XML is serialised and wrapped by HostedBundle::hostStateAround before it is
    // passed to setStateInformation.
    const auto hostState = HostedBundle::hostStateAround(component);
    plugin.setStateInformation(hostState.getData(), (int) hostState.getSize());
}

// Half a second of a held A4 from channel 0.
std::vector<float> renderA4(juce::AudioPluginInstance& plugin, double sampleRate)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer(2, blockSize);
    std::vector<float> out;

    // Whole 512-sample blocks are rendered until at least half a second is collected, so the
    // output can run past it. At 48 kHz, 24000/512 rounds up to 47 blocks, or 24064 samples.
    for (int block = 0; out.size() < (size_t) (0.5 * sampleRate); ++block)
    {
        juce::MidiBuffer midi;
        // The note-on comes only at sample 0 of the first block and no note-off follows, so the
        // note is held for the whole render.
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 69, 0.8f), 0);
        plugin.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
    }
    return out;
}

// From the rising zero crossings after the first 0.1 s, each placed between its two samples.
double frequencyOf(const std::vector<float>& samples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    // Starting at 0.1 s (4800 samples at 48 kHz) leaves out the note's onset, and i + 1 < size
    // keeps the pair a, b in range.
    for (size_t i = (size_t) (0.1 * sampleRate); i + 1 < samples.size(); ++i)
    {
        const float a = samples[i], b = samples[i + 1];
        if (a < 0.0f && b >= 0.0f)
        {
            // Linear interpolation between the two samples: with a = -0.2 and b = 0.6, the
            // crossing falls at i + 0.2/0.8 = i + 0.25.
            const double at = (double) i + (double) (-a / (b - a));
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // N crossings span N - 1 periods. At 48 kHz, 176 crossings about 19091 samples apart give 175
    // * 48000 / 19091 ≈ 440 Hz. Fewer than two crossings return 0, which fails the check.
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}
} // namespace

TEST(HostPitch, A4PlaysAt440HzAtEveryRateUpToTheLargest)
{
    for (double rate : { 48000.0, 768000.0, 1536000.0 })
    {
        auto plugin = HostedBundle::create(rate, 512);
        ASSERT_NE(plugin, nullptr);
        restorePureTone(*plugin);

        const auto tone = renderA4(*plugin, rate);
        EXPECT_NEAR(frequencyOf(tone, rate), 440.0, 0.25) << rate;
    }
}

TEST(HostPitch, RatesAboveTheLargestAreSilent)
{
    // This rate is twice the largest rate tested above, and the peak must be exactly zero.
    auto plugin = HostedBundle::create(3072000.0, 512);
    ASSERT_NE(plugin, nullptr);
    restorePureTone(*plugin);

    float peak = 0.0f;
    for (float x : renderA4(*plugin, 3072000.0))
        peak = std::max(peak, std::abs(x));
    EXPECT_EQ(peak, 0.0f);
}
