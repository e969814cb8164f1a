// The plug-in's window as a host opens it: the editor of the loaded module in a
// window on the display, read back from the screen.
//
//   editor      opens and closes the window 20 times while another thread
//               renders audio; the first and the last window must show the
//               instrument's knobs and panel text.
//   screenshot  loads three generated sample files, opens the window and writes
//               what the screen shows to a PNG file (the fourth argument).
//
// The screen is read back from the X display on Linux and through GDI on
// Windows (under Wine, from the X display behind it); on other systems the grab
// comes back empty and both scenarios fail.

#include "HostSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#elif JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

namespace
{

constexpr int windowWidth = 375;
constexpr int windowHeight = 400;

/** Runs the framework's message loop, which drives the plug-in's window too. */
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** What the display shows in an area of the screen. */
juce::Image grabScreen (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

   #if JUCE_LINUX
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    if (auto* grabbed = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                   (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        const auto channel = [] (unsigned long pixel, unsigned long mask)
        {
            if (mask == 0)
                return (juce::uint8) 0;

            int shift = 0;
            while (((mask >> shift) & 1) == 0)
                ++shift;

            const auto bits = (mask >> shift);
            return (juce::uint8) (((pixel & mask) >> shift) * 255 / bits);
        };

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (grabbed, x, y);
                image.setPixelAt (x, y, juce::Colour (channel (pixel, grabbed->red_mask),
                                                      channel (pixel, grabbed->green_mask),
                                                      channel (pixel, grabbed->blue_mask)));
            }
        }

        XDestroyImage (grabbed);
    }

    XCloseDisplay (display);
   #elif JUCE_WINDOWS
    // The screen's pixels through GDI, as 32-bit BGRA rows from the top.
    const auto width = area.getWidth(), height = area.getHeight();
    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;

    if (memory != nullptr && bitmap != nullptr && bits != nullptr)
    {
        auto* previous = SelectObject (memory, bitmap);
        copied = BitBlt (memory, 0, 0, width, height, screen, area.getX(), area.getY(), SRCCOPY) != 0;
        GdiFlush();

        for (int y = 0; copied && y < height; ++y)
        {
            const auto* row = static_cast<const juce::uint8*> (bits) + (size_t) y * (size_t) width * 4;

            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour (row[x * 4 + 2], row[x * 4 + 1], row[x * 4]));
        }

        SelectObject (memory, previous);
    }

    if (bitmap != nullptr)  DeleteObject (bitmap);
    if (memory != nullptr)  DeleteDC (memory);
    ReleaseDC (nullptr, screen);

    if (! copied)
        return {};
   #else
    juce::ignoreUnused (area);
   #endif

    return image;
}

/** What a screen grab of the window must show: the grey face of each of the 13
    knobs at its centre, and light panel text in the bottom strip. */
juce::String whatTheWindowLacks (const juce::Image& image)
{
    if (! image.isValid())
        return "no screen image";

    // The middle of each knob's face: its rotary area is 75 x 55 at the knob's
    // top left, the face centre 6 pixels below the area's middle.
    const juce::Point<int> knobs[] = { { 0, 31 }, { 75, 31 }, { 150, 31 }, { 225, 31 }, { 300, 31 },
                                       { 0, 131 }, { 75, 131 }, { 150, 131 }, { 225, 131 }, { 300, 131 },
                                       { 0, 231 }, { 150, 231 }, { 300, 231 } };
    juce::StringArray lacking;

    for (const auto& knob : knobs)
    {
        const auto c = image.getPixelAt (knob.x + 37, knob.y + 33);
        const auto grey = std::abs (c.getRed() - c.getBlue()) < 12 && std::abs (c.getRed() - c.getGreen()) < 12;

        if (! grey || c.getRed() < 0x60 || c.getRed() > 0xB0)
            lacking.add ("knob face at " + knob.toString() + " is " + c.toDisplayString (false));
    }

    // The panel's list of loaded files is light grey; its other texts are
    // coloured or say that nothing is loaded.
    int lightGreyPixels = 0;

    for (int y = 306; y < windowHeight; ++y)
    {
        for (int x = 0; x < windowWidth; ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getRed() > 0x90 && c.getGreen() > 0x90 && c.getBlue() > 0x90
                 && std::abs (c.getRed() - c.getBlue()) < 24)
                ++lightGreyPixels;
        }
    }

    if (lightGreyPixels < 40)
        lacking.add ("the list of loaded files in the panel (" + juce::String (lightGreyPixels) + " light grey pixels)");

    return lacking.joinIntoString ("; ");
}

