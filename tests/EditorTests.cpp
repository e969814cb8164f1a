/*
 * Checks the instrument's editor in a real window: its layout and background picture, and how knob
 * drags and toggle clicks reach the host as parameter changes. It also checks how the editor's
 * one-second timer copies host automation and restored states into the controls without writing
 * anything back. Further tests check that closing and reopening the editor leave the processor's
 * sounds and settings intact, and that its text is drawn. Each test opens the editor in SetUp
 * through EditorFixture, drives it with the fixture's MouseDriver and watches the processor with a
 * HostSpy. Several tests call timerCallback directly instead of waiting for the timer.
 */
#include "EditorTestSupport.h"
#include "PlatformFonts.h"

namespace
{

// Parameter indexes in the processor's order, also used to index knobs. msec, index 13, is the
// toggle, which is why its changes show up as "V13".
enum { volume, pan, attack, decay, sustain, release, curve,
       rndpitch, rnddecay, vel2vol, vel2offs, vel2prob, probabl, msec };

/** Counts the listener calls of the editor's knobs and toggle. */
struct ControlSpy : juce::Slider::Listener, juce::Button::Listener
{
    // Counts of listener calls; a sync that set a control's value with notification would raise
    // them.
    int sliderCalls = 0, buttonCalls = 0;
    void sliderValueChanged (juce::Slider*) override { ++sliderCalls; }
    void buttonClicked (juce::Button*) override      { ++buttonCalls; }
};

class Editor : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    // The normalised value, as the host sees it.
    float parameter (int index) const { return processor->params[(size_t) index]->getValue(); }
    // Sets a parameter as host automation does, with listeners told, but the editor's controls
    // only follow on the next tick.
    void hostSets (int index, float value) { processor->params[(size_t) index]->setValueNotifyingHost (value); }

    // The first loaded sound. A reference dynamic_cast throws if that sound is not a
    // SamplerSoundLog, and a sound must have been loaded first.
    juce::SamplerSoundLog& sound() { return dynamic_cast<juce::SamplerSoundLog&> (*processor->synth.getSound (0)); }
};

TEST_F (Editor, TheProcessorOpensThisWindow)
{
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_NE (dynamic_cast<KestrophonicEditor*> (editor.get()), nullptr);
    EXPECT_EQ (processor->getActiveEditor(), editor.get());
    EXPECT_EQ (&editor->audioProcessor, processor.get());
}

