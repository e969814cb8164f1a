/*
 * Tests the editor's sample panel. They check which path suffixes count as audio and how a drop
 * replaces the processor's "filenames" setting and raises its reload request without loading
 * anything. They check the status text, colour and line limit the panel shows for each mix of
 * loaded sounds, kept list and running load, and that reading the status never waits on the
 * synthesiser's lock. The Panel fixture opens the editor, drives drags through the window's peer
 * and runs the message queue by hand, so the drop is handled before the checks run.
 */
#include "EditorTestSupport.h"

#include <future>

namespace juce
{
    // The framework's own step of its message loop, which the tests run by hand.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

// The status colours, compared exactly with status.colour and looked for among the rendered
// pixels.
const juce::Colour grey (0xFFC8C8C8), orange (0xFFFFC832), red (0xFFFF3000);

TEST (SupportedAudioFiles, TheSuffixOfThePathDecides)
{
    struct Case { const char* path; bool supported; };

    // Case is ignored, so "KICK.WAV" and "a.AIF" pass, and a bare ".wav" passes too, while
    // "a.wave", "a.wav.txt" and "/s/wav" fail.
    const Case cases[] = {
        { "/s/kick.wav", true },   { "/s/KICK.WAV", true },  { "/s/a.Mp3", true },
        { "/s/a.aiff", true },     { "/s/a.AIF", true },     { "/s/a.flac", true },
        { ".wav", true },          { "C:\\s\\a.wav", true },
        { "/s/a.wave", false },    { "/s/a.wav.txt", false }, { "/s/a.txt", false },
        { "/s/a.ogg", false },     { "/s/wav", false },       { "", false },
        { "/s/line\nfeed.wav", false },                     // a line feed ends a path in the list
    };

    for (const auto& c : cases)
        EXPECT_EQ (WaveThumbnail::isSupportedAudioFile (c.path), c.supported) << c.path;
}

class Panel : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        // Cleared after opening the editor, so a true reload request seen later comes from the
        // test's own drop.
        processor->reloadRequested = false;
    }

    WaveThumbnail& panel() { return editor->waveThumbnail; }

    /** Files dragged over the panel and let go, as the window's peer hands them
        on; true when the panel took them. */
    bool drop (const juce::StringArray& paths)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = paths;
        // The drag is placed at the panel's centre, so the peer hands it to the panel and not to
        // another component.
        info.position = centreOf (panel()).roundToInt();

        auto* peer = editor->getPeer();
        // A move comes before the drop, as in a real drag.
        peer->handleDragMove (info);
        const auto taken = peer->handleDragDrop (info);

        // The drop itself arrives as a message.
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}

        return taken;
    }

    juce::String filenames()
    {
        // The settings are read under the processor's settings lock.
        const juce::ScopedLock sl (processor->settingsLock);
        return processor->settings["filenames"];
    }

    juce::String path (const char* name) { return files.folder.getChildFile (name).getFullPathName(); }

    // Each written file is mono, 4410 samples at 44.1 kHz, which is a tenth of a second.
    juce::String wav (const char* name) { return files.writeWav (name, 44100.0, 1, 4410).getFullPathName(); }
};

TEST_F (Panel, DropsReplaceTheSampleListAndRaiseTheReloadRequest)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> dropped;
        bool taken;
        std::vector<const char*> listed;   // the list afterwards, in order
        int soundsAfterABlock;
    };

    const Case cases[] = {
        { "three WAV files, in drop order", { "b.wav", "a.wav", "c.wav" }, true, { "b.wav", "a.wav", "c.wav" }, 3 },
        { "a name in capitals and a text file", { "KICK.WAV", "notes.txt" }, true, { "KICK.WAV" }, 1 },
        { "only text files", { "notes.txt", "more.txt" }, false, { "old.wav" }, 1 },
        { "a damaged file among good ones", { "good.wav", "damaged.wav" }, true, { "good.wav", "damaged.wav" }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each table row gets a fresh editor and processor, since the fixture is set up once per
        // test, not once per row.
        TearDown();
        SetUp();

        // What the instrument held before: one loaded sound.
        loadFiles ({ wav ("old.wav") });
        ASSERT_EQ (processor->soundCount.load(), 1);

        juce::StringArray dropped;
        // "damaged.wav" is written as junk, names ending in "txt" stay unwritten paths, and every
        // other name becomes a real WAV file.
        for (const auto* name : c.dropped)
            dropped.add (juce::String (name) == "damaged.wav" ? files.writeJunk (name).getFullPathName()
                                                              : juce::String (name).endsWith ("txt") ? path (name) : wav (name));

        EXPECT_EQ (panel().isInterestedInFileDrag (dropped), c.taken);
        EXPECT_EQ (drop (dropped), c.taken);

        juce::StringArray listed;
        for (const auto* name : c.listed)
            listed.add (path (name));

        EXPECT_EQ (filenames(), listed.joinIntoString ("\n"));
        EXPECT_EQ (processor->reloadRequested.load(), c.taken);
        EXPECT_EQ (processor->soundCount.load(), 1) << "the drop loads nothing itself";

        // The sounds load only when an audio block answers the reload request.
        runBlock();
        // For example, "only text files" is refused, so "old.wav" stays listed and loaded (1). "a
        // damaged file among good ones" lists both paths but loads only good.wav (1).
        EXPECT_EQ (processor->soundCount.load(), c.soundsAfterABlock);

        const auto status = panel().getStatus();
        // The panel shows the paths with forward slashes, also where the system
        // writes backslashes.
        EXPECT_EQ (status.text, "(" + juce::String (c.soundsAfterABlock) + ") " + listed.joinIntoString ("\n").replace ("\\", "/"));
        EXPECT_EQ (status.colour, grey);
        EXPECT_EQ (status.maximumLines, 50);
    }
}

