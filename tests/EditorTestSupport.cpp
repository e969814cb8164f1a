/*
 * Runs the GUI side of the editor tests in one process: a global test environment starts the
 * framework's GUI before the first test and stops it after the last, so each fixture can put a
 * real editor window on the display. EditorFixture owns the processor, its editor and a
 * MouseDriver bound to that editor's window peer. The driver must be destroyed before the editor,
 * because it holds a reference to the peer. MouseDriver stamps each event 20 ms after the last
 * and, on Windows, presses the event's modifier keys on the system keyboard before handing the
 * event on. HostSpy records processor listener calls for tests to compare, and the free functions
 * render components into images and count pixels.
 */
#include "EditorTestSupport.h"

#if JUCE_LINUX
 #include <X11/Xlib.h>
#elif JUCE_WINDOWS
 #include <windows.h>
#endif

namespace
{
    /** The framework's GUI for the whole test process, on the thread that runs
        the tests, which is therefore the message thread. */
    class JuceGuiEnvironment : public ::testing::Environment
    {
    public:
        // Runs once before any test. The X calls must come before the framework opens its display
        // connection, and XInitThreads must come before any other Xlib call.
        void SetUp() override
        {
           #if JUCE_LINUX
            // Outside an application of its own the framework leaves the X error
            // handling to the program, as it does inside a host; a host takes the
            // errors that a display without a window manager gives (properties
            // of window-manager atoms that do not exist) as the framework's own
            // handler does, without ending the process.
            XInitThreads();
            // The handler returns 0 for every error, so the error is dropped instead of ending the
            // process as Xlib's default handler does.
            XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
           #endif

            juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        // Shuts the framework down after the last test's TearDown.
        void TearDown() override { juce.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    };

    // Registered during static initialisation, so the environment is in place before the test
    // runner starts. The test framework takes ownership of the pointer.
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment());
}

//==============================================================================
HostSpy::HostSpy (juce::AudioProcessor& p) : processor (p)
{
    // The spy stays registered for its whole life and is removed in the destructor, so a spy must
    // not outlive its processor.
    processor.addListener (this);
}

HostSpy::~HostSpy()
{
    processor.removeListener (this);
}

void HostSpy::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // Events keep only the kind and index, which is what sequence() joins. The value goes to
    // values for lastValue().
    events.add ("V" + juce::String (index));
    values.emplace_back (index, value);
}

void HostSpy::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    events.add ("B" + juce::String (index));
}

void HostSpy::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    events.add ("E" + juce::String (index));
}

juce::String HostSpy::sequence() const
{
    // Joined with single spaces. For example, a begin, one change and an end on parameter 0 give
    // "B0 V0 E0"; with no events the result is an empty string.
    return events.joinIntoString (" ");
}

float HostSpy::lastValue (int index) const
{
    // Searched from the newest entry back, so after changes of 0.2 and then 0.7 to parameter 3,
    // lastValue (3) returns 0.7.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        if (it->first == index)
            return it->second;

    return -1.0f;
}

//==============================================================================
namespace
{
    // The driver only ever presses or releases Shift, Ctrl and Alt, and holdKeys masks keysHeld to
    // these flags.
    const auto modifierKeys = juce::ModifierKeys (juce::ModifierKeys::shiftModifier
                                                  | juce::ModifierKeys::ctrlModifier
                                                  | juce::ModifierKeys::altModifier);
}

// The component must already be on the desktop, since its peer is dereferenced here and kept by
// reference for the driver's whole life.
MouseDriver::MouseDriver (juce::Component& onDesktop)
    : peer (*onDesktop.getPeer()),
      time (juce::Time::currentTimeMillis())
{
    // Whatever an earlier program left pressed is let go first.
    keysHeld = modifierKeys;
    // With keysHeld set to all three keys, every key differs from the empty set, so on Windows
    // holdKeys sends a key-up for each one.
    holdKeys ({});
}

MouseDriver::~MouseDriver()
{
    // Releases any keys still down and clears the framework's record of the modifiers, so the next
    // test starts with none.
    holdKeys ({});
    juce::ModifierKeys::currentModifiers = {};
}