TEST_F (Editor, Layout)
{
    // The window is 375 by 400, with the waveform panel across its bottom 100 pixels.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 375, 400));
    EXPECT_EQ (editor->waveThumbnail.getBounds(), juce::Rectangle<int> (0, 300, 375, 100));
    EXPECT_EQ (editor->backgroundImage.getBounds(), juce::Rectangle<int> (0, 0, 375, 400));

    struct Row { int parameter; juce::Rectangle<int> bounds; const char* caption; juce::Rectangle<int> captionBounds; };

    // Rows list the knobs and the toggle in child order. Knobs sit on a 75-pixel grid at y 31, 131
    // and 231, each with a caption 16 high that starts 8 pixels above the knob's top. The toggle
    // has a wider, left-justified caption.
    const Row rows[] = {
        { volume,   {   0,  31, 75, 75 }, "Volume",       {   0,  23,  75, 16 } },
        { attack,   {  75,  31, 75, 75 }, "Attack",       {  75,  23,  75, 16 } },
        { decay,    { 150,  31, 75, 75 }, "Decay",        { 150,  23,  75, 16 } },
        { sustain,  { 225,  31, 75, 75 }, "Sustain",      { 225,  23,  75, 16 } },
        { release,  { 300,  31, 75, 75 }, "Release",      { 300,  23,  75, 16 } },
        { rndpitch, {   0, 131, 75, 75 }, "Rnd. Pitch",   {   0, 123,  75, 16 } },
        { rnddecay, {  75, 131, 75, 75 }, "Rnd. Other",   {  75, 123,  75, 16 } },
        { vel2vol,  { 150, 131, 75, 75 }, "Vel > Volume", { 150, 123,  75, 16 } },
        { vel2offs, { 225, 131, 75, 75 }, "Vel > Offset", { 225, 123,  75, 16 } },
        { vel2prob, { 300, 131, 75, 75 }, "Vel > Proba",  { 300, 123,  75, 16 } },
        { pan,      {   0, 231, 75, 75 }, "Pan",          {   0, 223,  75, 16 } },
        { curve,    { 150, 231, 75, 75 }, "Decay Curve",  { 150, 223,  75, 16 } },
        { probabl,  { 300, 231, 75, 75 }, "Probability",  { 300, 223,  75, 16 } },
        { msec,     { 214, 190, 32, 32 }, "Milliseconds", { 236, 198, 115, 16 } },
    };

    // Picture at the back, then the panel, the knobs in row order, the toggle
    // and the captions in front.
    ASSERT_EQ (editor->getNumChildComponents(), 2 + 13 + 1 + 14);
    // Children 0 and 1 are the picture and the panel. The controls follow at 2 to 15 and their
    // captions at 16 to 29, in the same row order.
    EXPECT_EQ (editor->getChildComponent (0), &editor->backgroundImage);
    EXPECT_EQ (editor->getChildComponent (1), &editor->waveThumbnail);

    for (int row = 0; row < 14; ++row)
    {
        const auto& r = rows[row];
        SCOPED_TRACE (r.caption);

        // The toggle is not among the knobs, so the msec row points at it directly.
        juce::Component* control = r.parameter == msec ? static_cast<juce::Component*> (&editor->millisecondsToggle)
                                                       : &editor->knobs[(size_t) r.parameter];
        EXPECT_EQ (editor->getChildComponent (2 + row), control);
        EXPECT_EQ (control->getBounds(), r.bounds);

        auto* caption = dynamic_cast<juce::Label*> (editor->getChildComponent (16 + row));
        ASSERT_NE (caption, nullptr);
        EXPECT_EQ (caption->getText(), r.caption);
        EXPECT_EQ (caption->getBounds(), r.captionBounds);
        EXPECT_EQ (caption->getJustificationType(), r.parameter == msec ? juce::Justification::centredLeft
                                                                        : juce::Justification::centred);
        // Captions are for display only.
        EXPECT_FALSE (caption->isEditable());
    }

    EXPECT_EQ (editor->millisecondsToggle.getButtonText(), "");
    EXPECT_EQ (&editor->getLookAndFeel(), &editor->customLookAndFeel);
    EXPECT_EQ (&editor->knobs[0].getLookAndFeel(), &editor->customLookAndFeel);
}

TEST_F (Editor, ThePictureIsStretchedOverTheWindow)
{
    const auto picture = editor->backgroundImage.getImage();
    ASSERT_TRUE (picture.isValid());
    // The stored picture is 505 wide, so stretchToFit squeezes it into the window's 375-pixel
    // width.
    EXPECT_EQ (picture.getWidth(), 505);
    EXPECT_EQ (picture.getHeight(), 400);
    EXPECT_EQ (editor->backgroundImage.getImagePlacement(), juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit));

    // Above the captions nothing but the picture is drawn.
    const auto window = render (*editor);
    // (187, 12) is near the top centre, above the first row of captions at y 23. It must show the
    // picture, fully opaque, and not the fill colour.
    EXPECT_NE (window.getPixelAt (187, 12).getARGB(), KestrophonicEditor::fillColour);
    EXPECT_EQ (window.getPixelAt (187, 12).getAlpha(), 255);
}

TEST_F (Editor, APictureThatDoesNotDecodeLeavesTheFill)
{
    const char junk[] = "not a picture at all";
    // The fixture's editor is closed before one is built by hand from the junk bytes, so the
    // processor has no other editor open meanwhile.
    closeEditor();
    KestrophonicEditor plain (*processor, junk, sizeof (junk));

    EXPECT_FALSE (plain.backgroundImage.getImage().isValid());

    const auto window = render (plain);
    // With no picture, the fill shows both at a point near the top and at one near the
    // bottom-right corner.
    EXPECT_EQ (window.getPixelAt (187, 12).getARGB(), KestrophonicEditor::fillColour);
    EXPECT_EQ (window.getPixelAt (370, 395).getARGB(), KestrophonicEditor::fillColour);
}

