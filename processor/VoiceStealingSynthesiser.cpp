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

void VoiceStealingSynthesiser::setCurrentPlaybackSampleRate(double newRate)
{
    juce::Synthesiser::setCurrentPlaybackSampleRate(newRate);

    const juce::ScopedLock sl(lock);
    for (auto* voice : voices)
    {
        auto* saw = dynamic_cast<SuperSawVoice*>(voice);
        if (saw == nullptr || groupIndexOf(*saw) >= 0)
            continue;

        // The first group with a free number, or a new one.
        for (auto& grouped : groups)
        {
            std::uint32_t taken = 0;
            for (auto* other : voices)
                if (auto* member = dynamic_cast<SuperSawVoice*>(other);
                    member != nullptr && member->renderingGroup() == grouped.group.get())
                    taken |= 1u << member->numberInGroup();
            if (taken != (1u << VoiceGroup::maxVoices) - 1u)
            {
                saw->joinGroup(*grouped.group, __builtin_ctz(~taken));
                break;
            }
        }
        if (groupIndexOf(*saw) < 0)
        {
            groups.push_back({saw->makeGroup()});
            saw->joinGroup(*groups.back().group, 0);
        }
    }
}

int VoiceStealingSynthesiser::groupIndexOf(const SuperSawVoice& voice) const noexcept
{
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].group.get() == voice.renderingGroup())
            return (int) g;
    return -1;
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
    // One pass over the list: a voice of another kind, or one no group here holds, renders alone; a
    // sounding voice of a group hands it its call.
    for (auto& grouped : groups)
        grouped.count = 0;
    for (auto* voice : voices)
    {
        auto* saw = dynamic_cast<SuperSawVoice*>(voice);
        const int g = saw != nullptr ? groupIndexOf(*saw) : -1;
        if (g < 0)
        {
            voice->renderNextBlock(outputBuffer, startSample, numSamples);
            continue;
        }
        auto& grouped = groups[(size_t) g];
        if (!saw->isVoiceActive() || grouped.count == VoiceGroup::maxVoices)
            continue;
        grouped.callers[(size_t) grouped.count] = saw;
        grouped.calls[(size_t) grouped.count++] = saw->nextCall();
    }

    // Each group renders its calls, in the list's order, and hands back the notes that ended.
    for (auto& grouped : groups)
    {
        if (grouped.count == 0)
            continue;
        const auto ended = grouped.group->render(grouped.calls.data(), grouped.count, outputBuffer, startSample, numSamples);
        for (int k = 0; k < grouped.count; ++k)
            if ((ended >> grouped.calls[(size_t) k].voice) & 1u)
                grouped.callers[(size_t) k]->endNote();
    }
}

int VoiceStealingSynthesiser::countActiveVoices() const noexcept
{
    int active = 0;
    for (const auto* voice : voices)
        if (voice->isVoiceActive())
            ++active;
    return active;
}
