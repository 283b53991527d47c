#pragma once

#include <array>

// The shapes every lane unit of a voice group shares: up to 16 voices, each with one lane of
// per-voice values and two lanes of per-channel values (its left channel lane v, its right lane
// 16 + v), rendered in runs of up to 256 samples, with a filter update on every 8th sample of a
// voice. A run's fixed costs (the units' states loaded and stored, the held sources read out) are
// spread over that many samples: a host block of 256 samples without events is one run.
// A run's values are sample-major, the value of sample k in lane j at [k][j], so that one vector
// holds neighbouring lanes of one sample.
namespace VoiceLanes
{
inline constexpr int maxVoices = 16;
inline constexpr int numChannels = 2 * maxVoices;
inline constexpr int maxRun = 256;
inline constexpr int updateInterval = 8;
inline constexpr int maxUpdates = maxRun / updateInterval;

using PerVoice = std::array<float, maxVoices>;
using PerChannel = std::array<float, numChannels>;
using PerVoiceRun = std::array<PerVoice, maxRun>;
using PerChannelRun = std::array<PerChannel, maxRun>;
using PerVoiceUpdates = std::array<PerVoice, maxUpdates>;
} // namespace VoiceLanes
