/*
 * Checks the starting state and bookkeeping of BaseProduct through its base processor class. A new
 * processor has one stereo input bus and one stereo output bus, neither enabled by default, and
 * fixed initial members. Its settings map replaces values by key. Listeners join only once
 * addParameterListeners runs, however often it is called, and from then on each value change sets
 * paramsChanged and resets samplesSinceParamChange to 0.
 */
#include "BaseProduct.h"

#include <gtest/gtest.h>

namespace
{

TEST (ProcessorBase, NewProcessorHasTheFrameworkBusesAndInitialMembers)
{
    BaseProduct p;

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);

    for (bool isInput : { true, false })
    {
        auto* bus = p.getBus (isInput, 0);
        EXPECT_EQ (bus->getName(), isInput ? "Input" : "Output");
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_FALSE (bus->isEnabledByDefault());
    }

    EXPECT_TRUE (p.settings.empty());
    // A new processor starts with paramsChanged set; in the program tests a set flag blocks a
    // program load until a frame has cleared it.
    EXPECT_TRUE (p.paramsChanged.load());
    EXPECT_EQ (p.samplesSinceParamChange.load(), 0);
    EXPECT_EQ (p.sampleCounter, 0);
    EXPECT_EQ (p.workingSampleRate.load(), 96000.0);
    EXPECT_EQ (p.oversamplingFactor, 1);
    EXPECT_TRUE (p.programs.empty());
    EXPECT_EQ (p.currentProgram, 0);
    EXPECT_EQ (p.lastLoadedProgram, -1);
    EXPECT_EQ (p.programStateBlock.getSize(), (size_t) 65536);
    EXPECT_EQ (p.currentOversampling, 1.0f);
    EXPECT_EQ (p.maximumBlockSize, 32768);
    EXPECT_EQ (p.oversampler, nullptr);
}

TEST (ProcessorBase, SetSettingReplacesTheValueOfAKey)
{
    BaseProduct p;
    p.setSetting ("filenames", "/a.wav");
    p.setSetting ("filenames", "/b.wav");
    // An empty key is stored like any other and gives a second entry. The second "filenames" write
    // replaced the first rather than adding one.
    p.setSetting ("", "");

    ASSERT_EQ (p.settings.size(), (size_t) 2);
    EXPECT_EQ (p.settings["filenames"], "/b.wav");
    EXPECT_EQ (p.settings.count (""), (size_t) 1);
}

TEST (ProcessorBase, SettingsIterateCapitalsBeforeSmallLetters)
{
    // key set in order of insertion -> expected iteration order
    const std::vector<std::pair<std::vector<const char*>, std::vector<const char*>>> cases {
        { { "alpha", "Zeta" },                 { "Zeta", "alpha" } },
        { { "username", "filenames", "Z" },    { "Z", "filenames", "username" } },
        { { "b", "a", "B", "A" },              { "A", "B", "a", "b" } },
        { { "plugin", "pluginversion", "daw" }, { "daw", "plugin", "pluginversion" } },
    };

    // Keys order by character code, so every capital letter (65 to 90) sorts before every small
    // letter (97 to 122). That puts "Zeta" before "alpha", and a key that is a prefix of another
    // comes first, "plugin" before "pluginversion".
    for (const auto& [keys, expected] : cases)
    {
        BaseProduct p;
        for (auto* key : keys)
            p.setSetting (key, "x");

        std::vector<juce::String> order;
        for (const auto& entry : p.settings)
            order.push_back (entry.first);

        ASSERT_EQ (order.size(), expected.size());
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ (order[i], juce::String (expected[i])) << "position " << i;
    }
}

TEST (ProcessorBase, SubscriptReadCreatesAnEmptyEntry)
{
    BaseProduct p;
    // operator[] inserts a missing key with an empty value, so even a read grows the map. count
    // and at below look without inserting.
    EXPECT_EQ (p.settings["filenames"], juce::String());
    ASSERT_EQ (p.settings.count ("filenames"), (size_t) 1);
    EXPECT_TRUE (p.settings.at ("filenames").isEmpty());
}

TEST (ProcessorBase, ParameterChangesReachTheProcessorOnceRegistered)
{
    BaseProduct p;
    auto* first = p.getParameters()[0];

    first->setValueNotifyingHost (0.25f);
    EXPECT_EQ (p.valueChangedCalls, 0) << "not registered before the first prepare or block";

    // If the second call added a second listener, the single change below would arrive twice and
    // valueChangedCalls would read 2.
    p.addParameterListeners();
    p.addParameterListeners();

    p.paramsChanged = false;
    p.samplesSinceParamChange = 1234;
    first->setValueNotifyingHost (0.75f);

    EXPECT_EQ (p.valueChangedCalls, 1) << "registered once, however often asked";
    EXPECT_TRUE (p.paramsChanged.load());
    EXPECT_EQ (p.samplesSinceParamChange.load(), 0);
}

TEST (ProcessorBase, AnyValueChangeSetsTheFlagAndClearsTheCounter)
{
    BaseProduct p;

    // Index -1 and value -3 name no parameter and lie outside 0..1, yet the flag and counter still
    // change, so the handler checks neither.
    for (auto [index, value] : { std::pair { 0, 0.5f }, { 1, 0.0f }, { 7, 1.0f }, { -1, -3.0f } })
    {
        p.paramsChanged = false;
        p.samplesSinceParamChange = 99;
        // The qualified call runs AudioProcessorVornack's own handler directly, bypassing virtual
        // dispatch to any override.
        p.AudioProcessorVornack::parameterValueChanged (index, value);
        EXPECT_TRUE (p.paramsChanged.load()) << index;
        EXPECT_EQ (p.samplesSinceParamChange.load(), 0) << index;
    }
}

} // namespace
