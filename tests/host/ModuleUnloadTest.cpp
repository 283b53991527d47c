#include "HostedBundle.h"
#include "../support/HostSide.h"
#include "../support/MessageLoop.h"
#include "../support/TempConfigHome.h"

#include <gtest/gtest.h>

namespace
{
// The threads the framework and the plug-in start, on either side, by the names they give them.
int threadsNamedByTheFramework()
{
    int count = 0;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
    {
        const auto name = task.getChildFile("comm").loadFileAsString().trim();
        count += (name == "JUCE Timer" || name.startsWith("JUCE Plugin") || name == "Tovak images") ? 1 : 0;
    }
    return count;
}

void play(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer chord;
    for (int note = 48; note < 72; note += 5)
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
    plugin.processBlock(buffer, chord);
    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer none;
        plugin.processBlock(buffer, none);
    }
}
} // namespace

// A host that loads the module, plays it, opens its window and closes it while the images are
// still decoding, releases the instance and shuts down, which unloads the module: again and again
// in one process. Every thread the module started ends with it.
TEST(HostModule, LoadsPlaysShowsItsWindowAndUnloadsAgainAndAgain)
{
    ignoreXErrorsAsAHostDoes();
    TempConfigHome config;
    constexpr int cycles = 100;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE(cycle);
        {
            auto plugin = HostedBundle::create();
            ASSERT_NE(plugin, nullptr);
            play(*plugin);

            std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
            ASSERT_NE(editor, nullptr);
            editor->setTopLeftPosition(-2000, 0);
            editor->addToDesktop(0);
            editor->setVisible(true);
            runMessageLoop(cycle % 4 * 10);
        }

        // As a host shuts down, which releases the module's factory and unloads the module.
        juce::shutdownJuce_GUI();
        juce::initialiseJuce_GUI();

        int left = threadsNamedByTheFramework();
        for (int waited = 0; left > 0 && waited < 2000; waited += 5)
        {
            juce::Thread::sleep(5);
            left = threadsNamedByTheFramework();
        }
        ASSERT_EQ(left, 0);
    }
}
