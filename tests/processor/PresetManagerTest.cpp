/*
 * Tests where user data lives and how the preset manager saves, lists, loads and deletes user
 * presets. It also checks how names are cleaned on every way they arrive and how unreadable,
 * hostile, oversized or swapped files are refused without touching parameters or the current name.
 * The PresetFiles fixture builds a temporary config root, a test parameter tree and a
 * PresetManager over that tree. Its helpers write text or raw-byte files into the preset folder,
 * build preset XML, list every file under the root, and check that cutoff and the name are
 * unchanged. Gesture effects of a load are observed through GestureRecorder.
 */
#include "processor/CheckedXml.h"
#include "processor/PresetManager.h"
#include "processor/UserDataFolder.h"

#include "support/GestureRecorder.h"
#include "support/HostileInputs.h"
#include "support/TempConfigHome.h"
#include "support/TestParameterTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

namespace
{
struct PresetFiles : ::testing::Test
{
    // Declared first, since members are built in declaration order; the config root must exist
    // before the manager below creates its folder under it.
    TempConfigHome home;
    TestParameterTree tree;
    // Takes the tree's apvts, so tree must be declared above; the folder name and the .k7ss
    // extension given here decide the paths checked throughout.
    PresetManager manager { tree.apvts, "Quorvex", ".k7ss" };
    // The folder the manager is expected to use, two levels below the temporary root.
    const juce::File folder = home.root.getChildFile("VuskK7").getChildFile("Quorvex");

    juce::File write(const juce::String& fileName, const juce::String& text) const
    {
        // A failed write fails the test, but the file is still returned.
        auto file = folder.getChildFile(fileName);
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    // A file whose name and contents are raw bytes, which need not be UTF-8.
    void writeRaw(const std::string& fileName, const std::string& bytes) const
    {
        // Built by string concatenation rather than through juce::File, so a name that is not
        // valid UTF-8 reaches the file system byte for byte.
        const auto path = folder.getFullPathName().toStdString() + "/" + fileName;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // ASSERT returns only from this helper, so the calling test carries on after a failed
        // open.
        ASSERT_GE(fd, 0) << path;
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), (ssize_t) bytes.size());
        ::close(fd);
    }

    static juce::String presetXml(const juce::String& rootAttributes, const juce::String& params)
    {
        // rootAttributes is inserted verbatim, so passing an empty string gives a root with no
        // presetName.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS " + rootAttributes + ">" + params + "</PARAMS>";
    }

    static juce::String param(const juce::String& id, const juce::String& value)
    {
        // The value is inserted unescaped, so a test can hand in any literal text such as nan or
        // 1e39.
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    }

    // Every file below the temporary root, so a test sees where anything was written.
    juce::StringArray filesWritten() const
    {
        juce::StringArray paths;
        // Searches recursively without following symlinks.
        for (const auto& f : home.root.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            paths.add(f.getRelativePathFrom(home.root));
        // A case-sensitive sort, so the expected list can be compared in a fixed order.
        paths.sort(false);
        return paths;
    }

    void expectUntouched(float cutoff, const juce::String& name)
    {
        // EXPECT_FLOAT_EQ allows only a few ulps, so callers pass the value read back from the
        // tree rather than the one they set.
        EXPECT_FLOAT_EQ(tree.get("cutoff"), cutoff);
        EXPECT_EQ(manager.getCurrentPresetName(), name);
    }
};
} // namespace

