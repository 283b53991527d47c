/*
 * Drives the synth editor's preset browser through EditorTestAccess and checks what each action
 * does to PresetManager, to the preset folder and to the host notification count. Each test gets a
 * fresh EditorRig from the PresetBrowser fixture. The fixture's helpers pick entries by their
 * text, as a user would, write user preset files directly, and read back both the current name and
 * the text the box shows. Factory presets are expected under ids 1 to 23 in table order and user
 * presets from 1001 up. A last test runs the browser while a second thread keeps restoring the
 * state.
 */
#include "support/EditorTestAccess.h"
#include "support/HostSide.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using A = EditorTestAccess;

namespace
{
// Marks a file immutable, so that not even root can delete it, for as long as it lives. Not every
// file system supports the flag.
class ImmutableFile
{
public:
    // Opens read-only and keeps the descriptor for the object's whole life, because the destructor
    // clears the flag through this same descriptor.
    explicit ImmutableFile(const juce::File& file) : fd(::open(file.getFullPathName().toRawUTF8(), O_RDONLY))
    {
        // A failed open leaves fd negative and applied false, so the destructor neither clears a
        // flag nor closes anything; callers check isApplied and skip instead.
        applied = fd >= 0 && setImmutable(true);
    }

    // Clears the flag before closing, since the ioctl needs the open descriptor, so the file can
    // be deleted again once the test ends.
    ~ImmutableFile()
    {
        if (applied)
            setImmutable(false);

        if (fd >= 0)
            ::close(fd);
    }

    bool isApplied() const noexcept { return applied; }

private:
    // Reads the current attribute flags and changes only the immutable bit, so the file's other
    // attributes survive. Returns false if either ioctl fails, for example on a file system
    // without the flag or without the privilege to set it.
    bool setImmutable(bool immutable)
    {
        int flags = 0;

        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
            return false;

        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }

    // Negative when the open failed.
    int fd;
    bool applied = false;
};

// Members initialise in declaration order: rig is built first, so e, presets and hostDisplay can
// bind to its editor and processor.
struct PresetBrowser : ::testing::Test
{
    EditorRig rig;
    SuperSawVK7ProcessorEditor& e = rig.ed();
    PresetManager& presets = rig.processor.presetManager;
    // Several tests zero this count just before the step under test, so earlier saves or arming
    // clicks do not add to it.
    HostDisplayCounter hostDisplay { rig.processor };

    juce::File presetFile(const juce::String& fileName) const { return presets.getPresetDirectory().getChildFile(fileName); }

    // The name PresetManager holds, which can differ from the box text: a user file's stored name
    // may match no entry.
    juce::String current() const { return presets.getCurrentPresetName(); }
    // The box draws its text for "nothing selected" itself.
    juce::String shown() const
    {
        auto& box = A::presetBox(e);
        return box.getSelectedId() == 0 ? box.getTextWhenNothingSelected() : box.getText();
    }

    // Selects the first item whose text matches. The synchronous notification makes the browser's
    // change handler run before the call returns, so checks can follow at once.
    void choose(const juce::String& entry)
    {
        auto& box = A::presetBox(e);

        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText(i) == entry)
                return box.setSelectedId(box.getItemId(i), juce::sendNotificationSync);

        // FAIL returns only from this helper; the calling test keeps running but is marked failed.
        FAIL() << "no entry " << entry;
    }

    void chooseCategory(const juce::String& category)
    {
        auto& box = A::categoryBox(e);

        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText(i) == category)
                return box.setSelectedId(box.getItemId(i), juce::sendNotificationSync);