TEST_F (Editor, AKnobMoveReachesTheHostAndTheSoundsAtOnce)
{
    loadFiles ({ files.writeWav ("a.wav", 44100.0, 1, 4410).getFullPathName() });
    // Volume is set to 0 and copied into the knob at once, so the drag starts from a known value.
    hostSets (volume, 0.0f);
    editor->syncFromParameters();
    const auto gainBefore = sound().gain.load();

    HostSpy host (*processor);
    const auto from = editor->knobs[volume].getBounds().getCentre().toFloat();
    mouse->press (from);
    // A 125-pixel drag upward from 0 ends at 0.5, as the checks below expect.
    mouse->drag (from.translated (0.0f, -125.0f));
    mouse->release();

    // Exactly one change, wrapped in one begin-end gesture, for parameter 0.
    EXPECT_EQ (host.sequence(), "B0 V0 E0");
    EXPECT_FLOAT_EQ (host.lastValue (volume), 0.5f);
    EXPECT_FLOAT_EQ (parameter (volume), 0.5f);

    // The sound already holds what the next block would give it.
    const auto gainAfterMove = sound().gain.load();
    // Recomputing the sounds from the parameters must change nothing, which shows the drag had
    // already applied the new gain.
    processor->updateSoundParameters();
    EXPECT_NE (gainAfterMove, gainBefore);
    EXPECT_EQ (gainAfterMove, sound().gain.load());
}

TEST_F (Editor, ATimerTickWithNothingChangedSendsNothing)
{
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 1000);

    hostSets (attack, 0.7f);
    hostSets (msec, 1.0f);
    // This first tick copies the changes into the controls; only the ticks after it are watched.
    editor->timerCallback();

    HostSpy host (*processor);
    ControlSpy controls;

    for (auto& knob : editor->knobs)
        knob.addListener (&controls);

    editor->millisecondsToggle.addListener (&controls);

    for (int tick = 0; tick < 3; ++tick)
        editor->timerCallback();

    // Repeated ticks with the parameters unchanged must neither tell the host nor fire control
    // listeners, and attack must keep 0.7.
    EXPECT_EQ (host.count(), 0) << host.sequence();
    EXPECT_EQ (controls.sliderCalls, 0);
    EXPECT_EQ (controls.buttonCalls, 0);
    EXPECT_FLOAT_EQ (parameter (attack), 0.7f);

    // Listeners are removed because ControlSpy is destroyed at the end of the test, while the
    // knobs live on until TearDown.
    for (auto& knob : editor->knobs)
        knob.removeListener (&controls);

    editor->millisecondsToggle.removeListener (&controls);
}

TEST_F (Editor, TheToggleWritesOneOrZeroAndFollowsTheHostAtAHalf)
{
    HostSpy host (*processor);
    const auto at = centreOf (editor->millisecondsToggle);

    mouse->click (at);
    EXPECT_EQ (parameter (msec), 1.0f);
    // Without the pause, the second click would come only 20 ms after the first and could be taken
    // as a double click.
    mouse->pause();
    mouse->click (at);
    EXPECT_EQ (parameter (msec), 0.0f);
    // A click writes the value with no begin or end gesture around it.
    ASSERT_EQ (host.sequence(), "V13 V13") << "no change gesture";
    EXPECT_EQ (host.values[0].second, 1.0f);
    EXPECT_EQ (host.values[1].second, 0.0f);

    struct Case { float value; bool on; };

    // The toggle shows on from a half upward: 0.5 is on and 0.49 is off.
    for (const auto c : { Case { 0.5f, true }, Case { 0.49f, false }, Case { 1.0f, true }, Case { 0.0f, false } })
    {
        hostSets (msec, c.value);
        editor->timerCallback();
        EXPECT_EQ (editor->millisecondsToggle.getToggleState(), c.on) << c.value;
        EXPECT_EQ (parameter (msec), c.value) << "the sync writes nothing back";
    }
}

