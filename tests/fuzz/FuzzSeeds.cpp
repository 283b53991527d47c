// Writes the fuzzers' seeds into the folder named by its argument, one folder a fuzzer: a valid
// state, a valid preset file and names, and the inputs that once hung or crashed each of them.
#include "AudioPathScript.h"
#include "FuzzSetup.h"
#include "VoiceGroupScript.h"

#include "processor/PluginProcessor.h"
#include "support/HostileInputs.h"

#include <fstream>
#include <string>
#include <vector>

namespace
{
void writeSeeds(const juce::File& folder, const std::vector<std::string>& seeds)
{
    folder.createDirectory();
    for (size_t i = 0; i < seeds.size(); ++i)
        std::ofstream(folder.getChildFile("seed-" + juce::String(i)).getFullPathName().toStdString(), std::ios::binary)
            .write(seeds[i].data(), (std::streamsize) seeds[i].size());
}
// The host inputs that once silenced the instrument, sounded a note early or left an on/off
// parameter between on and off, and a few at the edges of rate, block size and bus.
std::vector<std::string> audioPathSeeds()
{
    using namespace AudioPathScript;
    enum Parameter { gateOn = 23, lfoSync = 34, cutoff = 9, chorusRate = 29, lfoRate = 33, lfoPitch = 37,
                     lfoFilter = 38, lfoAmp = 39, gain = 40 };
    constexpr int rate48k = 5, rate8k = 0, rateMax = 11, rateBeyond = 13;
    const Writer::Event held { AudioPathScript::noteOn, 60, 100, 0 };

    std::vector<std::string> seeds;
    for (int parameter : { lfoFilter, lfoAmp, lfoPitch, gain, cutoff })
        seeds.push_back(Writer()
                            .header(rate48k, 256, false, 0)
                            .parameter(lfoFilter, finiteValue, 40000)
                            .parameter(lfoAmp, finiteValue, 30000)
                            .block(256, { held })
                            .blocks(2, 256)
                            .parameter(parameter, nanValue)
                            .block(256)
                            .parameter(parameter, finiteValue, 20000)
                            .blocks(2, 256)
                            .block(256, { { AudioPathScript::noteOn, 67, 100, 0 } })
                            .block(256)
                            .bytes);

    seeds.push_back(Writer()
                        .header(rate48k, 2048, false, 1)
                        .parameter(gateOn, finiteValue, 47185)
                        .parameter(lfoSync, finiteValue, 5898)
                        .block(1024, { { noteOff, 30, 0, 1007 }, { AudioPathScript::noteOn, 60, 100, 1023 } })
                        .block(1024, { { controller, 1, 64, 100 }, { AudioPathScript::noteOn, 64, 90, 116 } })
                        .bytes);

    seeds.push_back(Writer()
                        .header(rate8k, 1, true, 2)
                        .block(1, { held })
                        .blocks(40, 1)
                        .parameter(cutoff, plusInfinity)
                        .parameter(chorusRate, minusInfinity)
                        .parameter(lfoRate, denormalValue, 7)
                        .parameter(gain, outsideRange, 60000)
                        .block(8192, { { pitchWheel, 127, 127, 10 }, { allNotesOff, 0, 0, 1500 } })
                        .bytes);

    seeds.push_back(Writer()
                        .header(rateMax, 8192, false, 0)
                        .block(300, { held, { AudioPathScript::noteOn, 72, 127, 299 } })
                        .bypass()
                        .block(300, { { noteOff, 60, 0, 0 } })
                        .bypass()
                        .block(300)
                        .bytes);

    // A block longer than the voices' shared LFO pitch ratios hold, with the pitch modulated.
    seeds.push_back(Writer()
                        .header(rate48k, 8192, false, 0)
                        .parameter(lfoPitch, finiteValue, 40000)
                        .block(256, { held })
                        .block(6000, { { AudioPathScript::noteOn, 67, 100, 3000 } })
                        .bytes);

    seeds.push_back(Writer().header(rateBeyond, 64, false, 1).block(64, { held }).blocks(2, 64).bytes);
    return seeds;
}

// A chord on a voice group, its notes starting and ending inside blocks, a NaN on the LFO bus that
// resets the voices with a pitch depth, and one more note than voices, which steals one.
std::vector<std::string> voiceGroupSeeds()
{
    using namespace VoiceGroupScript;
    constexpr int rate48k = 5, lfoPitch = 15, noiseLevel = 5, subLevel = 4;
    std::vector<std::string> seeds;
    for (int set = 0; set < 3; ++set)
        seeds.push_back(Writer()
                            .header(set == 1, set, 3, rate48k)
                            .parameter(lfoPitch, rangedValue, 40000)
                            .parameter(noiseLevel, rangedValue, 20000)
                            .parameter(subLevel, rangedValue, 30000)
                            .block(300, {{noteOn, 52, 100, 5}, {noteOn, 59, 90, 12}, {noteOn, 64, 80, 18}})
                            .lfo(700, 123)
                            .block(512, {{noteOn, 71, 100, 200}, {noteOff, 59, 0, 400}})
                            .block(2048)
                            .bytes);
    return seeds;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;

    FuzzHarness harness;
    const juce::File root(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));

    SuperSawVK7Processor processor;
    processor.midiLearn.bindCC(74, processor.midiLearn.indexOf("cutoff"));
    juce::MemoryBlock state;
    processor.getStateInformation(state);

    processor.presetManager.saveUserPreset("Seed");
    const auto preset = processor.presetManager.getPresetFile("Seed").loadFileAsString().toStdString();

    const auto wrapped = [](const std::string& text) {
        const auto blob = HostileInputs::stateAround(text);
        return std::string(static_cast<const char*>(blob.getData()), blob.getSize());
    };

    writeSeeds(root.getChildFile("state"),
               { std::string(static_cast<const char*>(state.getData()), state.getSize()),
                 wrapped(HostileInputs::entityCutByInvalidUtf8()), wrapped(HostileInputs::deepState()),
                 wrapped(HostileInputs::stateWithLongPresetName(1 << 20)) });

    writeSeeds(root.getChildFile("preset"),
               { preset, HostileInputs::deepPresetFile(), HostileInputs::entityCutByInvalidUtf8() });

    std::string overlong;
    for (const auto& name : HostileInputs::overlongFileNames())
        overlong += name + "/";
    writeSeeds(root.getChildFile("listing"), { "Lead 1.k7ss/lead 2.k7ss/Lead 10.k7ss/.Pad.k7ss/A#B.k7ss/Bass.K7SS/x.txt",
                                               overlong + "Good.k7ss" });
    writeSeeds(root.getChildFile("audio"), audioPathSeeds());
    writeSeeds(root.getChildFile("voices"), voiceGroupSeeds());
    return 0;
}