        FAIL() << "no category " << category;
    }

    // A user preset file written as the browser writes them, with its own stored name.
    void writeUserPreset(const juce::String& fileName, const juce::String& storedName, float cutoff)
    {
        // Starts from a copy of the live state, so the file holds every parameter. Only cutoff is
        // changed, and the stored name is set apart from the file name so the two can differ.
        auto state = rig.processor.apvts.copyState();
        state.setProperty("presetName", storedName, nullptr);

        // Each child is a ValueTree handle onto the copied state's data, so setting its property
        // changes the tree that is written out.
        for (auto child : state)
            if (child["id"].toString() == "cutoff")
                child.setProperty("value", cutoff, nullptr);

        // A failed write aborts only this helper, not the calling test.
        ASSERT_TRUE(state.createXml()->writeTo(presetFile(fileName)));
    }

    // Types the name into the shown field and commits it as a click on OK does.
    void saveAs(const juce::String& name)
    {
        // The first click opens the name field and the second commits it, as
        // SaveWritesTheLiveTreeUnderTheTypedName shows.
        A::onSaveClicked(e);
        A::nameEditor(e).setText(name, false);
        A::onSaveClicked(e);
    }

    // The raw parameter value is in the parameter's own units, so it compares directly with the
    // cutoffs written into preset files.
    float cutoff() const { return rig.processor.apvts.getRawParameterValue("cutoff")->load(); }

    // Returns pairs of text and id in box order, so tests can check that ids survive filtering.
    std::vector<std::pair<juce::String, int>> entries() const
    {
        std::vector<std::pair<juce::String, int>> result;

        for (int i = 0; i < A::presetBox(e).getNumItems(); ++i)
            result.emplace_back(A::presetBox(e).getItemText(i), A::presetBox(e).getItemId(i));

        return result;
    }
};

TEST_F(PresetBrowser, ListsEveryFactoryPresetUnderItsTableIdAndSelectsTheCurrentOne)
{
    const auto& factory = PresetManager::factory();
    const auto list = entries();

    ASSERT_EQ(list.size(), factory.size());
    // Later tests rely on id 23 being the last factory entry.
    ASSERT_EQ(factory.size(), 23u);

    for (size_t i = 0; i < factory.size(); ++i)
        EXPECT_EQ(list[i], std::make_pair(factory[i].name, (int) i + 1));

    EXPECT_EQ(A::presetBox(e).getSelectedId(), 1);
    EXPECT_EQ(shown(), "K7 Init");
}

TEST_F(PresetBrowser, StepsWrapAroundTheFactoryList)
{
    // Stepping back from id 1 wraps to the last factory entry. Each of the three steps is expected
    // to notify the host once, giving the count of 3.
    A::stepPreset(e, -1);
    EXPECT_EQ(current(), "K7 Noise Sweep");
    EXPECT_EQ(A::presetBox(e).getSelectedId(), 23);

    A::stepPreset(e, +1);
    EXPECT_EQ(current(), "K7 Init");

    A::stepPreset(e, +1);
    EXPECT_EQ(current(), PresetManager::factory()[1].name);
    EXPECT_EQ(hostDisplay.count, 3);
}

TEST_F(PresetBrowser, CategoryFiltersFactoryPresetsButKeepsTheirIds)
{
    // Saving Zed makes the filtered list end with a user entry.
    presets.saveUserPreset("Zed");
    chooseCategory("Pad");

    const auto list = entries();
    // Eight entries: the seven Pad presets at table indices 12 to 18, which keep ids 13 to 19,
    // plus Zed at 1001.
    ASSERT_EQ(list.size(), 8u);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(list[(size_t) i].second, 13 + i);
        EXPECT_EQ(PresetManager::factory()[(size_t) (12 + i)].category, "Pad");
    }

    EXPECT_EQ(list.back(), std::make_pair(juce::String("Zed"), 1001));

    // "K7 Init" is filtered out, so nothing is selected; stepping starts from either end.
    presets.applyFactoryPreset(0);
    // Refreshing makes the box reflect the now-current K7 Init, which the Pad filter hides.
    A::refreshPresetList(e);
    EXPECT_EQ(A::presetBox(e).getSelectedId(), 0);
    EXPECT_EQ(shown(), "Custom");

    // From no selection, +1 is expected to land on the first listed entry (id 13) and -1 on the
    // last (Zed).
    A::stepPreset(e, +1);
    EXPECT_EQ(current(), "K7 Warm Pad");

    presets.applyFactoryPreset(0);
    A::refreshPresetList(e);
    A::stepPreset(e, -1);
    EXPECT_EQ(current(), "Zed");
}

// Stepping from the last factory id, 23, is expected to reach 1001, then 1002, then wrap to id 1.
TEST_F(PresetBrowser, StepsCrossFromFactoryToUserPresetsAndWrapBack)
{
    writeUserPreset("Alpha.k7ss", "Alpha", 500.0f);
    writeUserPreset("Beta.k7ss", "Beta", 600.0f);
    A::refreshPresetList(e);

    choose("K7 Noise Sweep");
    A::stepPreset(e, +1);
    EXPECT_EQ(current(), "Alpha");
    EXPECT_NEAR(cutoff(), 500.0f, 0.5f);
    EXPECT_EQ(A::presetBox(e).getSelectedId(), 1001);

    A::stepPreset(e, +1);
    EXPECT_EQ(current(), "Beta");
    EXPECT_EQ(A::presetBox(e).getSelectedId(), 1002);

    A::stepPreset(e, +1);
    EXPECT_EQ(current(), "K7 Init");
}

