#include "support/TestParameterTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct Held
{
    float normalised, value;
    juce::String text;

    static Held of(TestParameterTree& tree, juce::RangedAudioParameter& parameter)
    {
        return { parameter.getValue(), tree.get(parameter.paramID), parameter.getCurrentValueAsText() };
    }

    bool operator==(const Held& other) const
    {
        return normalised == other.normalised && value == other.value && text == other.text;
    }
};

std::ostream& operator<<(std::ostream& os, const Held& h)
{
    return os << h.normalised << " / " << h.value << " / " << h.text;
}

template <typename Function>
void forEachParameter(TestParameterTree& tree, Function&& check)
{
    for (auto* p : tree.getParameters())
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&>(*p);
        SCOPED_TRACE(parameter.paramID.toStdString());
        check(parameter);
    }
}

juce::String savedValue(TestParameterTree& tree, const juce::String& id)
{
    return tree.apvts.copyState().getChildWithProperty("id", id)["value"].toString();
}
} // namespace

// A NaN reaches a parameter as the host's normalised value, the way both sides of the framework's
// VST3 client deliver one, or in the tree, the way the framework moves a parameter to a replaced
// state. Either way every parameter of the layout keeps what it held: its normalised value, the
// atomic the audio thread reads and its text, and after the host's NaN the value the next saved
// state holds. (A tree's own text is the restore's to clean: it limits every value before the
// tree is taken.) The value given first is off the defaults and off each choice's first entry,
// where the framework's snapping would put a NaN.
TEST(FiniteParameter, EveryParameterKeepsItsValueWhenANaNArrives)
{
    TestParameterTree tree;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    forEachParameter(tree, [&](juce::RangedAudioParameter& parameter) {
        parameter.setValueNotifyingHost(0.7f);
        const auto before = Held::of(tree, parameter);
        const auto saved = savedValue(tree, parameter.paramID);
        ASSERT_TRUE(std::isfinite(before.value));

        parameter.setValueNotifyingHost(nan);
        EXPECT_EQ(Held::of(tree, parameter), before);
        EXPECT_EQ(savedValue(tree, parameter.paramID), saved);

        tree.apvts.state.getChildWithProperty("id", parameter.paramID).setProperty("value", nan, nullptr);
        EXPECT_EQ(Held::of(tree, parameter), before);
    });
}

// The framework limits a normalised value to 0..1 before any parameter sees it, in its VST3 edit
// controller and in every parameter alike, so an infinity counts as the end it lies beyond, the
// same through every path, and never reaches the sound or a saved state as anything but a number.
TEST(FiniteParameter, AnInfinityCountsAsTheEndItLiesBeyond)
{
    TestParameterTree tree;
    const float inf = std::numeric_limits<float>::infinity();

    forEachParameter(tree, [&](juce::RangedAudioParameter& parameter) {
        const auto& range = parameter.getNormalisableRange();

        for (const auto& [sent, end] : { std::pair { inf, range.end }, { -inf, range.start } })
        {
            parameter.setValueNotifyingHost(0.5f);
            parameter.setValueNotifyingHost(sent);
            EXPECT_EQ(tree.get(parameter.paramID), end);

            parameter.setValueNotifyingHost(0.5f);
            tree.apvts.state.getChildWithProperty("id", parameter.paramID).setProperty("value", sent, nullptr);
            EXPECT_EQ(tree.get(parameter.paramID), end);
        }
    });
}
