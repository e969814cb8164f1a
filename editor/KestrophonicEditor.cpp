/*
 * Builds the instrument's window from a table of control places, binds each knob and the toggle to
 * a processor parameter, and keeps both sides in step. User edits go one way, from a control's
 * listener call to the parameter and the host, then to the processor's sounds. A one-second timer
 * copies every parameter back into the controls without notifications, so no edit echoes back. The
 * constructor must attach every knob before the first sync, since the sync reads each knob's
 * parameter.
 */
#include "KestrophonicEditor.h"

#include "KestrophonicAssets.h"
#include "VornackKestrophonicAudioProcessor.h"

// Rows 0 to 12 are knobs and the last row is the toggle. The knob rows name each parameter from 0
// to 12 exactly once, so no knob is left unattached. Each knob's caption sits 8 pixels above it;
// the toggle's caption sits beside the toggle.
const std::array<KestrophonicEditor::LayoutRow, KestrophonicEditor::numKnobs + 1> KestrophonicEditor::layout {{
    {  0, {   0,  31, 75, 75 }, "Volume",       {   0,  23,  75, 16 }, juce::Justification::centred },
    {  2, {  75,  31, 75, 75 }, "Attack",       {  75,  23,  75, 16 }, juce::Justification::centred },
    {  3, { 150,  31, 75, 75 }, "Decay",        { 150,  23,  75, 16 }, juce::Justification::centred },
    {  4, { 225,  31, 75, 75 }, "Sustain",      { 225,  23,  75, 16 }, juce::Justification::centred },
    {  5, { 300,  31, 75, 75 }, "Release",      { 300,  23,  75, 16 }, juce::Justification::centred },
    {  7, {   0, 131, 75, 75 }, "Rnd. Pitch",   {   0, 123,  75, 16 }, juce::Justification::centred },
    {  8, {  75, 131, 75, 75 }, "Rnd. Other",   {  75, 123,  75, 16 }, juce::Justification::centred },
    {  9, { 150, 131, 75, 75 }, "Vel > Volume", { 150, 123,  75, 16 }, juce::Justification::centred },
    { 10, { 225, 131, 75, 75 }, "Vel > Offset", { 225, 123,  75, 16 }, juce::Justification::centred },
    { 11, { 300, 131, 75, 75 }, "Vel > Proba",  { 300, 123,  75, 16 }, juce::Justification::centred },
    {  1, {   0, 231, 75, 75 }, "Pan",          {   0, 223,  75, 16 }, juce::Justification::centred },
    {  6, { 150, 231, 75, 75 }, "Decay Curve",  { 150, 223,  75, 16 }, juce::Justification::centred },
    { 12, { 300, 231, 75, 75 }, "Probability",  { 300, 223,  75, 16 }, juce::Justification::centred },
    { 13, { 214, 190, 32, 32 }, "Milliseconds", { 236, 198, 115, 16 }, juce::Justification::centredLeft },
}};

KestrophonicEditor::KestrophonicEditor (VornackKestrophonicAudioProcessor& p)
    : KestrophonicEditor (p, KestrophonicAssets::background_jpg, (std::size_t) KestrophonicAssets::background_jpgSize)
{
}

KestrophonicEditor::KestrophonicEditor (VornackKestrophonicAudioProcessor& p,
                                        const void* pictureData, std::size_t pictureSize)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      waveThumbnail (p)
{
    // Decoded for each window, not through the framework's image cache: the
    // cache's expiry timer runs on for seconds after the window closes, and a
    // host that unloads the plug-in within them deletes that running timer on
    // its own thread while the plug-in's message thread may be calling it.
    const auto picture = juce::ImageFileFormat::loadFrom (pictureData, pictureSize);

    // A picture that fails to decode leaves the image empty, and the fill colour from paint shows
    // instead.
    if (picture.isValid())
        backgroundImage.setImage (picture, juce::RectanglePlacement::stretchToFit);

    // Added first, so it lies beneath every later child.
    addAndMakeVisible (backgroundImage);
    addAndMakeVisible (waveThumbnail);

    for (size_t row = 0; row < numKnobs; ++row)
    {
        const auto& place = layout[row];
        // Knobs are indexed by parameter and captions by row: the knob for row 10 (Pan) is
        // knobs[1].
        auto& knob = knobs[(size_t) place.parameter];

        knob.setBounds (place.bounds);
        // A static cast, so parameters 0 to 12 must be of the knob's parameter type.
        knob.attach (static_cast<juce::AudioParameterFloatVornack*> (audioProcessor.params[(size_t) place.parameter]));
        // The editor hears each value change and forwards it in sliderValueChanged.
        knob.addListener (this);
        addAndMakeVisible (knob);
    }

    millisecondsToggle.setBounds (layout[numKnobs].bounds);
    millisecondsToggle.addListener (this);
    addAndMakeVisible (millisecondsToggle);

    for (size_t row = 0; row < layout.size(); ++row)
    {
        const auto& place = layout[row];
        auto& caption = captions[row];

        caption.setText (place.caption, juce::dontSendNotification);
        caption.setBounds (place.captionBounds);
        caption.setJustificationType (place.justification);
        addAndMakeVisible (caption);
    }

    setLookAndFeel (&customLookAndFeel);
    startTimer (timerIntervalMs);
    // Setting the size calls resized, which places the status panel and stretches the background.
    setSize (375, 400);
    // Runs only after every knob is attached, since it reads each knob's parameter.
    syncFromParameters();
    repaint();
}

KestrophonicEditor::~KestrophonicEditor()
{
    // Stopped first, so no sync runs while the members are torn down.
    stopTimer();

    // No child may still draw with the look-and-feel when it goes.
    setLookAndFeel (nullptr);
}

//==============================================================================
void KestrophonicEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillColour));
}

void KestrophonicEditor::resized()
{
    waveThumbnail.setBoundsRelative (0.0f, 0.75f, 1.0f, 0.25f);
    backgroundImage.setBoundsRelative (0.0f, 0.0f, 1.0f, 1.0f);
}

void KestrophonicEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* knob = dynamic_cast<ParameterSlider*> (slider);

    // Other sliders, and knobs not yet attached, are ignored.
    if (knob == nullptr || knob->parameter == nullptr)
        return;

    // The knob's value is already the parameter's 0..1 value, so it is passed unchanged.
    knob->parameter->setValueNotifyingHost ((float) knob->getValue());
    audioProcessor.updateSoundParameters();
}

void KestrophonicEditor::buttonClicked (juce::Button* button)
{
    if (button != &millisecondsToggle)
        return;

    // On maps to 1 and off to 0.
    audioProcessor.params[millisecondsParameter]->setValueNotifyingHost (millisecondsToggle.getToggleState() ? 1.0f : 0.0f);
}

void KestrophonicEditor::timerCallback()
{
    syncFromParameters();
    repaint();
}

void KestrophonicEditor::syncFromParameters()
{
    // The knobs' own ranges and intervals then place the values; nothing is
    // written back to a parameter.
    for (auto& knob : knobs)
        knob.setValue ((double) knob.parameter->get(), juce::dontSendNotification);

    // A static cast, so parameter 13 must be a boolean parameter.
    auto* milliseconds = static_cast<juce::AudioParameterBool*> (audioProcessor.params[millisecondsParameter]);
    millisecondsToggle.setToggleState (milliseconds->get(), juce::dontSendNotification);

    // The sounds are refreshed every second, even when no value changed.
    audioProcessor.updateSoundParameters();
}
