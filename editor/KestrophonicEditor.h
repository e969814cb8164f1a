#pragma once

#include "ParameterSlider.h"
#include "VornackLookAndFeel.h"
#include "WaveThumbnail.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>

class VornackKestrophonicAudioProcessor;

/** The instrument's window: a fixed 375 x 400 panel over a background picture,
    with 13 knobs and a toggle bound to the processor's parameters, their
    captions, and the drop-and-status panel along the bottom.

    Knob and toggle edits reach the host at once; once a second the window
    copies the parameters back into the controls, so automation and restored
    states show, and repaints itself, which refreshes the panel.
*/
class KestrophonicEditor : public juce::AudioProcessorEditor,
                           public juce::Slider::Listener,
                           public juce::Button::Listener,
                           public juce::Timer
{
public:
    explicit KestrophonicEditor (VornackKestrophonicAudioProcessor&);

    /** The same window over another background picture, which may fail to decode. */
    KestrophonicEditor (VornackKestrophonicAudioProcessor&, const void* pictureData, std::size_t pictureSize);

    ~KestrophonicEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    /** Copies the parameter values into the controls without notifying anyone,
        then into the sounds. */
    void syncFromParameters();

    //==============================================================================
    static constexpr int numKnobs = 13;
    static constexpr int millisecondsParameter = 13;
    static constexpr int timerIntervalMs = 1000;
    static constexpr juce::uint32 fillColour = 0xFF282828;

    /** A control's place: its parameter, its bounds, its caption's text, bounds
        and justification. Rows in the order the controls are added. */
    struct LayoutRow
    {
        int parameter;
        juce::Rectangle<int> bounds;
        const char* caption;
        juce::Rectangle<int> captionBounds;
        juce::Justification justification;
    };

    static const std::array<LayoutRow, numKnobs + 1> layout;

    //==============================================================================
    // Members in this order: the destructor relies on it.
    std::array<ParameterSlider, numKnobs> knobs;
    juce::ToggleButton millisecondsToggle;
    std::array<juce::Label, numKnobs + 1> captions;
    VornackKestrophonicAudioProcessor& audioProcessor;
    VornackLookAndFeel customLookAndFeel;
    WaveThumbnail waveThumbnail;
    juce::ImageComponent backgroundImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrophonicEditor)
};