/** A host's window for the plug-in's editor, on the display at a fixed place
    (the display has no window manager to move it). */
struct EditorWindow
{
    juce::AudioPluginInstance& instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    explicit EditorWindow (juce::AudioPluginInstance& i) : instance (i)
    {
        editor.reset (instance.createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
    }

    ~EditorWindow()
    {
        if (editor != nullptr)
            instance.editorBeingDeleted (editor.get());
    }

    juce::Image grab() const { return grabScreen (editor->getScreenBounds()); }

    /** Waits up to `milliseconds` for the window to show the instrument. */
    juce::String waitForContent (int milliseconds) const
    {
        juce::String lacking;

        for (int waited = 0; waited < milliseconds; waited += 100)
        {
            pump (100);
            lacking = whatTheWindowLacks (grab());

            if (lacking.isEmpty())
                break;
        }

        return lacking;
    }
};

/** Blocks of audio with a note now and then, rendered on a thread of their own
    as a host's audio thread would. */
struct AudioThread
{
    juce::AudioPluginInstance& instance;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> heard { false };
    std::thread thread;

    explicit AudioThread (juce::AudioPluginInstance& i) : instance (i), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    void run()
    {
        const auto channels = juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 512);

        while (running)
        {
            buffer.clear();
            juce::MidiBuffer midi;

            if (blocks % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + blocks % 12, 1.0f), 0);
            else if (blocks % 8 == 4)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

            instance.processBlock (buffer, midi);

            if (buffer.getMagnitude (0, buffer.getNumSamples()) > 0.0f)
                heard = true;

            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }
};

/** Sample files named in the instrument's state, loaded before playback. */
juce::StringArray loadSamples (Host& host, juce::AudioPluginInstance& instance, const juce::StringArray& names)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kestrophonic-samples");
    folder.createDirectory();

    juce::StringArray paths;
    double frequency = 220.0;

    for (const auto& name : names)
    {
        const auto file = folder.getChildFile (name);
        check (writeSineWav (file, 48000.0, frequency, 0.5), "writes " + file.getFullPathName());
        paths.add (file.getFullPathName());
        frequency *= 1.5;
    }

    loadOwnState (host, instance, makePluginState ({ { "probabl", "1.0000" }, { "filenames", paths.joinIntoString ("\n") } }));
    return paths;
}

void runEditor (Host& host)
{
    auto instance = host.instantiate();

    if (instance == nullptr)
        return check (false, "the module gives an instance");

    loadSamples (host, *instance, { "tone.wav" });
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    check (instance->hasEditor(), "the plug-in has an editor");

    {
        AudioThread audio (*instance);

        for (int round = 0; round < 20; ++round)
        {
            EditorWindow window (*instance);

            if (window.editor == nullptr)
                return check (false, "round " + juce::String (round) + ": the plug-in gives an editor");

            checkEqual (window.editor->getWidth(), windowWidth, "round " + juce::String (round) + ": window width");
            checkEqual (window.editor->getHeight(), windowHeight, "round " + juce::String (round) + ": window height");

            // The first and the last window are read back from the screen; the
            // others open and close while the audio runs.
            if (round == 0 || round == 19)
                checkEqual (window.waitForContent (5000), juce::String(), "round " + juce::String (round) + ": what the window lacks");
            else
                pump (50);
        }

        pump (100);
        check (audio.blocks > 40, "the audio thread rendered throughout (" + juce::String (audio.blocks.load()) + " blocks)");
        check (audio.heard, "the notes sounded");
    }

    instance->releaseResources();
}

void runScreenshot (Host& host)
{
    if (scenarioFile.isEmpty())
        return check (false, "a PNG file to write is named");

    auto instance = host.instantiate();

    if (instance == nullptr)
        return check (false, "the module gives an instance");

    loadSamples (host, *instance, { "low-tone.wav", "middle-tone.wav", "high-tone.wav" });
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    EditorWindow window (*instance);

    if (window.editor == nullptr)
        return check (false, "the plug-in gives an editor");

    checkEqual (window.waitForContent (5000), juce::String(), "what the window lacks");

    // Past one tick of the window's timer.
    pump (1200);

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (scenarioFile));
    output.deleteFile();
    juce::FileOutputStream stream (output);
    check (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (window.grab(), stream),
           "writes " + output.getFullPathName());
}

const HostScenario editorScenario { "editor", runEditor };
const HostScenario screenshotScenario { "screenshot", runScreenshot };

} // namespace