// Seeds a readout and a zero hold, so the test can see that a pick clears the label and sets a
// 20-tick hold.
TEST_F(PresetBrowser, ChoosingHoldsTheReadOutAndUpdatesTheHost)
{
    A::displayLabel(e).setText("CUTOFF: 1 kHz", juce::dontSendNotification);
    A::displayHoldTicks(e) = 0;

    choose("K7 Warm Pad");

    EXPECT_TRUE(A::displayLabel(e).getText().isEmpty());
    EXPECT_EQ(A::displayHoldTicks(e), 20);
    EXPECT_EQ(hostDisplay.count, 1);
}

// Another instance sharing the folder saves and deletes presets between the listing and a pick:
// the pick loads the entry's own file, and is refused with a notice once that file is gone.
TEST_F(PresetBrowser, APickLoadsTheEntryItselfWhateverAnotherInstanceDidToTheFolder)
{
    writeUserPreset("User 00099.k7ss", "User 00099", 500.0f);
    writeUserPreset("User 00100.k7ss", "User 00100", 600.0f);
    writeUserPreset("User 00101.k7ss", "User 00101", 700.0f);
    A::refreshPresetList(e);

    SuperSawVK7Processor other;
    // The folder gains a file the box does not list; the pick must still load the listed User
    // 00100 with cutoff 600.
    ASSERT_TRUE(other.presetManager.saveUserPreset("AAA New"));
    choose("User 00100");
    EXPECT_EQ(current(), "User 00100");
    EXPECT_NEAR(cutoff(), 600.0f, 0.5f);

    // Two files ahead of User 00101 go away; the pick must still load 700.
    ASSERT_TRUE(other.presetManager.deleteUserPreset("AAA New"));
    ASSERT_TRUE(other.presetManager.deleteUserPreset("User 00099"));
    choose("User 00101");
    EXPECT_EQ(current(), "User 00101");
    EXPECT_NEAR(cutoff(), 700.0f, 0.5f);

    // Now the chosen entry's own file is gone. The pick is expected to leave name, sound and shown
    // text at User 00101, post the notice and notify the host once.
    ASSERT_TRUE(other.presetManager.deleteUserPreset("User 00100"));
    hostDisplay.count = 0;
    choose("User 00100");
    EXPECT_EQ(current(), "User 00101");
    EXPECT_NEAR(cutoff(), 700.0f, 0.5f);
    EXPECT_EQ(shown(), "User 00101");
    EXPECT_EQ(A::displayLabel(e).getText(), "PRESET NOT FOUND");
    EXPECT_EQ(hostDisplay.count, 1);

    // The notice holds through 44 ticks and clears on the 45th.
    A::tick(e, 44);
    EXPECT_EQ(A::displayLabel(e).getText(), "PRESET NOT FOUND");
    A::tick(e);
    EXPECT_TRUE(A::displayLabel(e).getText().isEmpty());

    // The box now lists the folder as it is, so a step moves on to what is there.
    EXPECT_EQ(entries().back(), std::make_pair(juce::String("User 00101"), 1001));
    // After the refresh User 00101 is the only user entry, so stepping back from 1001 reaches id
    // 23.
    A::stepPreset(e, -1);
    EXPECT_EQ(current(), "K7 Noise Sweep");
}

TEST_F(PresetBrowser, StoredNameDifferingFromTheFileNameBecomesCurrent)
{
    // The file lists as OnDisk but stores Stored. The box shows Custom because no entry is named
    // Stored.
    writeUserPreset("OnDisk.k7ss", "Stored", 900.0f);
    A::refreshPresetList(e);

    choose("OnDisk");

    EXPECT_EQ(current(), "Stored");
    EXPECT_EQ(shown(), "Custom");
    EXPECT_NEAR(cutoff(), 900.0f, 0.5f);
}

