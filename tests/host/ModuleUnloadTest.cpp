#include "HostedBundle.h"
#include "../support/HostSide.h"
#include "../support/MessageLoop.h"
#include "../support/TempConfigHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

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
// One instance's life as a host lives it: load the module, play, open the window and close it
// after the given time, while the images still decode, and release the instance.
void liveOnce(int windowOpenMilliseconds)
{
    auto plugin = HostedBundle::create();
    ASSERT_NE(plugin, nullptr);
    play(*plugin);

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->setTopLeftPosition(-2000, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    runMessageLoop(windowOpenMilliseconds);
}

constexpr const char* childVariable = "TOVAK_HOST_MODULE_CHILD";

// This test program run again, as a host process of its own that runs the named test alone; its
// wait status.
int runAsChild(const char* test)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.emplace_back(*variable);
    environment.push_back(std::string(childVariable) + "=1");

    std::vector<char*> environmentPointers;
    for (auto& variable : environment)
        environmentPointers.push_back(variable.data());
    environmentPointers.push_back(nullptr);

    const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString();
    auto filter = std::string("--gtest_filter=") + test;
    char* arguments[] = { const_cast<char*>(program.c_str()), filter.data(), nullptr };

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t child = 0;
    const auto spawned = posix_spawn(&child, program.c_str(), &quiet, nullptr, arguments, environmentPointers.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;

    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}
} // namespace

// A host that loads the module, plays it, opens its window and closes it while the images are
// still decoding, releases the instance and shuts down, which unloads the module: again and again
// in one process. Every thread the module started ends with it.
TEST(HostModule, LoadsPlaysShowsItsWindowAndUnloadsAgainAndAgain)
{
    ignoreXErrorsAsAHostDoes();
    TempConfigHome config;
    for (int cycle = 0; cycle < TOVAK_MODULE_CYCLES; ++cycle)
    {
        SCOPED_TRACE(cycle);
        liveOnce(cycle % 4 * 10);
        ASSERT_FALSE(HasFatalFailure());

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

// A host process that shuts the plug-in down and exits at once, as a validator does when it has
// printed its verdict: the module's statics go as the process exits, never under a thread of its
// own that is still leaving. Each run is a process of its own.
TEST(HostModule, AHostExitingRightAfterShuttingThePlugInDownExitsCleanly)
{
    if (std::getenv(childVariable) != nullptr)
    {
        ignoreXErrorsAsAHostDoes();
        TempConfigHome config;
        liveOnce(0);
        return;
    }

    // One after another: each process decodes the images on a thread of its own, and the tests
    // beside this one, fuzzers among them, keep their share of the machine.
    for (int process = 0; process < 20; ++process)
    {
        const int status = runAsChild("HostModule.AHostExitingRightAfterShuttingThePlugInDownExitsCleanly");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << process << ": "
            << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "status " + std::to_string(status));
    }
}