TEST_F (Editor, HostAutomationAndRestoredStatesReachTheControlsOnTheNextTick)
{
    hostSets (decay, 0.9f);
    hostSets (curve, 1.0f / 9.0f);
    hostSets (msec, 1.0f);

    // Host changes do not reach the controls until the timer ticks, so decay still shows 0.6 here.
    EXPECT_NEAR (editor->knobs[decay].getValue(), 0.6, 1.0e-6) << "not before the tick";
    EXPECT_FALSE (editor->millisecondsToggle.getToggleState());

    editor->timerCallback();
    EXPECT_NEAR (editor->knobs[decay].getValue(), 0.9, 1.0e-6);
    EXPECT_NEAR (editor->knobs[curve].getValue(), 1.0 / 9.0, 1.0e-6);
    // A curve of 1/9 shows in the knob's text box as "1/x".
    EXPECT_EQ (findTextBox (editor->knobs[curve])->getText(), "1/x");
    EXPECT_TRUE (editor->millisecondsToggle.getToggleState());

    // A state saved by another instance with other values.
    VornackKestrophonicAudioProcessor other;
    // A separate instance sets pan, probability and msec, and its saved state is then restored
    // into the tested processor.
    other.params[pan]->setValueNotifyingHost (0.25f);
    other.params[probabl]->setValueNotifyingHost (0.5f);
    other.params[msec]->setValueNotifyingHost (0.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (editor->knobs[pan].getValue(), 0.5, 1.0e-6) << "not before the tick";

    editor->timerCallback();
    // A wider tolerance for values that went through the saved state.
    EXPECT_NEAR (editor->knobs[pan].getValue(), 0.25, 1.0e-4);
    EXPECT_NEAR (editor->knobs[probabl].getValue(), 0.5, 1.0e-4);
    EXPECT_FALSE (editor->millisecondsToggle.getToggleState());
}

TEST_F (Editor, ClosingAndOpeningAgainKeepsTheProcessorIntact)
{
    loadFiles ({ files.writeWav ("a.wav", 44100.0, 1, 4410).getFullPathName(),
                 files.writeWav ("b.wav", 44100.0, 1, 4410).getFullPathName() });
    hostSets (sustain, 0.8f);

    // The file list is read under the processor's settings lock.
    const auto listed = [this]
    {
        const juce::ScopedLock sl (processor->settingsLock);
        return processor->settings["filenames"];
    };

    const auto listBefore = listed();

    // Three close-and-open rounds. Each reopened editor must show the sustain value and the two
    // loaded files without any block being run.
    for (int round = 0; round < 3; ++round)
    {
        closeEditor();
        EXPECT_EQ (processor->getActiveEditor(), nullptr);

        auto& reopened = openEditor();
        EXPECT_NEAR (reopened.knobs[sustain].getValue(), 0.8, 1.0e-6);
        // The panel's status starts with the number of loaded files, here "(2) ".
        EXPECT_EQ (reopened.waveThumbnail.getStatus().text.substring (0, 4), "(2) ");
    }

    closeEditor();
    EXPECT_FLOAT_EQ (parameter (sustain), 0.8f);
    // After closing the editor, both sounds and the same file list are still there.
    EXPECT_EQ (processor->soundCount.load(), 2);
    EXPECT_EQ (listed(), listBefore);

    // It still plays.
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // Probability is set to its top and Vel > Proba to zero before the note-on at sample 0 is
    // processed. The block must then hold sound on channel 0.
    hostSets (probabl, 1.0f);
    hostSets (vel2prob, 0.0f);
    processor->processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
}

TEST_F (Editor, CaptionsValueBoxesAndThePanelTextAreVisible)
{
    auto& caption = editor->captions[0];
    ASSERT_EQ (caption.getText(), "Volume");
    // The caption rendered alone must have more than 60 pixels bright in every channel, so its
    // text must be drawn light enough to count.
    EXPECT_GT (countLitPixels (render (caption)), 60);

    auto* valueBox = findTextBox (editor->knobs[volume]);
    ASSERT_NE (valueBox, nullptr);
    // The value box must show the volume as "+0.0 dB" and have more than 20 lit pixels.
    EXPECT_EQ (valueBox->getText(), "+0.0 dB");
    EXPECT_GT (countLitPixels (render (*valueBox)), 20);

    // The panel must draw more than 20 pixels within 6 of grey 0xC8 in each channel, that is 194
    // to 206.
    EXPECT_GT (countPixelsNear (render (editor->waveThumbnail), juce::Colour (0xFFC8C8C8), 6), 20);

    // All three in the face that stands in for the module's typeface.
    EXPECT_EQ (juce::Font (12.0f).getTypefacePtr()->getName(), PlatformFonts::getFamilyStandingInFor ("Microsoft Sans Serif"));
}

} // namespace
