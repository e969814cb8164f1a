// Makes the editor's background picture, assets/background.jpg: a dark, brushed
// instrument panel with a dial plate behind each knob and a dark display for the
// status text, 505 x 400 pixels, written as a baseline JFIF JPEG with three
// components and padded with a comment segment to its fixed length.
//
//   KestrophonicBackgroundMaker <output.jpg>
//
// The editor stretches the picture to its 375 x 400 window, so everything is
// drawn in window coordinates and stretched by 505 / 375 across.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <iostream>
#include <vector>

#include <jpeglib.h>

namespace
{
    constexpr int pictureWidth = 505;
    constexpr int pictureHeight = 400;
    constexpr float windowWidth = 375.0f;
    constexpr size_t pictureBytes = 70112;

    // Where the editor puts its knobs (left, top; 75 x 75 each) and its toggle.
    const juce::Point<int> knobs[] = {
        { 0, 31 }, { 75, 31 }, { 150, 31 }, { 225, 31 }, { 300, 31 },
        { 0, 131 }, { 75, 131 }, { 150, 131 }, { 225, 131 }, { 300, 131 },
        { 0, 231 }, { 150, 231 }, { 300, 231 },
    };

    void drawPanel (juce::Graphics& g)
    {
        // Body: dark metal, a little lighter at the top.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2C2F34), 0.0f, 0.0f,
                                                 juce::Colour (0xFF17191C), 0.0f, 400.0f, false));
        g.fillAll();

        // Three recessed rows behind the knobs.
        for (int row = 0; row < 3; ++row)
        {
            const juce::Rectangle<float> area (5.0f, 19.0f + 100.0f * (float) row, 365.0f, 92.0f);
            g.setColour (juce::Colour (0xFF1A1C1F));
            g.fillRoundedRectangle (area, 7.0f);
            g.setColour (juce::Colour (0xFF0C0D0F));
            g.drawRoundedRectangle (area, 7.0f, 1.2f);
            g.setColour (juce::Colour (0x22FFFFFF));
            g.drawLine (area.getX() + 7.0f, area.getBottom() + 1.0f, area.getRight() - 7.0f, area.getBottom() + 1.0f, 1.0f);
        }

        // A dial plate under each knob's ring of ticks, so the black ticks show.
        for (const auto& knob : knobs)
        {
            const auto centre = juce::Point<float> ((float) knob.x + 37.5f, (float) knob.y + 33.5f);
            const auto plate = juce::Rectangle<float> (52.0f, 52.0f).withCentre (centre);

            g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF4A4F56), centre.x, centre.y - 20.0f,
                                                     juce::Colour (0xFF2B2E33), centre.x, centre.y + 26.0f, true));
            g.fillEllipse (plate);
            g.setColour (juce::Colour (0xFF0A0B0C));
            g.drawEllipse (plate, 1.2f);
            g.setColour (juce::Colour (0x30FFFFFF));
            g.drawEllipse (plate.translated (0.0f, 1.0f).expanded (0.8f), 0.6f);
        }

        // The display along the bottom, where the status text stands.
        const juce::Rectangle<float> display (14.0f, 309.0f, 347.0f, 84.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF08090A), 0.0f, display.getY(),
                                                 juce::Colour (0xFF111316), 0.0f, display.getBottom(), false));
        g.fillRoundedRectangle (display, 5.0f);
        g.setColour (juce::Colour (0xFF000000));
        g.drawRoundedRectangle (display, 5.0f, 1.5f);
        g.setColour (juce::Colour (0x26FFFFFF));
        g.drawLine (display.getX() + 5.0f, display.getBottom() + 1.0f, display.getRight() - 5.0f, display.getBottom() + 1.0f, 1.0f);

        // Four screws.
        for (const auto& at : { juce::Point<float> (8.0f, 8.0f), juce::Point<float> (367.0f, 8.0f),
                                juce::Point<float> (6.0f, 394.0f), juce::Point<float> (369.0f, 394.0f) })
        {
            const auto head = juce::Rectangle<float> (7.0f, 7.0f).withCentre (at);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF6A6F76), at.x - 2.0f, at.y - 2.0f,
                                                     juce::Colour (0xFF25282C), at.x + 3.0f, at.y + 3.0f, false));
            g.fillEllipse (head);
            g.setColour (juce::Colour (0xFF111214));
            g.drawLine (at.x - 2.5f, at.y + 1.5f, at.x + 2.5f, at.y - 1.5f, 1.0f);
        }

        // The maker's name, engraved small above the first row.
        g.setFont (juce::Font (10.0f, juce::Font::bold).withExtraKerningFactor (0.35f));
        g.setColour (juce::Colour (0xFF07080A));
        g.drawText ("VORNACK  KESTROPHONIC", juce::Rectangle<float> (0.0f, 4.0f, 375.0f, 12.0f), juce::Justification::centred);
        g.setColour (juce::Colour (0xFF5E636A));
        g.drawText ("VORNACK  KESTROPHONIC", juce::Rectangle<float> (0.0f, 3.0f, 375.0f, 12.0f), juce::Justification::centred);
    }

    /** Fine horizontal brushing: each row a little lighter or darker, each pixel
        a little grain. A fixed seed makes the same picture every time. */
    void brush (juce::Image& image)
    {
        juce::Random random (0x4b657374);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        float streak = 0.0f;

        for (int y = 0; y < pixels.height; ++y)
        {
            streak = 0.7f * streak + 0.3f * (random.nextFloat() * 2.0f - 1.0f) * 5.0f;

            for (int x = 0; x < pixels.width; ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                const auto grain = (random.nextFloat() * 2.0f - 1.0f) * 2.0f;
                const auto shift = juce::roundToInt (streak + grain);
                const auto channel = [shift] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) v + shift); };
                pixels.setPixelColour (x, y, juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue())));
            }
        }
    }

    /** A baseline JFIF JPEG of the picture, with comment segments of these sizes
        (data bytes each) after the JFIF header. */
    std::vector<unsigned char> encode (const juce::Image& image, int quality, const std::vector<unsigned int>& comments)
    {
        jpeg_compress_struct cinfo {};
        jpeg_error_mgr error {};
        cinfo.err = jpeg_std_error (&error);
        jpeg_create_compress (&cinfo);

        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest (&cinfo, &buffer, &size);

        cinfo.image_width = (JDIMENSION) image.getWidth();
        cinfo.image_height = (JDIMENSION) image.getHeight();
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults (&cinfo);
        jpeg_set_quality (&cinfo, quality, TRUE);
        cinfo.dct_method = JDCT_ISLOW;
        cinfo.optimize_coding = TRUE;
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1;
        cinfo.X_density = 72;
        cinfo.Y_density = 72;

        jpeg_start_compress (&cinfo, TRUE);

        const juce::String note ("Kestrophonic editor background, made by assets/BackgroundMaker.cpp. ");

        for (auto length : comments)
        {
            std::vector<JOCTET> text (length, ' ');

            for (unsigned int i = 0; i < length && i < (unsigned int) note.length(); ++i)
                text[i] = (JOCTET) note[(int) i];

            jpeg_write_marker (&cinfo, JPEG_COM, text.data(), length);
        }

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        std::vector<JSAMPLE> row ((size_t) image.getWidth() * 3);

        while (cinfo.next_scanline < cinfo.image_height)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = pixels.getPixelColour (x, (int) cinfo.next_scanline);
                row[(size_t) x * 3 + 0] = c.getRed();
                row[(size_t) x * 3 + 1] = c.getGreen();
                row[(size_t) x * 3 + 2] = c.getBlue();
            }

            JSAMPROW rows[] = { row.data() };
            jpeg_write_scanlines (&cinfo, rows, 1);
        }

        jpeg_finish_compress (&cinfo);
        jpeg_destroy_compress (&cinfo);

        std::vector<unsigned char> bytes (buffer, buffer + size);
        std::free (buffer);
        return bytes;
    }

    /** Comment segments that add exactly `padding` bytes (4 bytes of marker and
        length each, at most 65533 data bytes); none when it cannot be done. */
    bool commentsFor (size_t padding, std::vector<unsigned int>& comments)
    {
        comments.clear();

        while (padding > 0)
        {
            if (padding < 4)
                return false;

            const auto data = (unsigned int) std::min<size_t> (padding - 4, 65533);
            // Leave no remainder that a further segment could not take.
            const auto rest = padding - 4 - data;
            const auto take = (rest > 0 && rest < 4) ? data - 4 : data;
            comments.push_back (take);
            padding -= 4 + take;
        }

        return true;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: KestrophonicBackgroundMaker <output.jpg>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    juce::Image picture (juce::Image::RGB, pictureWidth, pictureHeight, true);
    {
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale ((float) pictureWidth / windowWidth, 1.0f));
        drawPanel (g);
    }
    brush (picture);

    for (int quality = 100; quality >= 50; --quality)
    {
        const auto plain = encode (picture, quality, {});
        std::vector<unsigned int> comments;

        if (plain.size() > pictureBytes || ! commentsFor (pictureBytes - plain.size(), comments))
            continue;

        const auto bytes = encode (picture, quality, comments);

        if (bytes.size() != pictureBytes)
            continue;

        const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

        if (! output.replaceWithData (bytes.data(), bytes.size()))
        {
            std::cerr << "cannot write " << output.getFullPathName() << std::endl;
            return 1;
        }

        std::cout << output.getFullPathName() << ": quality " << quality << ", "
                  << plain.size() << " bytes of picture, " << bytes.size() << " in all" << std::endl;
        return 0;
    }

    std::cerr << "no quality gives a picture of at most " << pictureBytes << " bytes" << std::endl;
    return 1;
}
