#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every unit test runs with JUCE initialised, so timers, the message manager and fonts work.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