void MouseDriver::holdKeys (juce::ModifierKeys keys)
{
   #if JUCE_WINDOWS
    struct Key { int flag; WORD virtualKey; };
    const Key table[] = { { juce::ModifierKeys::shiftModifier, VK_SHIFT },
                          { juce::ModifierKeys::ctrlModifier,  VK_CONTROL },
                          { juce::ModifierKeys::altModifier,   VK_MENU } };

    std::vector<INPUT> inputs;

    for (const auto& key : table)
    {
        // Only keys whose state changes are sent. For example, going from Shift held to Shift+Ctrl
        // sends one input: Ctrl going down.
        if (keys.testFlags (key.flag) == keysHeld.testFlags (key.flag))
            continue;

        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key.virtualKey;
        input.ki.dwFlags = keys.testFlags (key.flag) ? 0 : KEYEVENTF_KEYUP;
        inputs.push_back (input);
    }

    if (! inputs.empty())
    {
        // All the changes go to the system in one call. SendInput returns how many inputs it
        // inserted, so a shorter count means some were refused.
        const auto sent = SendInput ((UINT) inputs.size(), inputs.data(), (int) sizeof (INPUT));
        EXPECT_EQ (sent, (UINT) inputs.size()) << "the system's input queue refused the keys";
    }
   #endif

    // Mouse-button flags in keys are dropped, so keysHeld only ever records the three keyboard
    // modifiers.
    keysHeld = juce::ModifierKeys (keys.getRawFlags() & modifierKeys.getRawFlags());
}

void MouseDriver::send (juce::Point<float> at, juce::ModifierKeys mods)
{
    // The platform layer records the keys and buttons before it hands the event
    // on: on Windows the keys as the keyboard has them, the buttons from the
    // window's message.
   #if JUCE_WINDOWS
    holdKeys (mods);
    // Read back from the keyboard as the framework's Windows layer would read them, then combined
    // with the event's buttons below.
    const auto keys = juce::ComponentPeer::getCurrentModifiersRealtime().withoutMouseButtons();
    EXPECT_EQ (keys.getRawFlags(), mods.withoutMouseButtons().getRawFlags()) << "the keyboard does not show the keys pressed";
    juce::ModifierKeys::currentModifiers = keys.withFlags (mods.withOnlyMouseButtons().getRawFlags());
   #else
    juce::ModifierKeys::currentModifiers = mods;
   #endif

    // Timestamps advance 20 ms per event from the construction time. This keeps events in order
    // and lets pause() put 2000 ms between clicks.
    time += 20;
    // Kept so that release() lets the button go where the last event happened.
    position = at;
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void MouseDriver::move (juce::Point<float> at, juce::ModifierKeys keys)
{
    send (at, keys.withoutMouseButtons());
}

void MouseDriver::press (juce::Point<float> at, juce::ModifierKeys keys)
{
    // The framework gives a press to the window only where the system finds
    // that window at the point: on Windows, above every program's windows.
    EXPECT_TRUE (peer.getComponent().contains (at))
        << "another window covers the editor at " << at.toString().toStdString();

    move (at, keys);
    // The move just before this lets the peer see the pointer arrive at the point before the left
    // button goes down there.
    send (at, keys.withoutMouseButtons().withFlags (juce::ModifierKeys::leftButtonModifier));
}

void MouseDriver::drag (juce::Point<float> to, juce::ModifierKeys keys)
{
    send (to, keys.withoutMouseButtons().withFlags (juce::ModifierKeys::leftButtonModifier));
}

void MouseDriver::release (juce::ModifierKeys keys)
{
    // Sent at the last position with no buttons, which the peer takes as the button going up.
    send (position, keys.withoutMouseButtons());
}

void MouseDriver::click (juce::Point<float> at, juce::ModifierKeys keys)
{
    press (at, keys);
    release (keys);
}

void MouseDriver::doubleClick (juce::Point<float> at)
{
    // The second press comes 20 ms after the first release, with no pause() between them.
    click (at);
    click (at);
}

void MouseDriver::wheel (juce::Point<float> at, float deltaY)
{
    move (at);
    // The wheel event gets its own timestamp, after the move's.
    time += 20;

    // Vertical, line-based scrolling only: no horizontal part, and no reversed, smooth or inertial
    // flags.
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;

    peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, details);
}

