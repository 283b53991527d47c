/*
 * Checks, through the VST3 interfaces themselves, that the hosted plug-in's component offers one
 * program list named "Factory Presets" that holds one program named "Default". componentOf gets
 * the IComponent through JUCE's extensions visitor. The test asks that component for IUnitInfo and
 * turns the String128 names into juce::String with fromString128.
 */
#include "HostedBundle.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

namespace
{
juce::String fromString128(const Steinberg::Vst::String128 text)
{
    // String128 is read as null-terminated UTF-16, with no length passed.
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

Steinberg::Vst::IComponent* componentOf(juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        // Only a VST3 instance calls this, so for any other format component stays null and the
        // test stops at its null check.
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    plugin.getExtensions(visitor);
    return visitor.component;
}
} // namespace

// Asked as the format's validator asks: the component's program lists, through its unit info.
TEST(HostProgram, TheOneProgramOfTheFactoryPresetsListIsNamedDefault)
{
    auto plugin = HostedBundle::create();
    ASSERT_NE(plugin, nullptr);

    auto* component = componentOf(*plugin);
    ASSERT_NE(component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    // queryInterface hands back a counted reference, which the release at the end gives up.
    ASSERT_EQ(component->queryInterface(Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**>(&units)),
              Steinberg::kResultOk);
    ASSERT_NE(units, nullptr);

    ASSERT_EQ(units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ(units->getProgramListInfo(0, list), Steinberg::kResultTrue);
    EXPECT_EQ(fromString128(list.name), "Factory Presets");
    EXPECT_EQ(list.programCount, 1);

    Steinberg::Vst::String128 name {};
    // The list is named by the id it reported, not by its index 0.
    EXPECT_EQ(units->getProgramName(list.id, 0, name), Steinberg::kResultTrue);
    EXPECT_EQ(fromString128(name), "Default");

    units->release();
}
