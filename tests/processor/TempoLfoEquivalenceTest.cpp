/*
 * Checks TempoLfo against reference::TempoLfo by running both on identical inputs, block by block,
 * and measuring the largest difference between their samples. Each Case gives a sample rate, a
 * block size, two Settings with the time at which the second takes over, and an optional playing
 * transport, loop jump and fresh prepare. largestDifference makes the same prepare and process
 * calls on both objects, in the same order, and moves the host position on between blocks. Each
 * case's largest difference is recorded as a test property, and any case above tolerance fails.
 */
#include "processor/TempoLfo.h"
#include "reference/ReferenceTempoLfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The tempo LFO against its frozen plain model: every case renders both block by block as the
// processor calls them, with the host transport moving on (and jumping) between blocks, and every
// value must agree within 1e-4.
namespace
{
constexpr float tolerance = 1e-4f;
// These are the shape numbers passed to process. freeHold passes 7, which is none of them, so both
// objects must treat it alike.
constexpr int sine = 0, tri = 1, saw = 2, square = 3, sampleHold = 4;

struct Settings
{
    int shape;
    bool sync;
    float rateHz;
    int division;
    double bpm;
};

// Settings from the start and others from `changeAt` seconds on; while `playing` the host
// position follows the tempo from `startPpq`, and at `jumpAt` it jumps back `jumpBeats` (a loop).
// A fresh prepare at `reprepareAt` (times below 0 never come).
struct Case
{
    std::string name;
    double sampleRate;
    int blockSize;
    Settings first, second;
    bool playing = false;
    double startPpq = 0.0;
    double changeAt = -1.0;
    double jumpAt = -1.0;
    double jumpBeats = 0.0;
    double reprepareAt = -1.0;
    double seconds = 2.0;
};

float largestDifference(const Case& c)
{
    TempoLfo live;
    reference::TempoLfo frozen;
    live.prepare(c.sampleRate);
    frozen.prepare(c.sampleRate);

    // A time below 0 maps to total, which no block start reaches, so that event never happens.
    const int total = (int) (c.seconds * c.sampleRate);
    const auto sampleAt = [&](double seconds) { return seconds < 0.0 ? total : (int) (seconds * c.sampleRate); };
    std::vector<float> a((size_t) c.blockSize), b((size_t) c.blockSize);
    double ppq = c.startPpq;
    bool jumped = false, reprepared = false;
    float largest = 0.0f;
    // Events are checked only at block starts, so each one takes effect at the first block
    // starting at or after its sample. For example, changeAt 0.8 s at 44100 Hz is sample 35280, so
    // with 100-sample blocks the change lands at sample 35300.
    for (int start = 0; start < total; start += c.blockSize)
    {
        // The last block is shorter when total is not a multiple of the block size.
        const int n = std::min(c.blockSize, total - start);
        if (!reprepared && start >= sampleAt(c.reprepareAt))
        {
            live.prepare(c.sampleRate);
            frozen.prepare(c.sampleRate);
            reprepared = true;
        }
        if (!jumped && start >= sampleAt(c.jumpAt))
        {
            // A positive jumpBeats moves the position back, like a loop. A negative one moves it
            // forward, as -9.25 does in the forward-jump case.
            ppq -= c.jumpBeats;
            jumped = true;
        }
        const Settings& s = start >= sampleAt(c.changeAt) ? c.second : c.first;
        live.process(a.data(), n, s.rateHz, s.sync, s.division, s.shape, s.bpm, ppq, c.playing);
        frozen.process(b.data(), n, s.rateHz, s.sync, s.division, s.shape, s.bpm, ppq, c.playing);
        for (int i = 0; i < n; ++i)
            largest = std::max(largest, std::abs(a[(size_t) i] - b[(size_t) i]));
        // The position moves on by the block's length in beats, at the tempo of the settings used
        // for that block. For example, 512 samples at 120 bpm and 48000 Hz is 512 × 2 / 48000 ≈
        // 0.0213 beats.
        ppq += n * s.bpm / 60.0 / c.sampleRate;
    }
    return largest;
}
} // namespace

TEST(TempoLfoEquivalence, FollowsItsPlainModel)
{
    const Settings freeSine{sine, false, 5.0f, 3, 138.0}, fastSine{sine, false, 20.0f, 3, 138.0},
        slowSine{sine, false, 0.05f, 3, 138.0}, syncedSine{sine, true, 5.0f, 4, 128.0},
        barSine{sine, true, 5.0f, 0, 140.0}, tripletSine{sine, true, 5.0f, 7, 174.0},
        dottedSine{sine, true, 5.0f, 8, 99.5}, freeTri{tri, false, 3.0f, 3, 138.0},
        syncedSaw{saw, true, 5.0f, 3, 120.0}, freeSquare{square, false, 7.5f, 3, 138.0},
        syncedHold{sampleHold, true, 5.0f, 4, 132.0}, freeHold{7, false, 11.0f, 3, 138.0};
    // Fields follow Case order: name, rate, block size, first, second, playing, startPpq,
    // changeAt, jumpAt, jumpBeats, reprepareAt. No case sets seconds, so each runs for 2 s.
    const Case cases[] = {
        {"free sine 5 Hz 44k", 44100.0, 512, freeSine, freeSine},
        {"free sine 20 Hz 96k", 96000.0, 441, fastSine, fastSine},
        {"free sine 0.05 Hz 48k", 48000.0, 4096, slowSine, slowSine},
        {"free sine rate change 44k", 44100.0, 100, slowSine, fastSine, false, 0.0, 0.8},
        {"synced sine 1/16 stopped 48k", 48000.0, 333, syncedSine, syncedSine},
        {"synced sine 1/16 playing 44k", 44100.0, 512, syncedSine, syncedSine, true, 3.3},
        {"synced sine 1/1 loop jump 96k", 96000.0, 1000, barSine, barSine, true, 0.0, -1.0, 1.2, 4.0},
        {"synced sine 1/16T forward jump 48k", 48000.0, 37, tripletSine, tripletSine, true, 7.9, -1.0, 0.5, -9.25},
        {"synced sine 1/4. tempo change 44k", 44100.0, 480, dottedSine, barSine, true, 1.0, 1.1},
        {"free to synced sine 96k", 96000.0, 256, freeSine, syncedSine, true, 2.0, 0.9},
        {"one-sample blocks sine 44k", 44100.0, 1, syncedSine, freeSine, false, 0.0, 1.0},
        {"sine prepared again 48k", 48000.0, 512, fastSine, fastSine, false, 0.0, -1.0, -1.0, 0.0, 1.3},
        {"free tri 44k", 44100.0, 512, freeTri, freeTri},
        {"synced saw loop jump 48k", 48000.0, 441, syncedSaw, syncedSaw, true, 0.0, -1.0, 0.7, 2.0},
        {"square to sine 96k", 96000.0, 128, freeSquare, freeSine, false, 0.0, 1.0},
        {"synced hold loop jump 44k", 44100.0, 300, syncedHold, syncedHold, true, 0.5, -1.0, 1.0, 3.0},
        {"free hold 48k", 48000.0, 512, freeHold, freeHold},
    };
    for (const auto& c : cases)
    {
        // RecordProperty writes the difference into the test report even when the case passes.
        const float largest = largestDifference(c);
        ::testing::Test::RecordProperty("lfo " + c.name, ::testing::PrintToString(largest));
        EXPECT_LE(largest, tolerance) << c.name;
    }
}
