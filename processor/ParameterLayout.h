#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The system's 41 automatable parameters, in the order the host sees them and MIDI learn indexes
// them. Their IDs are what hosts store in projects, so they never change. None of them ever holds
// a value that is not a number: each keeps its value when a host sends NaN (FiniteParameter.h).
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
