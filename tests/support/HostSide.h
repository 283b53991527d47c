#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

// A host keeps an X error handler of its own in place. Without one, Xlib's default handler ends
// the process on the first error, and on a display without a window manager (a bare Xvfb) the
// framework asks for window properties whose atoms do not exist when it shows a window.
inline void ignoreXErrorsAsAHostDoes()
{
    static const bool installed = [] {
        using Handler = int (*)(void*, void*);
        using SetHandler = Handler (*)(Handler);

        auto* x11 = ::dlopen("libX11.so.6", RTLD_LAZY);
        auto* setHandler = x11 != nullptr ? reinterpret_cast<SetHandler>(::dlsym(x11, "XSetErrorHandler")) : nullptr;

        if (setHandler != nullptr)
            setHandler([](void*, void*) { return 0; });

        return setHandler != nullptr;
    }();

    (void) installed;
}

// Counts the host display updates a processor sends. Like any listener it must not outlive the
// processor it unregisters from: declare it after the processor.
struct HostDisplayCounter : juce::AudioProcessorListener
{
    explicit HostDisplayCounter(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostDisplayCounter() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++count; }

    juce::AudioProcessor& processor;
    int count = 0;
};