//==============================================================================
void EditorFixture::SetUp()
{
    processor = std::make_unique<VornackKestrophonicAudioProcessor>();
    // Prepared at 48 kHz with 512-sample blocks; runBlock uses the same block size.
    processor->prepareToPlay (48000.0, 512);
}

void EditorFixture::TearDown()
{
    // The editor is destroyed before the processor it refers to.
    closeEditor();
    processor.reset();
}

KestrophonicEditor& EditorFixture::openEditor()
{
    // Any open editor is closed first, so each call leaves exactly one editor and one driver.
    closeEditor();

    // The editor is owned here, not by the processor, and must be a KestrophonicEditor.
    // closeEditor hands it back through editorBeingDeleted.
    editor.reset (dynamic_cast<KestrophonicEditor*> (processor->createEditorIfNeeded()));
    EXPECT_NE (editor, nullptr);

    // Given a window of its own, with no style flags, and shown, so that it has the peer that
    // MouseDriver needs.
    editor->addToDesktop (0);
    editor->setVisible (true);
    mouse = std::make_unique<MouseDriver> (*editor);
    return *editor;
}

void EditorFixture::closeEditor()
{
    // The driver goes first, because it lets keys go and holds a reference to the peer of the
    // window about to be destroyed.
    mouse.reset();

    // As the plug-in client does when the host closes the window.
    if (editor != nullptr)
        processor->editorBeingDeleted (editor.get());

    editor.reset();
}

void EditorFixture::runBlock()
{
    // Two channels of 512 cleared samples with no MIDI, matching the block size set in SetUp.
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
}

void EditorFixture::loadFiles (const juce::StringArray& paths)
{
    // Paths are stored newline-separated under "filenames". The flag and the block that follows
    // make the processor act on the list before this call returns.
    processor->setSetting ("filenames", paths.joinIntoString ("\n"));
    processor->reloadRequested = true;
    runBlock();
}

juce::Point<float> EditorFixture::centreOf (const juce::Component& child) const
{
    // The child's own centre, converted from its coordinates to the editor's. For example, a
    // 32-pixel child at (214, 190) gives (230, 206).
    return editor->getLocalPoint (&child, child.getLocalBounds().getCentre()).toFloat();
}

//==============================================================================
juce::Image render (juce::Component& component)
{
    // The image starts cleared to transparent, so pixels the component does not paint have zero
    // alpha and match neither counter.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    {
        juce::Graphics g (image);
        // The Graphics is scoped so drawing is finished before the image is returned. Passing true
        // paints the component whatever its alpha.
        component.paintEntireComponent (g, true);
    }
    return image;
}

int countLitPixels (const juce::Image& image, int minimumLevel)
{
    int lit = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            // A pixel counts when it is at least half opaque and every channel reaches the level.
            // With the default 64, a pixel of (64, 200, 90) counts and (63, 255, 255) does not.
            if (c.getAlpha() >= 128 && c.getRed() >= minimumLevel && c.getGreen() >= minimumLevel && c.getBlue() >= minimumLevel)
                ++lit;
        }
    }

    return lit;
}

int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int matching = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            // Each channel may differ by up to tolerance either way. For 0xFFC8C8C8 with tolerance
            // 6, channels from 194 to 206 match.
            if (c.getAlpha() >= 64
                 && std::abs (c.getRed()   - colour.getRed())   <= tolerance
                 && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                 && std::abs (c.getBlue()  - colour.getBlue())  <= tolerance)
                ++matching;
        }
    }

    return matching;
}

juce::Label* findTextBox (juce::Slider& slider)
{
    // Returns the first Label among the slider's direct children, or nullptr when there is none.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}