// Names that made legal (or stripped of a leading dot) would name the other file of each pair.
TEST_F(PresetBrowser, ChoosingAUserPresetLoadsTheFileThatWasListed)
{
    writeUserPreset(".Pad.k7ss", ".Pad", 500.0f);
    writeUserPreset("Pad.k7ss", "Pad", 5000.0f);
    writeUserPreset("A#B.k7ss", "A#B", 700.0f);
    writeUserPreset("AB.k7ss", "AB", 7000.0f);
    A::refreshPresetList(e);

    // Each of .Pad and A#B is picked before its twin, so loading the wrong file would show the
    // twin's cutoff (5000 or 7000).
    const std::pair<const char*, float> cases[] = { { ".Pad", 500.0f }, { "A#B", 700.0f }, { "Pad", 5000.0f }, { "AB", 7000.0f } };

    for (const auto& [entry, expectedCutoff] : cases)
    {
        choose(entry);
        EXPECT_EQ(current(), entry);
        EXPECT_EQ(shown(), entry);
        EXPECT_NEAR(cutoff(), expectedCutoff, 0.5f) << entry;
    }

    // A listed file that cannot be read changes nothing.
    ASSERT_TRUE(presetFile("A#B.k7ss").replaceWithText("<PARAMS"));
    choose("A#B");
    EXPECT_EQ(current(), "AB");
    EXPECT_EQ(shown(), "AB");
    EXPECT_NEAR(cutoff(), 7000.0f, 0.5f);
}

