#include "tests/support/EditorTestAccess.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

// The preset browser over a crowded user preset folder, driven as a user drives it: filling the
// preset box (the editor's refresh, run when it opens and after a save, a deletion or a category
// change) and one pick of a user preset from it. Needs an X display, as the editor does.
namespace
{
using A = EditorTestAccess;

// A processor and its editor over a preset folder of its own holding numFiles user presets.
struct CrowdedFolder
{
    explicit CrowdedFolder(int numFiles)
    {
        auto& presets = rig.processor.presetManager;
        presets.saveUserPreset("Seed");
        const auto text = presets.getPresetFile("Seed").loadFileAsString().toStdString();

        for (int i = 0; i < numFiles; ++i)
        {
            const auto name = "Preset " + juce::String(i) + ".k7ss";
            std::ofstream(presets.getPresetDirectory().getChildFile(name).getFullPathName().toStdString()) << text;
        }
        presets.getPresetFile("Seed").deleteFile();
        A::refreshPresetList(rig.ed());
    }

    EditorRig rig;
};

void fillPresetBox(benchmark::State& state)
{
    CrowdedFolder folder((int) state.range(0));
    for (auto _ : state)
        A::refreshPresetList(folder.rig.ed());
    state.counters["entries"] = (double) A::presetBox(folder.rig.ed()).getNumItems();
}

// Alternates between two user presets, so every pick loads one.
void pickUserPreset(benchmark::State& state)
{
    CrowdedFolder folder((int) state.range(0));
    auto& box = A::presetBox(folder.rig.ed());
    const int firstUserId = 1001;
    int pick = 0;
    for (auto _ : state)
        box.setSelectedId(firstUserId + (pick++ & 1), juce::sendNotificationSync);
    benchmark::DoNotOptimize(box.getSelectedId());
}
} // namespace

BENCHMARK(fillPresetBox)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(pickUserPreset)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
