/*
 * Checks how BaseProduct handles programs. The program list is filled with a single "Default"
 * entry the first time it is queried. Renaming has no effect, and names outside the list are
 * empty. setCurrentProgram always moves the current index, but it loads a program only in these
 * cases: more than one program is reported, the index lies in the stored list, it is not the last
 * program loaded, and no parameter change is still pending from before the last frame. A load
 * passes the program's attribute text as an XML state block to the state reader. It replaces every
 * setting, sets the named parameters clamped to 0..1, and marks a parameter change.
 */
#include "BaseProduct.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

namespace
{

using Settings = std::map<juce::String, juce::String>;

/** Runs one processed frame, which clears the parameter-change flag. */
void runOneFrame (BaseProduct& p)
{
    juce::AudioBuffer<float> buffer (1, 1);
    // AudioBuffer does not clear its memory on construction, so this makes the frame process
    // silence.
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

Settings settingsOf (const BaseProduct& p)
{
    // Copying into a std::map lets the settings be compared with operator== against the expected
    // maps, whatever container holds them.
    return { p.settings.begin(), p.settings.end() };
}

TEST (Programs, NewProcessorHasTheDefaultProgramOnly)
{
    {
        BaseProduct p;
        EXPECT_TRUE (p.programs.empty()) << "nothing added before it is asked for";
        EXPECT_EQ (p.getNumPrograms(), 1);
        ASSERT_EQ (p.programs.size(), (size_t) 1);
        EXPECT_EQ (p.programs[0].first, "Default");
        // The default program's text is empty, and loading an empty text empties the settings, as
        // the "Empty" case below shows.
        EXPECT_EQ (p.programs[0].second, juce::String());
        EXPECT_EQ (p.getProgramName (0), "Default");
        EXPECT_EQ (p.getCurrentProgram(), 0);
    }
    {
        BaseProduct p;
        EXPECT_EQ (p.getProgramName (0), "Default") << "asking for a name adds the program too";
        EXPECT_EQ (p.programs.size(), (size_t) 1);
    }
}

TEST (Programs, RenamingChangesNothing)
{
    for (auto index : { 0, 1, -1 })
    {
        BaseProduct p;
        // Each index, whether in range, past the end or negative, still fills the list with the
        // default program. None of them changes its name.
        p.changeProgramName (index, "Something else");

        ASSERT_EQ (p.programs.size(), (size_t) 1) << "renaming adds the default program";
        EXPECT_EQ (p.getProgramName (0), "Default") << index;
        EXPECT_EQ (p.getNumPrograms(), 1) << index;
    }
}

TEST (Programs, NamesOutsideTheListAreEmpty)
{
    BaseProduct p;
    // Assigning programs directly skips the lazy default, so index 1 is the last valid one.
    p.programs = { { "Default", "" }, { "Soft", "one=\"0.25\"" } };

    EXPECT_EQ (p.getProgramName (1), "Soft");
    // Indexes past either end, including both int extremes, give an empty String and do not fail.
    EXPECT_EQ (p.getProgramName (2), juce::String());
    EXPECT_EQ (p.getProgramName (-1), juce::String());
    EXPECT_EQ (p.getProgramName (INT_MAX), juce::String());
    EXPECT_EQ (p.getProgramName (INT_MIN), juce::String());
}

TEST (Programs, SelectingLoadsOnlyWhenTheGuardsAllow)
{
    // No case selects INT_MIN as a program, so a step equal to it can stand for running a frame.
    constexpr int frame = INT_MIN; // a processed frame between two selections

    using Programs = std::vector<std::pair<juce::String, juce::String>>;
    // A program's text is a run of XML attributes. Each attribute becomes one setting, and an
    // attribute named after a parameter also sets that parameter.
    const Programs two { { "Default", "" }, { "Soft", "one=\"0.25\" note=\"x\"" } };

    struct Case
    {
        const char* what;
        Programs programs;
        bool flagSetAtStart;
        std::vector<int> steps;
        size_t loads;
        int current, lastLoaded;
        Settings settings;
        std::vector<float> values; // one, two, volume
        bool flagAfter;
    };

    // "keep" survives only when nothing loads, because a successful load replaces all settings.
    const Settings before { { "keep", "me" } };
    const Settings soft { { "one", "0.25" }, { "note", "x" } };

    // Trace of "after a frame the other program loads". Selecting 1 loads Soft (one load, one =
    // 0.25, flag set). The frame clears the flag. Selecting 0 then loads Default's empty text (two
    // loads). The settings become empty while one stays 0.25, since an empty text sets no
    // parameter. In the clamping case, the settings keep the raw "7" and "-3" while the parameters
    // become 1 and 0, and "&#10;" becomes a newline. In the broken cases, lastLoadedProgram is 1
    // even though nothing reached the state reader.
    const std::vector<Case> cases {
        { "only the default program: nothing loads", {}, false, { 0 }, 0, 0, -1, before, { 0.5f, 0.5f, 0.5f }, false },
        { "only the default program, any index: nothing loads", {}, false, { 3 }, 0, 3, -1, before, { 0.5f, 0.5f, 0.5f }, false },
        { "two programs: the second loads", two, false, { 1 }, 1, 1, 1, soft, { 0.25f, 0.5f, 0.5f }, true },
        { "the last-loaded program does not load again", two, false, { 1, frame, 1 }, 1, 1, 1, soft, { 0.25f, 0.5f, 0.5f }, false },
        { "before the next frame a second choice only moves the index", two, false, { 1, 0 }, 1, 0, 1, soft, { 0.25f, 0.5f, 0.5f }, true },
        { "after a frame the other program loads", two, false, { 1, frame, 0 }, 2, 0, 0, {}, { 0.25f, 0.5f, 0.5f }, true },
        { "loading the last one again needs another in between", two, false, { 1, frame, 0, frame, 1 }, 3, 1, 1, soft, { 0.25f, 0.5f, 0.5f }, true },
        { "a new processor loads nothing before its first frame", two, true, { 1 }, 0, 1, -1, before, { 0.5f, 0.5f, 0.5f }, true },
        { "after the first frame it does", two, true, { 1, frame, 1 }, 1, 1, 1, soft, { 0.25f, 0.5f, 0.5f }, true },
        { "an empty program empties the settings, the parameters stay",
          { { "Default", "" }, { "Empty", "" } }, false, { 1 }, 1, 1, 1, {}, { 0.5f, 0.5f, 0.5f }, true },
        { "a volume program sets the volume and is the only setting",
          { { "Default", "" }, { "Quiet", "volume=\"0.25\"" } }, false, { 1 }, 1, 1, 1,
          { { "volume", "0.25" } }, { 0.5f, 0.5f, 0.25f }, true },
        { "values are clamped and escaped text is read back",
          { { "Default", "" }, { "Odd", "one=\"7\" two=\"-3\" filenames=\"/a.wav&#10;/b.wav\"" } }, false, { 1 }, 1, 1, 1,
          { { "one", "7" }, { "two", "-3" }, { "filenames", "/a.wav\n/b.wav" } }, { 1.0f, 0.0f, 0.5f }, true },
        { "an index below the list loads nothing", two, false, { -2 }, 0, -2, -1, before, { 0.5f, 0.5f, 0.5f }, false },
        { "an index beyond the list loads nothing", two, false, { 2, INT_MAX }, 0, INT_MAX, -1, before, { 0.5f, 0.5f, 0.5f }, false },
        { "a program text that does not parse loads nothing",
          { { "Default", "" }, { "Broken", "volume=\"0.25" } }, false, { 1 }, 0, 1, 1, before, { 0.5f, 0.5f, 0.5f }, false },
        { "nor one with a stray bracket",
          { { "Default", "" }, { "Broken", "volume=\"0.25\" <" } }, false, { 1 }, 0, 1, 1, before, { 0.5f, 0.5f, 0.5f }, false },
        { "nor one with a bare ampersand",
          { { "Default", "" }, { "Broken", "volume=\"a&b\"" } }, false, { 1 }, 0, 1, 1, before, { 0.5f, 0.5f, 0.5f }, false },
        { "nor one with a name and no value",
          { { "Default", "" }, { "Broken", "volume" } }, false, { 1 }, 0, 1, 1, before, { 0.5f, 0.5f, 0.5f }, false },
        { "nor one that opens a child and never closes it",
          { { "Default", "" }, { "Broken", "><x>" } }, false, { 1 }, 0, 1, 1, before, { 0.5f, 0.5f, 0.5f }, false },
    };

    for (const auto& c : cases)
    {
        // The constructor's names create three parameters, all at 0.5 in the untouched cases.
        BaseProduct p { "one", "two", "volume" };
        p.programs = c.programs;
        p.setSetting ("keep", "me");
        // A set flag stands for a change that no frame has seen yet; it decides whether the first
        // selection may load.
        p.paramsChanged = c.flagSetAtStart;

        for (auto step : c.steps)
        {
            if (step == frame)
                runOneFrame (p);
            else
                p.setCurrentProgram (step);
        }

        EXPECT_EQ (p.loadedBlocks.size(), c.loads) << c.what;
        EXPECT_EQ (p.getCurrentProgram(), c.current) << c.what;
        EXPECT_EQ (p.lastLoadedProgram, c.lastLoaded) << c.what;
        EXPECT_EQ (settingsOf (p), c.settings) << c.what;

        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_FLOAT_EQ (p.getParameters()[(int) i]->getValue(), c.values[i]) << c.what << ", parameter " << i;

        EXPECT_EQ (p.paramsChanged.load(), c.flagAfter) << c.what;
    }
}

TEST (Programs, LoadGoesThroughTheStateReaderAsAStateBlock)
{
    BaseProduct p { "volume" };
    p.programs = { { "Default", "" }, { "Quiet", "volume=\"0.25\"" } };
    p.paramsChanged = false;
    p.samplesSinceParamChange = 77;

    p.setCurrentProgram (1);

    ASSERT_EQ (p.loadedBlocks.size(), (size_t) 1);
    const auto& block = p.loadedBlocks[0];
    const juce::String expectedText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings volume=\"0.25\"/>");

    // The expected layout is: the 4-byte magic, a 4-byte little-endian length of the XML text, the
    // UTF-8 text, and one zero byte. That makes 4 + 4 + 1 = 9 bytes beyond the text.
    ASSERT_EQ (block.getSize(), (size_t) expectedText.getNumBytesAsUTF8() + 9);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) expectedText.getNumBytesAsUTF8());
    EXPECT_EQ (juce::String::fromUTF8 (bytes + 8, (int) expectedText.getNumBytesAsUTF8()), expectedText);
    // The closing zero byte follows the text and is not counted in the stored length.
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The block is built in the processor's own program block.
    EXPECT_EQ (p.programStateBlock, block);

    EXPECT_FLOAT_EQ (p.getParameters()[0]->getValue(), 0.25f);
    EXPECT_EQ (settingsOf (p), (Settings { { "volume", "0.25" } }));
    EXPECT_TRUE (p.paramsChanged.load());
    EXPECT_EQ (p.samplesSinceParamChange.load(), 0);
}

