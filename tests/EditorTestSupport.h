// What the editor tests share: the framework's GUI set up once per process, an
// instrument with its editor in a real window on the display (xvfb-run gives
// the tests one), mouse events sent through that window's peer as the platform
// layer sends them, and a listener that sees what the host sees.

#pragma once

#include "KestrophonicEditor.h"
#include "SampleFileFixture.h"
#include "VornackKestrophonicAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

//==============================================================================
/** What the host sees of the processor: every parameter change and change
    gesture, in order, as "B3" (begin, parameter 3), "V3=0.5" (value) and "E3"
    (end). */
class HostSpy : public juce::AudioProcessorListener
{
public:
    explicit HostSpy (juce::AudioProcessor&);
    ~HostSpy() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    /** The events so far with the values left out ("B0 V0 V0 E0"). */
    juce::String sequence() const;

    /** The value of the last change of a parameter; -1 when it has none. */
    float lastValue (int index) const;

    int count() const { return events.size(); }
    void clear() { events.clear(); values.clear(); }

    juce::StringArray events;
    std::vector<std::pair<int, float>> values;

private:
    juce::AudioProcessor& processor;
};

//==============================================================================
/** Mouse and wheel events sent through a component's window peer, with the
    modifier keys set as the platform layer sets them. Each event is 20 ms after
    the last; `pause` waits long enough that the next press starts a new click.

    On Linux the framework takes Shift, Ctrl and Alt from each event. On Windows
    it reads them from the system's keyboard (GetAsyncKeyState), and reads them
    again whenever its window takes the keyboard focus, as it does on the press
    that starts a drag: there the keys of an event are pressed on the system's
    keyboard, through its input queue as a user's are, and let go when the
    driver goes. The keyboard, like the window stack that decides which window
    a press falls on, belongs to the whole desktop there, which is why the
    tests that drive a window take the desktop in turn (tests/CMakeLists.txt). */
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& onDesktop);
    ~MouseDriver();

    void move (juce::Point<float> at, juce::ModifierKeys keys = {});
    void press (juce::Point<float> at, juce::ModifierKeys keys = {});
    void drag (juce::Point<float> to, juce::ModifierKeys keys = {});
    void release (juce::ModifierKeys keys = {});

    void click (juce::Point<float> at, juce::ModifierKeys keys = {});
    void doubleClick (juce::Point<float> at);
    void wheel (juce::Point<float> at, float deltaY);

    void pause() { time += 2000; }

private:
    juce::ComponentPeer& peer;
    juce::Point<float> position;
    juce::int64 time;
    juce::ModifierKeys keysHeld;

    void send (juce::Point<float> at, juce::ModifierKeys mods);
    void holdKeys (juce::ModifierKeys keys);
};

//==============================================================================
/** An instrument prepared for playback, a folder of sample files, and an editor
    for it in a window on the display. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Opens the editor (closing one that is open) and puts it on the desktop. */
    KestrophonicEditor& openEditor();
    void closeEditor();

    /** One audio block of silence, as the host's audio thread would run it. */
    void runBlock();

    /** Loads these files as the instrument's samples now. */
    void loadFiles (const juce::StringArray& paths);

    /** The centre of a child of the editor, in the editor's coordinates. */
    juce::Point<float> centreOf (const juce::Component&) const;

    SampleFileFixture files;
    std::unique_ptr<VornackKestrophonicAudioProcessor> processor;
    std::unique_ptr<KestrophonicEditor> editor;
    std::unique_ptr<MouseDriver> mouse;
};

//==============================================================================
/** A component drawn on its own into a transparent image. */
juce::Image render (juce::Component&);

/** Pixels at least this bright in every channel and mostly opaque. */
int countLitPixels (const juce::Image&, int minimumLevel = 64);

/** Pixels within `tolerance` of a colour in each channel, at least a quarter opaque. */
int countPixelsNear (const juce::Image&, juce::Colour, int tolerance);

/** The text box of a slider. */
juce::Label* findTextBox (juce::Slider&);