TEST_F (Panel, ADropWithoutAudioBlocksShowsTheNewListAfterTheOldCount)
{
    // Two sounds are loaded, then x.wav is dropped and no block runs, so the count shown stays at
    // the old 2 beside the new list.
    loadFiles ({ wav ("a.wav"), wav ("b.wav") });
    ASSERT_TRUE (drop ({ wav ("x.wav") }));

    EXPECT_EQ (panel().getStatus().text, "(2) " + path ("x.wav").replace ("\\", "/"));
}

TEST_F (Panel, EachRowOfTheStatusTable)
{
    struct Case
    {
        const char* what;
        int soundsLoaded;
        bool listKept, loading;
        const char* text;   // %n: the count, %l: the list
        juce::Colour colour;
        int lines;
    };

    // Loading wins whatever else holds. A list with no sound is shown in red, and with nothing at
    // all a one-line hint is shown.
    const Case cases[] = {
        { "a load running",                2, true,  true,  "LOADING %n... \n",             orange, 2 },
        { "a load running, nothing yet",   0, true,  true,  "LOADING %n... \n",             orange, 2 },
        { "sounds and a list",             2, true,  false, "(%n) %l",                      grey,   50 },
        { "sounds but no list",            2, false, false, "?",                            grey,   50 },
        { "a list but no sound",           0, true,  false, "MISSING SOME OF: %l",          red,    50 },
        { "nothing at all",                0, false, false, "Drag'n'drop audio files here", grey,   1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();

        const juce::StringArray list { wav ("a.wav"), wav ("b.wav") };

        if (c.soundsLoaded > 0)
            loadFiles (list);

        // An empty string stands for no kept list.
        processor->setSetting ("filenames", c.listKept ? list.joinIntoString ("\n") : juce::String());
        processor->loading = c.loading;

        const auto status = panel().getStatus();
        EXPECT_EQ (status.text, juce::String (c.text).replace ("%n", juce::String (c.soundsLoaded))
                                                     .replace ("%l", list.joinIntoString ("\n").replace ("\\", "/")));
        EXPECT_EQ (status.colour, c.colour);
        EXPECT_EQ (status.maximumLines, c.lines);

        // The panel draws that text in that colour, and nothing of its own behind it.
        const auto image = render (panel());
        // The text must show in pixels near its colour, within 6: more than the smaller of 20 and
        // four per trimmed character, so "?" needs over 4.
        EXPECT_GT (countPixelsNear (image, c.colour, 6), std::min (20, 4 * status.text.trim().length()));
        // A transparent corner shows that the panel paints no background.
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);

        processor->loading = false;
    }
}

TEST_F (Panel, BackslashesAreShownAsSlashesAndKeptInTheSavedState)
{
    // Backslashes are shown as slashes, while the setting and the saved state keep them unchanged.
    const juce::String list ("C:\\Samples\\kick.wav\nD:\\x\\snare.aif");
    processor->setSetting ("filenames", list);

    EXPECT_EQ (panel().getStatus().text, "MISSING SOME OF: C:/Samples/kick.wav\nD:/x/snare.aif");
    EXPECT_EQ (filenames(), list);

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // The state is XML in the framework's binary form, read back here to check the attribute.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("filenames"), list);
}

TEST_F (Panel, PaintingNeverWaitsForTheSoundList)
{
    loadFiles ({ wav ("a.wav") });

    // The synthesiser's lock is held, as a block or a load holds it.
    const juce::ScopedLock held (processor->synth.getLock());

    auto status = std::async (std::launch::async, [this] { return panel().getStatus().text; });
    ASSERT_EQ (status.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "the panel waits on the synthesiser";
    // The count of 1 comes from the sound already loaded, read without the lock.
    EXPECT_EQ (status.get(), "(1) " + path ("a.wav").replace ("\\", "/"));
}

} // namespace
