#include "WaveThumbnail.h"

#include "VornackKestrophonicAudioProcessor.h"

WaveThumbnail::WaveThumbnail (VornackKestrophonicAudioProcessor& processor)
    : audioProcessor (processor)
{
}

WaveThumbnail::~WaveThumbnail() = default;

bool WaveThumbnail::isSupportedAudioFile (const juce::String& path)
{
    // A line feed ends a path in the list, so a path that holds one cannot be named.
    if (path.containsChar ('\n'))
        return false;

    for (const auto* suffix : { ".wav", ".mp3", ".aiff", ".aif", ".flac" })
        if (path.endsWithIgnoreCase (suffix))
            return true;

    return false;
}

bool WaveThumbnail::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isSupportedAudioFile (path))
            return true;

    return false;
}

void WaveThumbnail::filesDropped (const juce::StringArray& files, int, int)
{
    juce::String list;
    juce::String separator;
    bool taken = false;

    for (const auto& path : files)
    {
        if (! isSupportedAudioFile (path))
            continue;

        list << separator << path;
        separator = "\n";
        taken = true;
    }

    // The list is stored before the request goes up, so the load that the
    // request starts reads the new list.
    if (taken)
    {
        audioProcessor.setSetting ("filenames", list);
        audioProcessor.reloadRequested = true;
    }

    repaint();
}

WaveThumbnail::Status WaveThumbnail::getStatus() const
{
    // The settings lock is held only around map access, never while a load
    // reads its files, and the sound count is a plain atomic: nothing here
    // waits on a running load.
    juce::String list;
    {
        const juce::ScopedLock sl (audioProcessor.settingsLock);
        list = audioProcessor.settings["filenames"];
    }

    // Shown with forward slashes; the setting keeps its own.
    list = list.replace ("\\", "/");

    const auto n = audioProcessor.soundCount.load();

    if (audioProcessor.loading)
        return { "LOADING " + juce::String (n) + "... \n", juce::Colour (0xFFFFC832), 2 };

    if (n > 0 && list.isNotEmpty())
        return { "(" + juce::String (n) + ") " + list, juce::Colour (0xFFC8C8C8), 50 };

    if (n > 0)
        return { "?", juce::Colour (0xFFC8C8C8), 50 };

    if (list.isNotEmpty())
        return { "MISSING SOME OF: " + list, juce::Colour (0xFFFF3000), 50 };

    return { "Drag'n'drop audio files here", juce::Colour (0xFFC8C8C8), 1 };
}

void WaveThumbnail::paint (juce::Graphics& g)
{
    const auto status = getStatus();

    g.setFont (g.getCurrentFont().withHeight (textHeight));
    g.setColour (status.colour);
    g.drawFittedText (status.text, getLocalBounds(), juce::Justification::centred, status.maximumLines);
}

void WaveThumbnail::resized()
{
}
