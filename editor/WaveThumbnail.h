#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VornackKestrophonicAudioProcessor;

/** The strip along the bottom of the editor: audio files dropped on it become
    the instrument's sample list, and it shows as centred text what the
    instrument holds (a load running, the loaded sounds and the listed files,
    missing files, or a hint to drop files). It draws no background of its own.
*/
class WaveThumbnail : public juce::Component,
                      public juce::FileDragAndDropTarget
{
public:
    explicit WaveThumbnail (VornackKestrophonicAudioProcessor&);
    ~WaveThumbnail() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** True when the path ends, in any case, with ".wav", ".mp3", ".aiff", ".aif"
        or ".flac", and holds no line feed (the list of paths could not name it).
        Whether the file exists is not asked. */
    static bool isSupportedAudioFile (const juce::String& path);

    /** What the panel draws: the text, its colour and the most lines it takes. */
    struct Status
    {
        juce::String text;
        juce::Colour colour;
        int maximumLines = 1;
    };

    /** The status that paint draws, read from the processor now. */
    Status getStatus() const;

    static constexpr float textHeight = 12.5f;

    VornackKestrophonicAudioProcessor& audioProcessor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveThumbnail)
};
