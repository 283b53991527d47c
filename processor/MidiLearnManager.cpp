#include "processor/MidiLearnManager.h"

#include <optional>

MidiLearnManager::MidiLearnManager(juce::AudioProcessorValueTreeState& tree)
{
    for (auto* parameter : tree.processor.getParameters())
    {
        if (numParams == maxParams)
            break;

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            params[(size_t) numParams] = ranged;
            indexByID[ranged->paramID] = numParams;
            ++numParams;
        }
    }

    for (auto& entry : ccToParam)
        entry.store(-1);
    for (auto& entry : paramToCC)
        entry.store(-1);
    for (auto& value : pendingValue)
        value.store(0.0f);
    for (auto& flag : pending)
        flag.store(false);

    startTimerHz(60);
}

MidiLearnManager::~MidiLearnManager()
{
    // Timer callbacks run on the message thread. From any other thread, holding the message
    // manager's lock keeps a callback from running or starting while this object goes.
    std::optional<juce::MessageManagerLock> messageLock;

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        messageLock.emplace();

    stopTimer();

    // The host must never be left with an unbalanced gesture.
    for (int i = 0; i < numParams; ++i)
        if (gestureOpen[(size_t) i])
            params[(size_t) i]->endChangeGesture();
}

void MidiLearnManager::processMidi(const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        if (event.numBytes != 3 || (event.data[0] & 0xF0) != 0xB0)
            continue;

        const int cc = event.data[1] & 0x7F;

        // Never the pedals or the channel mode messages: the synthesizer acts on those.
        if ((cc >= 64 && cc <= 67) || cc > 119)
            continue;

        const int value = event.data[2] & 0x7F;

        // Acquire, so that after startLearning the reset of the capture is seen as well.
        if (learnTarget.load(std::memory_order_acquire) >= 0)
        {
            // The first controller after learning began wins until the timer takes it.
            if (capturedCC.load(std::memory_order_relaxed) < 0)
                capturedCC.store(cc * 256 + value, std::memory_order_relaxed);
            continue;
        }

        const int index = ccToParam[(size_t) cc].load(std::memory_order_relaxed);

        if (index >= 0)
        {
            pendingValue[(size_t) index].store((float) value / 127.0f, std::memory_order_relaxed);
            pending[(size_t) index].store(true, std::memory_order_release);
        }
    }
}

void MidiLearnManager::timerCallback()
{
    if (const int captured = capturedCC.load(); captured >= 0)
    {
        const int target = learnTarget.exchange(-1);
        capturedCC.exchange(-1);

        // The captured movement also sets the parameter, in this same tick.
        if (isIndex(target))
        {
            bindCC(captured / 256, target);
            pendingValue[(size_t) target].exchange((float) (captured & 0x7F) / 127.0f);
            pending[(size_t) target].exchange(true);
        }
    }

    const auto now = juce::Time::getMillisecondCounter();

    for (size_t i = 0; i < (size_t) numParams; ++i)
    {
        auto* parameter = params[i];

        if (pending[i].exchange(false))
        {
            if (! gestureOpen[i])
            {
                parameter->beginChangeGesture();
                gestureOpen[i] = true;
            }

            parameter->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, pendingValue[i].load()));
            lastTouchMs[i] = now;
        }
        // Unsigned difference, so the counter's wrap-around does no harm.
        else if (gestureOpen[i] && now - lastTouchMs[i] > gestureTimeoutMs)
        {
            parameter->endChangeGesture();
            gestureOpen[i] = false;
        }
    }
}

void MidiLearnManager::bindCC(int cc, int index)
{
    if (! isController(cc) || ! isIndex(index))
        return;

    // The parameter's previous controller becomes free ...
    if (const int old = paramToCC[(size_t) index].exchange(-1); old >= 0)
        ccToParam[(size_t) old].exchange(-1);

    // ... and so does the controller's previous parameter.
    if (const int previous = ccToParam[(size_t) cc].load(); previous >= 0)
        paramToCC[(size_t) previous].exchange(-1);

    ccToParam[(size_t) cc].exchange(index);
    paramToCC[(size_t) index].exchange(cc);
}

void MidiLearnManager::clearMapping(int index)
{
    if (! isIndex(index))
        return;

    if (const int old = paramToCC[(size_t) index].exchange(-1); old >= 0)
        ccToParam[(size_t) old].exchange(-1);
}

void MidiLearnManager::clearAllMappings()
{
    for (auto& entry : ccToParam)
        entry.exchange(-1);
    for (auto& entry : paramToCC)
        entry.exchange(-1);
}

void MidiLearnManager::startLearning(int index)
{
    // The capture is reset first, so one taken for an earlier target never binds the new one.
    capturedCC.exchange(-1);
    learnTarget.exchange(index);
}

void MidiLearnManager::cancelLearning()
{
    learnTarget.exchange(-1);
    capturedCC.exchange(-1);
}

int MidiLearnManager::indexOf(const juce::String& paramID) const
{
    const auto found = indexByID.find(paramID);
    return found != indexByID.end() ? found->second : -1;
}

juce::String MidiLearnManager::getParamID(int index) const
{
    return isIndex(index) ? params[(size_t) index]->paramID : juce::String();
}

juce::RangedAudioParameter* MidiLearnManager::getParam(int index) const
{
    return isIndex(index) ? params[(size_t) index] : nullptr;
}

int MidiLearnManager::getCCForParam(int index) const
{
    return isIndex(index) ? paramToCC[(size_t) index].load() : -1;
}

int MidiLearnManager::getParamForCC(int cc) const
{
    return isController(cc) ? ccToParam[(size_t) cc].load() : -1;
}