TEST_F(PresetBrowser, SaveWritesTheLiveTreeUnderTheTypedName)
{
    // The first click shows the field with the default "My Sound" and relabels the button OK.
    EXPECT_FALSE(A::nameEditor(e).isVisible());
    A::onSaveClicked(e);
    EXPECT_TRUE(A::nameEditor(e).isVisible());
    EXPECT_EQ(A::nameEditor(e).getText(), "My Sound");
    EXPECT_EQ(A::saveButton(e).getButtonText(), "OK");

    // The surrounding spaces are expected to be trimmed from both the name and the file name.
    A::nameEditor(e).setText("  Night Drive  ", false);
    A::onSaveClicked(e);

    EXPECT_FALSE(A::nameEditor(e).isVisible());
    EXPECT_EQ(A::saveButton(e).getButtonText(), "SAVED!");
    EXPECT_EQ(current(), "Night Drive");
    EXPECT_EQ(shown(), "Night Drive");
    EXPECT_EQ(hostDisplay.count, 1);

    // Checks the written file: root PARAMS, the stored name attribute, and a cutoff child.
    const auto xml = juce::XmlDocument::parse(presetFile("Night Drive.k7ss"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getStringAttribute("presetName"), "Night Drive");
    EXPECT_NE(xml->getChildByAttribute("id", "cutoff"), nullptr);

    // A user preset pre-fills its own name.
    A::onSaveClicked(e);
    EXPECT_EQ(A::nameEditor(e).getText(), "Night Drive");

    // The flash ends 30 ticks after the save although the field is shown again.
    A::tick(e, 29);
    EXPECT_EQ(A::saveButton(e).getButtonText(), "OK");
    A::tick(e);
    EXPECT_EQ(A::saveButton(e).getButtonText(), "SAVE");
}

TEST_F(PresetBrowser, SaveNamesAreMadeLegalAndKeptApartFromFactoryNames)
{
    struct Case
    {
        const char* typed;
        const char* saved;
    };

    // An exact factory name gets " (User)" appended, a name differing only in case is kept, and
    // '/' and ':' are dropped.
    for (const auto c : { Case { "K7 Init", "K7 Init (User)" }, Case { "k7 init", "k7 init" },
                          Case { "My/Sound:1", "MySound1" } })
    {
        SCOPED_TRACE(c.typed);
        saveAs(c.typed);

        EXPECT_EQ(current(), c.saved);
        EXPECT_TRUE(presetFile(juce::String(c.saved) + ".k7ss").existsAsFile());
        EXPECT_EQ(shown(), c.saved);
    }
}

TEST_F(PresetBrowser, BlankNameSavesNothing)
{
    // A whitespace-only name closes the field and writes no file, without a host notification.
    saveAs("   ");

    EXPECT_FALSE(A::nameEditor(e).isVisible());
    EXPECT_EQ(A::saveButton(e).getButtonText(), "SAVE");
    EXPECT_TRUE(presets.getUserPresetNames().isEmpty());
    EXPECT_EQ(current(), "K7 Init");
    EXPECT_EQ(hostDisplay.count, 0);
}

TEST_F(PresetBrowser, FailedSaveShowsNoConfirmationAndKeepsTheCurrentName)
{
    // A folder with something in it stands where the file would go.
    ASSERT_TRUE(presetFile("Blocked.k7ss").getChildFile("inside").create());

    // The save is expected to fail, leaving the button at SAVE and the name at K7 Init.
    saveAs("Blocked");

    EXPECT_EQ(A::saveButton(e).getButtonText(), "SAVE");
    EXPECT_EQ(current(), "K7 Init");
    EXPECT_EQ(shown(), "K7 Init");
    EXPECT_EQ(hostDisplay.count, 0);
}

TEST_F(PresetBrowser, DeleteRefusesFactoryPresets)
{
    // The refusal label holds for 44 ticks and reverts on the 45th.
    A::onDeleteClicked(e);
    EXPECT_EQ(A::deleteButton(e).getButtonText(), "USER ONLY");

    A::tick(e, 44);
    EXPECT_EQ(A::deleteButton(e).getButtonText(), "USER ONLY");
    A::tick(e);
    EXPECT_EQ(A::deleteButton(e).getButtonText(), "DELETE");
    EXPECT_EQ(current(), "K7 Init");
}

TEST_F(PresetBrowser, DeleteAsksFirstThenRemovesTheFileAndKeepsTheSound)
{
    saveAs("Keeper");
    const auto sound = cutoff();

    // The first click only arms the delete, shown as SURE?.
    A::onDeleteClicked(e);
    EXPECT_EQ(A::deleteButton(e).getButtonText(), "SURE?");
    EXPECT_TRUE(presetFile("Keeper.k7ss").existsAsFile());

    // The confirmation lapses after 90 ticks.
    A::tick(e, 90);
    EXPECT_EQ(A::deleteButton(e).getButtonText(), "DELETE");
    // Once the arming has lapsed, this click arms again rather than deleting; the next one
    // deletes.
    A::onDeleteClicked(e);
    EXPECT_TRUE(presetFile("Keeper.k7ss").existsAsFile());

    hostDisplay.count = 0;
    A::onDeleteClicked(e);
    EXPECT_FALSE(presetFile("Keeper.k7ss").exists());
    EXPECT_EQ(A::deleteButton(e).getButtonText(), "DELETE");
    // The name falls back to Custom while the parameters keep the deleted preset's sound.
    EXPECT_EQ(current(), "Custom");
    EXPECT_EQ(shown(), "Custom");
    EXPECT_EQ(cutoff(), sound);
    EXPECT_EQ(hostDisplay.count, 1);
}

TEST_F(PresetBrowser, DeleteRemovesTheChosenFileNotTheOneItsStoredNameNames)
{
    // Both files store the same name. The delete must target the listed OnDisk, not the file its
    // stored name points to.
    writeUserPreset("OnDisk.k7ss", "Stored", 900.0f);
    writeUserPreset("Stored.k7ss", "Stored", 100.0f);
    A::refreshPresetList(e);
    choose("OnDisk");
    ASSERT_EQ(current(), "Stored");

    A::onDeleteClicked(e);
    A::onDeleteClicked(e);

    EXPECT_FALSE(presetFile("OnDisk.k7ss").exists());
    EXPECT_TRUE(presetFile("Stored.k7ss").existsAsFile());
    EXPECT_EQ(current(), "Custom");
}

TEST_F(PresetBrowser, DeleteRemovesAListedFileWhoseNameIsNotLegal)
{
    // "A#B" legalises to "AB": deleting by name would hit the other file.
    writeUserPreset("A#B.k7ss", "A#B", 900.0f);
    writeUserPreset("AB.k7ss", "AB", 100.0f);
    // Sets the current name without a pick; the delete must still find the listed A#B file.
    presets.setCurrentPresetName("A#B");
    A::refreshPresetList(e);

    A::onDeleteClicked(e);
    A::onDeleteClicked(e);

    EXPECT_FALSE(presetFile("A#B.k7ss").exists());
    EXPECT_TRUE(presetFile("AB.k7ss").existsAsFile());
}

TEST_F(PresetBrowser, ConfirmationArmedForOnePresetDoesNotDeleteAnother)
{
    writeUserPreset("First.k7ss", "First", 500.0f);
    writeUserPreset("Second.k7ss", "Second", 600.0f);
    A::refreshPresetList(e);

    choose("First");
    // Arming for First and then choosing Second must not carry over. The click after the choice
    // arms for Second, and only the third click deletes Second.
    A::onDeleteClicked(e);
    choose("Second");
    A::onDeleteClicked(e);

    EXPECT_EQ(A::deleteButton(e).getButtonText(), "SURE?");
    EXPECT_TRUE(presetFile("First.k7ss").existsAsFile());
    EXPECT_TRUE(presetFile("Second.k7ss").existsAsFile());

    A::onDeleteClicked(e);
    EXPECT_TRUE(presetFile("First.k7ss").existsAsFile());
    EXPECT_FALSE(presetFile("Second.k7ss").exists());
}

TEST_F(PresetBrowser, ChoosingAFactoryPresetEndsTheUserChoice)
{
    // The factory preset carries the same name that the user file stored.
    writeUserPreset("Mine.k7ss", "K7 Init", 900.0f);
    A::refreshPresetList(e);
    // The steps end on the factory K7 Init, the same name Mine stored, so only the choice itself
    // tells the two apart.
    choose("Mine");
    A::stepPreset(e, +1);
    A::stepPreset(e, -1);
    ASSERT_EQ(current(), "K7 Init");

    A::onDeleteClicked(e);
    EXPECT_EQ(A::deleteButton(e).getButtonText(), "USER ONLY");
    EXPECT_TRUE(presetFile("Mine.k7ss").existsAsFile());
}

TEST_F(PresetBrowser, FailedDeleteLeavesThePresetCurrent)
{
    saveAs("Stuck");
    // Lives to the end of the test, so the flag is cleared only after the checks.
    const ImmutableFile stuck(presetFile("Stuck.k7ss"));

    if (! stuck.isApplied())
        GTEST_SKIP() << "the file system cannot make a file undeletable";

    A::onDeleteClicked(e);
    // Reset after the arming click, so only the failed delete is counted.
    hostDisplay.count = 0;
    A::onDeleteClicked(e);

    EXPECT_TRUE(presetFile("Stuck.k7ss").existsAsFile());
    EXPECT_EQ(current(), "Stuck");
    EXPECT_EQ(shown(), "Stuck");
    EXPECT_EQ(A::deleteButton(e).getButtonText(), "DELETE");
    EXPECT_EQ(hostDisplay.count, 0);
}
// The host saves and restores the state on a thread of its own while the window opens and
// closes and presets are picked, stepped through and listed in it.
TEST(PresetBrowserThreads, PicksAndTheWindowRunAgainstStateRestoresOnAHostThread)
{
    EditorRig rig;
    auto& processor = rig.processor;
    // The host state carries a name that no entry has, so a restore selects nothing.
    ASSERT_TRUE(processor.presetManager.saveUserPreset("Alpha"));
    ASSERT_TRUE(processor.presetManager.saveUserPreset("Beta"));
    processor.presetManager.setCurrentPresetName("Host State");
    juce::MemoryBlock hostState;
    processor.getStateInformation(hostState);

    std::atomic<bool> running { true };
    // Restores and saves the state in a loop until running is cleared, racing every browser action
    // below.
    std::thread host([&] {
        while (running)
        {
            processor.setStateInformation(hostState.getData(), (int) hostState.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation(saved);
        }
    });

    // Mixes factory ids (1, 5, 23) with the two user ids.
    const int ids[] = { 1, 1001, 5, 1002, 23 };
    const auto end = juce::Time::getMillisecondCounter() + 1000;
    for (int round = 0; juce::Time::getMillisecondCounter() < end; ++round)
    {
        // Every 64th round the editor is replaced, destroying the old one while restores continue.
        if (round % 64 == 63)
            rig.editor = std::make_unique<SuperSawVK7ProcessorEditor>(processor);

        auto& editor = rig.ed();
        A::presetBox(editor).setSelectedId(ids[round % 5], juce::sendNotificationSync);
        A::stepPreset(editor, round % 2 == 0 ? 1 : -1);

        // Every 8th round the list is refreshed, a tick runs and the message loop runs briefly so
        // queued callbacks are handled.
        if (round % 8 == 7)
        {
            A::refreshPresetList(editor);
            A::tick(editor);
            runMessageLoop(1);
        }
    }

    // The thread is joined before the last message pumping, so no restore follows the final check.
    running = false;
    host.join();
    runMessageLoop(10);

    A::refreshPresetList(rig.ed());
    const auto current = processor.presetManager.getCurrentPresetName();
    const auto& box = A::presetBox(rig.ed());
    // The box must agree with PresetManager: Custom when nothing is selected, and Custom expected
    // when the name is the unlisted Host State.
    EXPECT_EQ(box.getSelectedId() == 0 ? juce::String("Custom") : box.getText(), current == "Host State" ? "Custom" : current);
}
} // namespace
