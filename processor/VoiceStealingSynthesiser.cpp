#include "processor/VoiceStealingSynthesiser.h"

#include "engine/SuperSawVoice.h"

#include <algorithm>
#include <array>

VoiceStealingSynthesiser::VoiceStealingSynthesiser() = default;

VoiceStealingSynthesiser::~VoiceStealingSynthesiser()
{
    // The voices refer to the groups: they go first.
    clearVoices();
}

juce::SynthesiserVoice* VoiceStealingSynthesiser::addVoice(SuperSawVoice* newVoice)
{
    if (newVoice != nullptr)
    {
        if (groups.empty() || groups.back()->isFull())
            groups.push_back(VoiceGroup::sharingWith(*newVoice));
        groups.back()->adopt(*newVoice);
    }
    return juce::Synthesiser::addVoice(newVoice);
}

juce::SynthesiserVoice* VoiceStealingSynthesiser::findVoiceToSteal(juce::SynthesiserSound* soundToPlay, int,
                                                                   int midiNoteNumber) const
{
    std::array<juce::SynthesiserVoice*, maxStealableVoices> usable {};
    size_t numUsable = 0;

    // Sounding but not released: these are protected, only stolen when nothing else is left.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (numUsable == usable.size() || !voice->canPlaySound(soundToPlay))
            continue;

        usable[numUsable++] = voice;

        if (!voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    if (numUsable == 0)
        return nullptr;

    // Oldest first.
    const auto begin = usable.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(numUsable);
    std::sort(begin, end, [](const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) {
        return a->wasStartedBefore(*b);
    });

    // A single sounding note is protected as the lowest only.
    if (top == low)
        top = nullptr;

    const auto oldest = [&](auto&& usableFor) -> juce::SynthesiserVoice* {
        const auto found = std::find_if(begin, end, usableFor);
        return found != end ? *found : nullptr;
    };
    const auto unprotected = [&](const juce::SynthesiserVoice* v) { return v != low && v != top; };

    if (auto* chosen = oldest([&](auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return chosen;
    if (auto* chosen = oldest([&](auto* v) { return unprotected(v) && v->isPlayingButReleased(); }))
        return chosen;
    if (auto* chosen = oldest([&](auto* v) { return unprotected(v) && !v->isKeyDown(); }))
        return chosen;
    if (auto* chosen = oldest(unprotected))
        return chosen;

    // Only protected voices are left: the lower note takes priority, so the top one goes.
    return top != nullptr ? top : low;
}

void VoiceStealingSynthesiser::renderVoices(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    std::array<SuperSawVoice*, maxStealableVoices> together{};
    int count = 0;
    for (auto* voice : voices)
    {
        auto* saw = dynamic_cast<SuperSawVoice*>(voice);
        if (saw != nullptr && count < maxStealableVoices)
            together[(size_t) count++] = saw;
        else
            voice->renderNextBlock(outputBuffer, startSample, numSamples);
    }
    // Each group picks its own voices from the list, in the list's order.
    for (auto& group : groups)
        group->render(together.data(), count, outputBuffer, startSample, numSamples);
}

int VoiceStealingSynthesiser::countActiveVoices() const noexcept
{
    int active = 0;
    for (const auto* voice : voices)
        if (voice->isVoiceActive())
            ++active;
    return active;
}