TEST (Programs, LoadedProgramReachesTheFrameAsAParameterChange)
{
    BaseProduct p { "volume" };
    p.programs = { { "Default", "" }, { "Quiet", "volume=\"0.25\"" } };
    // The first frame after preparing already records an update at frame 1, because a new
    // processor starts with paramsChanged set.
    p.prepareToPlay (48000.0, 16);
    runOneFrame (p);
    ASSERT_EQ (p.updateFrames, (std::vector<std::int64_t> { 1 }));

    // The load sets the flag again, so the next frame, frame 2, records a second update.
    p.setCurrentProgram (1);
    runOneFrame (p);

    EXPECT_EQ (p.updateFrames, (std::vector<std::int64_t> { 1, 2 }));
}

/** A product whose own program count differs from the base's list. */
class CountingProduct : public BaseProduct
{
public:
    // setCurrentProgram consults this override for the count, while the stored programs list stays
    // as assigned.
    int getNumPrograms() override { return reportedPrograms; }
    int reportedPrograms = 1;
};

TEST (Programs, TheProductsProgramCountDecides)
{
    {
        // More reported than stored: the extra indexes load nothing.
        CountingProduct p;
        p.programs = { { "Default", "" }, { "Soft", "one=\"0.25\"" } };
        p.reportedPrograms = 5;
        p.paramsChanged = false;

        // Index 4 is below the reported count of 5 but beyond the two stored programs, so only the
        // index moves.
        p.setCurrentProgram (4);
        EXPECT_TRUE (p.loadedBlocks.empty());
        EXPECT_EQ (p.getCurrentProgram(), 4);
        EXPECT_EQ (p.lastLoadedProgram, -1);

        // Nothing loaded, so the flag is still clear and index 1 loads.
        p.setCurrentProgram (1);
        EXPECT_EQ (p.loadedBlocks.size(), (size_t) 1);
    }
    {
        // Fewer reported than stored: a single program never loads.
        CountingProduct p;
        p.programs = { { "Default", "" }, { "Soft", "one=\"0.25\"" } };
        p.reportedPrograms = 1;
        p.paramsChanged = false;

        // With one reported program, the load is refused as in the default-only cases, even though
        // a second program is stored.
        p.setCurrentProgram (1);
        EXPECT_TRUE (p.loadedBlocks.empty());
        EXPECT_EQ (p.getCurrentProgram(), 1);
    }
}

} // namespace