TEST(UserDataFolder, FollowsAnAbsoluteConfigHomeElseTheHomeConfigFolder)
{
    TempConfigHome home;
    // With the fixture alive, the config root it provides is the user data folder.
    EXPECT_EQ(UserDataFolder::get(), home.root);

    const auto fallback = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config");

    // A relative path, one starting with a tilde, and an empty value are all ignored in favour of
    // .config in the home folder; setenv's third argument overwrites any existing value.
    for (const char* value : { "relative/config", "~/config", "" })
    {
        ::setenv("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ(UserDataFolder::get(), fallback) << value;
    }

    ::unsetenv("XDG_CONFIG_HOME");
    // An unset variable falls back the same way as an ignored value.
    EXPECT_EQ(UserDataFolder::get(), fallback);
}

// The fixture removes its folder with whatever a test left in it, names that are not UTF-8 too.
TEST(TempConfigHome, RemovesItsFolderWithNamesThatAreNotUtf8)
{
    std::string root;
    {
        // The inner scope ends the fixture before the final check, so its destructor alone must
        // remove the folder, including a subfolder and files whose names are not valid UTF-8.
        TempConfigHome home;
        root = home.root.getFullPathName().toStdString();
        const auto folder = root + "/VuskK7";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        for (const char* name : { "/\xff\xfe.k7ss", "/Cut\xe2\x82", "/\xed\xa0\x80" })
        {
            const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(fd, 0) << name;
            ::close(fd);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST_F(PresetFiles, ConstructionCreatesTheFolderAndTheNameStartsAsCustom)
{
    // Constructing the manager is enough to create the folder; no preset exists yet, and the name
    // starts as Custom.
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(manager.getPresetDirectory(), folder);
    EXPECT_EQ(manager.getCurrentPresetName(), "Custom");
    EXPECT_TRUE(manager.getUserPresetNames().isEmpty());

    manager.setCurrentPresetName("Night Lead");
    EXPECT_EQ(manager.getCurrentPresetName(), "Night Lead");
}

TEST_F(PresetFiles, SaveListLoadRoundTrip)
{
    // These values are overwritten after saving, so the load below must bring them back from the
    // file.
    tree.set("cutoff", 1500.0f);
    tree.set("oscModel", 3.0f);
    tree.set("gateOn", 1.0f);

    ASSERT_TRUE(manager.saveUserPreset("Lead A"));
    EXPECT_EQ(manager.getCurrentPresetName(), "Lead A");
    EXPECT_EQ(manager.getUserPresetNames(), juce::StringArray { "Lead A" });

    const auto file = folder.getChildFile("Lead A.k7ss");
    const auto text = file.loadFileAsString();
    // The saved file starts with an XML declaration ending in CRLF.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::XmlDocument::parse(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getStringAttribute("presetName"), "Lead A");
    // One child element per parameter in the tree.
    EXPECT_EQ(xml->getNumChildElements(), 41);

    tree.set("cutoff", 9000.0f);
    tree.set("oscModel", 1.0f);
    tree.set("gateOn", 0.0f);
    manager.setCurrentPresetName("Other");

    // Loading restores the saved values and replaces the name Other with the name stored in the
    // file.
    ASSERT_TRUE(manager.loadUserPreset("Lead A"));
    EXPECT_NEAR(tree.get("cutoff"), 1500.0f, 0.01f);
    EXPECT_EQ(tree.get("oscModel"), 3.0f);
    EXPECT_EQ(tree.get("gateOn"), 1.0f);
    EXPECT_EQ(manager.getCurrentPresetName(), "Lead A");

    // Saving under an existing name replaces the file.
    tree.set("cutoff", 300.0f);
    ASSERT_TRUE(manager.saveUserPreset("Lead A"));
    tree.set("cutoff", 9000.0f);
    ASSERT_TRUE(manager.loadUserPreset("Lead A"));
    EXPECT_NEAR(tree.get("cutoff"), 300.0f, 0.01f);
    // Replacing keeps a single listed preset rather than adding a second one.
    EXPECT_EQ(manager.getUserPresetNames().size(), 1);
}

TEST_F(PresetFiles, ListingSortsNaturallyAndTakesOnlyTheExtension)
{
    // Only a lowercase .k7ss extension counts, so Bass.K7SS, Bass.txt and the folder X.k7ss are
    // left out; My.Sound keeps its inner dot.
    for (const char* name : { "Lead 10.k7ss", "lead 2.k7ss", "Lead 1.k7ss", "My.Sound.k7ss", "Bass.K7SS", "Bass.txt" })
        write(name, "x");
    folder.getChildFile("X.k7ss").createDirectory();

    // Natural order ignores case and compares numbers by value, so lead 2 sits between Lead 1 and
    // Lead 10.
    EXPECT_EQ(manager.getUserPresetNames().joinIntoString("|"), "Lead 1|lead 2|Lead 10|My.Sound");

    // A deleted folder gives an empty list rather than an error.
    folder.deleteRecursively();
    EXPECT_TRUE(manager.getUserPresetNames().isEmpty());
}

TEST_F(PresetFiles, LoadTakesTheNameFromTheFileElseFromTheFileName)
{
    // One file carries its own presetName and the other does not, so both sources of the name are
    // covered.
    write("Lead A.k7ss", presetXml("presetName=\"Night Lead\"", param("cutoff", "1000")));
    write("Lead B.k7ss", presetXml("", param("cutoff", "2000")));

    ASSERT_TRUE(manager.loadUserPreset("Lead A"));
    EXPECT_EQ(manager.getCurrentPresetName(), "Night Lead");

    ASSERT_TRUE(manager.loadUserPreset("Lead B"));
    EXPECT_EQ(manager.getCurrentPresetName(), "Lead B");
    EXPECT_NEAR(tree.get("cutoff"), 2000.0f, 0.01f);
}

// One rule for a name on every way it comes in: no control characters, at most 128 characters.
TEST_F(PresetFiles, EveryWayANameComesInCleansItAlike)
{
    // Four ways a name reaches the manager: setting it, saving under it, a presetName attribute in
    // a loaded file, and the file's own name when the file has no presetName.
    const std::pair<const char*, std::function<void(const juce::String&)>> ways[] = {
        { "set", [&](const juce::String& name) { manager.setCurrentPresetName(name); } },
        { "saved", [&](const juce::String& name) { ASSERT_TRUE(manager.saveUserPreset(name)); } },
        { "stored in a file",
          [&](const juce::String& name) {
              juce::XmlElement xml("PARAMS");
              xml.setAttribute("presetName", name);
              // The attribute holds the name exactly as given, so any cleaning has to happen when
              // the file is loaded.
              ASSERT_TRUE(xml.writeTo(folder.getChildFile("Stored.k7ss")));
              ASSERT_TRUE(manager.loadUserPreset("Stored"));
          } },
        { "the file's name",
          [&](const juce::String& name) {
              write(name + ".k7ss", presetXml("", param("cutoff", "1000")));
              ASSERT_TRUE(manager.loadUserPreset(name));
          } },
    };
    // Each pair is an incoming name and its cleaned form: tab, newline, CR, DEL and a C1 control
    // character are dropped, and 200 x's are cut to 128.
    const std::pair<juce::String, juce::String> names[] = {
        { juce::String("Lead\n\tOne") + juce::String::charToString(0x7f) + juce::String::charToString(0x9b) + "\r",
          "LeadOne" },
        { juce::String::repeatedString("x", 200), juce::String::repeatedString("x", 128) },
    };

    for (const auto& [way, bringIn] : ways)
    {
        for (const auto& [name, cleaned] : names)
        {
            // Resetting to Before each time proves that the name checked came from this way in,
            // not from the previous pass.
            manager.setCurrentPresetName("Before");
            bringIn(name);
            EXPECT_EQ(manager.getCurrentPresetName(), cleaned) << way;
        }
    }

    // A saved preset holds the name that became current, in the file of that name.
    const auto xml = juce::XmlDocument::parse(folder.getChildFile("LeadOne.k7ss"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("presetName"), "LeadOne");
}

TEST_F(PresetFiles, LoadDefaultsEveryParameterTheFileLacksInItsOwnGesture)
{
    // drift and gain are moved off their defaults so the load can be seen resetting them; the file
    // names only cutoff and an unknown id.
    tree.set("drift", 0.9f);
    tree.set("gain", 0.1f);
    write("Part.k7ss", presetXml("", param("cutoff", "1000") + param("noSuchParameter", "5")));

    // Recording starts just before the load, so only the load's gestures are counted.
    GestureRecorder recorder(tree);
    ASSERT_TRUE(manager.loadUserPreset("Part"));

    EXPECT_NEAR(tree.get("cutoff"), 1000.0f, 0.01f);
    // Parameters missing from the file go back to their defaults, 0.3 for drift and 0.7 for gain
    // in this tree.
    EXPECT_FLOAT_EQ(tree.get("drift"), 0.3f);
    EXPECT_FLOAT_EQ(tree.get("gain"), 0.7f);

    const int cutoff = tree.parameter("cutoff").getParameterIndex();
    const int drift = tree.parameter("drift").getParameterIndex();
    // cutoff, which the file supplies, is set without a begin gesture, while drift, which it
    // lacks, gets exactly one begin, and recorder.balanced must hold for it.
    EXPECT_EQ(recorder.count(GestureRecorder::Kind::begin, cutoff), 0);
    EXPECT_EQ(recorder.count(GestureRecorder::Kind::begin, drift), 1);
    EXPECT_TRUE(recorder.balanced(drift));
}

TEST_F(PresetFiles, UnreadableFilesChangeNothing)
{
    tree.set("cutoff", 1234.0f);
    manager.setCurrentPresetName("Mine");
    const float cutoff = tree.get("cutoff");

    // Each file fails differently: empty, plain text, an unclosed root, a wrong root tag, a
    // lowercase root tag, and non-text bytes.
    const std::vector<std::pair<const char*, juce::String>> files {
        { "Empty", "" },
        { "Text", "just some words" },
        { "Broken", "<?xml version=\"1.0\"?><PARAMS><PARAM id=\"cutoff\" value=\"100\"/>" },
        { "WrongRoot", "<OTHER presetName=\"X\"><PARAM id=\"cutoff\" value=\"100\"/></OTHER>" },
        { "LowerCase", "<params presetName=\"X\"><PARAM id=\"cutoff\" value=\"100\"/></params>" },
        { "Binary", juce::String::fromUTF8("\x01\x02\xff\xfe\x00", 5) },
    };

    for (const auto& [name, text] : files)
    {
        // Files are never removed, so the listing grows as the loop runs; each load must still
        // fail and change nothing.
        write(juce::String(name) + ".k7ss", text);
        EXPECT_FALSE(manager.loadUserPreset(name)) << name;
        expectUntouched(cutoff, "Mine");
    }

    // A name with no file fails in the same way.
    EXPECT_FALSE(manager.loadUserPreset("Missing"));
    expectUntouched(cutoff, "Mine");
}

// A name that made legal (or stripped of its leading dot) would name another file still loads
// the file that was listed, with its own values and name.
TEST_F(PresetFiles, LoadReadsTheListedFileNotTheOneItsLegalNameNames)
{
    // Each pair has one name that, made legal or stripped of its dot, equals the other name; all
    // four are still listed separately.
    write(".Pad.k7ss", presetXml("", param("cutoff", "500")));
    write("Pad.k7ss", presetXml("", param("cutoff", "5000")));
    write("A#B.k7ss", presetXml("", param("cutoff", "700")));
    write("AB.k7ss", presetXml("", param("cutoff", "7000")));
    ASSERT_EQ(manager.getUserPresetNames().joinIntoString("|"), ".Pad|A#B|AB|Pad");

    const std::pair<const char*, float> cases[] = { { ".Pad", 500.0f }, { "A#B", 700.0f }, { "Pad", 5000.0f }, { "AB", 7000.0f } };

    for (const auto& [name, cutoff] : cases)
    {
        ASSERT_TRUE(manager.loadUserPreset(name)) << name;
        EXPECT_NEAR(tree.get("cutoff"), cutoff, 0.01f) << name;
        EXPECT_EQ(manager.getCurrentPresetName(), name);
        // getUserPresetFile returns the listed file itself, not the file that the cleaned name
        // would give.
        EXPECT_EQ(manager.getUserPresetFile(name), folder.getChildFile(juce::String(name) + ".k7ss"));
    }

    // A name nothing is listed under loads nothing, even where its legal form is a file.
    folder.getChildFile("A#B.k7ss").deleteFile();
    // A.B is no longer listed, so nothing loads even though its cleaned form AB is a file; the
    // values and name stay as the last load in the loop left them.
    EXPECT_FALSE(manager.loadUserPreset("A#B"));
    EXPECT_EQ(manager.getUserPresetFile("A#B"), juce::File());
    expectUntouched(7000.0f, "AB");
}

// The framework's listing overran a buffer on such names; they are left out, and nothing else.
TEST_F(PresetFiles, ListingSkipsNamesThatAreNotUtf8AndKeepsTheRest)
{
    // Every overlong name holds a valid preset, yet none of them may appear in the listing.
    for (const auto& name : HostileInputs::overlongFileNames())
        writeRaw(name, presetXml("", param("cutoff", "100")).toStdString());
    writeRaw("Cut\xe2\x82.k7ss", "");
    writeRaw("\xed\xa0\x80.k7ss", "");
    write("Good.k7ss", presetXml("", param("cutoff", "1000")));
    // A name in valid multi-byte UTF-8 must still be listed and loadable.
    const juce::String accented(juce::CharPointer_UTF8("\xc3\x9c" "ber \xe5\xa4\x9c"));
    write(accented + ".k7ss", presetXml("", param("cutoff", "2000")));

    juce::StringArray expected { "Good", accented };
    // The expected list is sorted the same way as the listing, so the check does not depend on how
    // the two names compare.
    expected.sortNatural();
    EXPECT_EQ(manager.getUserPresetNames(), expected);
    ASSERT_TRUE(manager.loadUserPreset(accented));
    EXPECT_NEAR(tree.get("cutoff"), 2000.0f, 0.01f);
}

TEST_F(PresetFiles, HostileFilesLoadNothingAndChangeNothing)
{
    tree.set("cutoff", 1234.0f);
    manager.setCurrentPresetName("Mine");
    const float cutoff = tree.get("cutoff");

    // Each file is named for what it holds: deep nesting, nesting one level past
    // CheckedXml::maxDepth, an entity cut by invalid UTF-8, an overlong byte sequence in an
    // attribute, and a DOCTYPE that declares an entity.
    const std::pair<const char*, std::string> files[] = {
        { "Deep", HostileInputs::deepPresetFile() },
        { "OneTooDeep", HostileInputs::nestedInRoot(CheckedXml::maxDepth) },
        { "Entity", HostileInputs::entityCutByInvalidUtf8() },
        { "Overlong", "<PARAMS presetName=\"\xc0\x80" + std::string(40, 'A') + "\"/>" },
        { "Doctype", "<!DOCTYPE PARAMS [<!ENTITY a \"x\">]><PARAMS presetName=\"&a;\"/>" },
    };
    // The deep file stays under 1 MiB, so it is refused for its structure, not its size.
    ASSERT_LT(files[0].second.size(), (size_t) 1 << 20);

    for (const auto& [name, bytes] : files)
    {
        writeRaw(std::string(name) + ".k7ss", bytes);
        EXPECT_FALSE(manager.loadUserPreset(name)) << name;
        expectUntouched(cutoff, "Mine");
    }

    // One level less than the refused file still loads, so the depth limit is exact; the resulting
    // name, Deep, differs from the file name, so it comes from inside the file.
    writeRaw("Deepest.k7ss", HostileInputs::nestedInRoot(CheckedXml::maxDepth - 1));
    EXPECT_TRUE(manager.loadUserPreset("Deepest"));
    EXPECT_EQ(manager.getCurrentPresetName(), "Deep");
}

TEST_F(PresetFiles, ValuesFromAFileAreLimitedToTheirParameters)
{
    // Every value is out of range or not a plain number: NaN, infinities, 1e39 beyond float range,
    // an exponent too long to read normally, a value below the smallest double, a number with
    // spaces and a unit, and plain text.
    write("Wild.k7ss", presetXml("", param("cutoff", "nan") + param("drive", "inf") + param("resonance", "-inf")
                                         + param("spread", "1e39") + param("release", "99999")
                                         + param("attack", "-5") + param("oscModel", "17") + param("voiceCount", "-3")
                                         + param("decay", "1e9916553490") + param("sustain", "1e-400")
                                         + param("gain", " +0.5 dB") + param("drift", "x")));

    ASSERT_TRUE(manager.loadUserPreset("Wild"));

    // Whatever a file holds, every loaded value is finite and inside its parameter's range.
    for (auto* parameter : tree.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&>(*parameter);
        const float value = tree.get(ranged.paramID);
        EXPECT_TRUE(std::isfinite(value)) << ranged.paramID;
        EXPECT_GE(value, ranged.getNormalisableRange().start) << ranged.paramID;
        EXPECT_LE(value, ranged.getNormalisableRange().end) << ranged.paramID;
    }

    // A NaN cutoff yields 8000, and out-of-range numbers clamp to the nearest end: release 99999
    // to 8, attack -5 to 0.001, oscModel 17 to 3 and voiceCount -3 to 1.
    EXPECT_FLOAT_EQ(tree.get("cutoff"), 8000.0f);
    EXPECT_FLOAT_EQ(tree.get("release"), 8.0f);
    EXPECT_FLOAT_EQ(tree.get("attack"), 0.001f);
    EXPECT_EQ(tree.get("oscModel"), 3.0f);
    EXPECT_EQ(tree.get("voiceCount"), 1.0f);

    // Read as the framework reads numbers, but without its overflow on a long exponent.
    EXPECT_FLOAT_EQ(tree.get("decay"), 0.25f);
    EXPECT_FLOAT_EQ(tree.get("sustain"), 0.7f);
    // A leading number is read after spaces and a plus sign, and trailing text is ignored, so "
    // +0.5 dB" gives 0.5 and x gives 0, not drift's default.
    EXPECT_FLOAT_EQ(tree.get("gain"), 0.5f);
    EXPECT_FLOAT_EQ(tree.get("drift"), 0.0f);
}

TEST_F(PresetFiles, OnlySmallRegularFilesAreRead)
{
    tree.set("cutoff", 1234.0f);
    manager.setCurrentPresetName("Mine");
    const float cutoff = tree.get("cutoff");

    // Valid, but padded past any real preset.
    write("Huge.k7ss", presetXml("", param("cutoff", "100")) + juce::String::repeatedString(" ", 2 << 20));
    EXPECT_FALSE(manager.loadUserPreset("Huge"));
    expectUntouched(cutoff, "Mine");

    // A FIFO with no writer would block an ordinary open for ever.
    const auto fifo = folder.getChildFile("Pipe.k7ss");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // The load runs on its own thread with a 10-second limit, so an open that blocks fails the
    // test instead of hanging it.
    auto load = std::async(std::launch::async, [this] { return manager.loadUserPreset("Pipe"); });
    ASSERT_EQ(load.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(load.get());
    expectUntouched(cutoff, "Mine");
}

// A preset listed as a regular file and swapped, before it is read, for a FIFO with no writer, a
// device or a folder is refused at once: nothing blocks, nothing is read.
TEST_F(PresetFiles, AListedFileSwappedForAFifoADeviceOrAFolderIsRefusedAtOnce)
{
    tree.set("cutoff", 1234.0f);
    manager.setCurrentPresetName("Mine");
    const float cutoff = tree.get("cutoff");
    const auto path = folder.getChildFile("Swapped.k7ss").getFullPathName().toStdString();

    const std::pair<const char*, std::function<int()>> swaps[] = {
        { "FIFO", [&] { return ::mkfifo(path.c_str(), 0600); } },
        { "device", [&] { return ::symlink("/dev/zero", path.c_str()); } },
        { "folder", [&] { return ::mkdir(path.c_str(), 0700); } },
    };

    for (const auto& [what, swap] : swaps)
    {
        write("Swapped.k7ss", presetXml("", param("cutoff", "100")));
        // The listing is taken while the file is still regular; the entry is then unlinked and
        // replaced, so the load meets the swapped object under the listed name.
        const auto listed = manager.listUserPresets();
        ASSERT_EQ(listed.size(), 1u) << what;
        ASSERT_EQ(::unlink(path.c_str()), 0) << what;
        ASSERT_EQ(swap(), 0) << what;

        auto load = std::async(std::launch::async, [&] { return manager.loadUserPreset(listed[0]); });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        {
            // A writer releases an open blocked on the FIFO, so the test ends.
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << what << " blocked the load";
        }
        // get waits for the load, which the writer opened above has released if it was blocked.
        EXPECT_FALSE(load.get()) << what;
        expectUntouched(cutoff, "Mine");
        // remove_all clears a FIFO, a link or a folder alike before the next swap.
        std::filesystem::remove_all(path);
    }
}

TEST_F(PresetFiles, NamesNeverReachOutsideTheFolder)
{
    // A preset planted one level above the preset folder, reachable only by escaping it.
    const auto outside = home.root.getChildFile("VuskK7").getChildFile("Secret.k7ss");
    outside.replaceWithText(presetXml("presetName=\"Secret\"", param("cutoff", "100")));

    // Path-like names are not listed, so none of them loads and the current name stays.
    for (const char* name : { "../Secret", "~/Secret", "~Secret", "..", "/Secret" })
    {
        manager.setCurrentPresetName("Mine");
        EXPECT_FALSE(manager.loadUserPreset(name)) << name;
        EXPECT_EQ(manager.getCurrentPresetName(), "Mine") << name;
    }

    // Cleaned: what is left of the name is a file directly in the folder.
    EXPECT_EQ(manager.getPresetFile("../Evil"), folder.getChildFile("Evil.k7ss"));
    EXPECT_EQ(manager.getPresetFile("~root/x"), folder.getChildFile("rootx.k7ss"));
    EXPECT_EQ(manager.getPresetFile(".hidden"), folder.getChildFile("hidden.k7ss"));
    ASSERT_TRUE(manager.saveUserPreset("../Evil"));
    // The file is written under the cleaned name, but the name as typed becomes current.
    EXPECT_EQ(manager.getCurrentPresetName(), "../Evil");
    ASSERT_TRUE(manager.saveUserPreset("~/Tilde"));

    // Refused: nothing usable is left.
    for (const char* name : { "", "~", ".", "..", "...", "###", "/", "\"*?<>|" })
    {
        // An empty juce::File means the name is refused; save and delete then fail and leave the
        // current name alone.
        EXPECT_EQ(manager.getPresetFile(name), juce::File()) << name;
        manager.setCurrentPresetName("Mine");
        EXPECT_FALSE(manager.saveUserPreset(name)) << name;
        EXPECT_FALSE(manager.deleteUserPreset(name)) << name;
        EXPECT_EQ(manager.getCurrentPresetName(), "Mine") << name;
    }

    // Only the two cleaned saves and the planted preset exist under the root.
    EXPECT_EQ(filesWritten(),
              (juce::StringArray { "VuskK7/Quorvex/Evil.k7ss", "VuskK7/Quorvex/Tilde.k7ss", "VuskK7/Secret.k7ss" }));
    EXPECT_TRUE(outside.existsAsFile());
}

TEST_F(PresetFiles, AFailedSaveKeepsTheNameAndReportsFailure)
{
    manager.setCurrentPresetName("Mine");
    folder.deleteRecursively();
    // A plain file in the folder's place makes saving impossible.
    folder.replaceWithText("not a folder");

    EXPECT_FALSE(manager.saveUserPreset("Lead"));
    EXPECT_EQ(manager.getCurrentPresetName(), "Mine");
}

TEST_F(PresetFiles, DeleteRemovesTheFileAndMakesTheNameCustom)
{
    ASSERT_TRUE(manager.saveUserPreset("Lead"));
    EXPECT_TRUE(manager.deleteUserPreset("Lead"));
    EXPECT_FALSE(folder.getChildFile("Lead.k7ss").exists());
    EXPECT_EQ(manager.getCurrentPresetName(), "Custom");
    EXPECT_TRUE(manager.getUserPresetNames().isEmpty());

    // Nothing to delete: the preset is gone all the same.
    manager.setCurrentPresetName("Mine");
    // Deleting a name that has no file still succeeds and resets the name to Custom.
    EXPECT_TRUE(manager.deleteUserPreset("Never Saved"));
    EXPECT_EQ(manager.getCurrentPresetName(), "Custom");

    // A folder in the file's place is not deleted, and the name stays.
    ASSERT_TRUE(folder.getChildFile("Dir.k7ss").createDirectory());
    folder.getChildFile("Dir.k7ss").getChildFile("inside").replaceWithText("x");
    manager.setCurrentPresetName("Dir");
    // deleteUserPreset reports false when the path is a folder.
    EXPECT_FALSE(manager.deleteUserPreset("Dir"));
    EXPECT_TRUE(folder.getChildFile("Dir.k7ss").isDirectory());
    EXPECT_EQ(manager.getCurrentPresetName(), "Dir");
}
